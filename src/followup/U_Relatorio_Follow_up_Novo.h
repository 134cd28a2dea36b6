#pragma once

// The pending purchase orders report window: company, supplier, which open orders and which
// report; preview or print.
#include "framework/U_Print_Form5.h"

class QLabel;

namespace korva {

namespace ui {
class DataSource;
class DBLookupComboBox;
class DBRadioGroup;
} // namespace ui
namespace followup {
class PendingOrdersReports;
}
class TNumEdit;

class TF_Relatorio_Follow_up_Novo : public TF_Print_Form5
{
    Q_OBJECT
public:
    explicit TF_Relatorio_Follow_up_Novo(QWidget *parent = nullptr);

    ui::DBLookupComboBox *DBLookupComboEmpresa;
    TNumEdit *edtFornecedor;
    QToolButton *btnFornecedor;
    QLabel *lblFornecedor;
    ui::DBRadioGroup *RgSituacao;
    ui::DBRadioGroup *RgFormato;
    db::Query *Q_Empresa;
    ui::DataSource *DS_Empresa;
    followup::PendingOrdersReports *Reports;
    db::Query *Q_Sintetico;
    db::Query *Q_Analitico;
    report::Report *ppRelSintetico;
    report::Report *ppRelAnalitico;

    void btnFornecedorClick();
    // false when the supplier typed does not exist (the field is then cleared and focused)
    bool edtFornecedorExit();

protected:
    void FormShow();
    // bound to both "&Visualiza" and "&Imprime": the sender tells which
    void B_VisualizaClick(QObject *Sender) override;
    void B_ImprimeClick(QObject *Sender) override { B_VisualizaClick(Sender); }
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};

} // namespace korva
