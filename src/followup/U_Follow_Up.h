#pragma once

// The follow-up query window: which suppliers still owe deliveries on sent purchase orders,
// for a company, a supplier (or its head-office group) and a material.
#include "framework/C_Global_Form.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>

namespace korva {

namespace followup::otif {
struct Period;
}
namespace db {
class Query;
}
namespace ui {
class DataSource;
class DBLookupComboBox;
class GridView;
class Style;
} // namespace ui
class TNumEdit;
class TF_PesquisaGlobal2;

class TF_Follow_Up : public TF_Consult_Form
{
    Q_OBJECT
public:
    explicit TF_Follow_Up(QWidget *parent = nullptr);
    ~TF_Follow_Up() override;

    TF_PesquisaGlobal2 *F_Consulta = nullptr;
    QWidget *Panel2;
    ui::DBLookupComboBox *DBLookupComboBox1;
    TNumEdit *Edit1;
    QToolButton *b_fornecedor;
    QLabel *Label2;
    TNumEdit *edtMaterial;
    QToolButton *spdPesquisaMaterial;
    QLabel *lblDescMaterial;
    QCheckBox *CheckBox1;
    QToolButton *b_executa;
    // the delivery scores (on time, in full) as two optional columns, over a period
    QCheckBox *ckOtif;
    QDateEdit *dtOtifDe;
    QDateEdit *dtOtifAte;
    QAction *ExecutarConsulta1;
    ui::GridView *cxGrid1;
    db::Query *Q_Empresa;
    db::Query *Q_Principal;
    ui::DataSource *DSEmpresa;
    ui::DataSource *DSQ_Principal;
    QObject *cxStyleRepository1;
    ui::Style *cxStyle18; // also the detail window's editable forecast column

    void b_executaClick();
    void b_detalheClick();
    void b_imprimeClick();
    void b_graficoClick();
    void b_fornecedorClick();
    void Edit1Exit();
    void spdPesquisaMaterialClick();
    void edtMaterialExit();
    // the period of the delivery scores the buyer chose
    followup::otif::Period otifPeriod() const;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;

private:
    void Q_PrincipalAfterOpen();
    void showOtif();
};

} // namespace korva
