#pragma once

// The item line window of an order: material, application type, quantity, price, discounts,
// increase and IPI, and the line total they give. It edits the order window's current item
// line, reached through that window's data source.
#include "framework/C_GridWindows.h"

class QLabel;
class QTabWidget;

namespace korva {

namespace db {
class Query;
}
namespace ui {
class DataSource;
class DBEdit;
class DBRadioGroup;
class DBText;
} // namespace ui

class TF_Compra_Direta_Altera;

class TF_Compra_Direta_Altera_Item : public TF_DetailGrid2
{
    Q_OBJECT
public:
    explicit TF_Compra_Direta_Altera_Item(TF_Compra_Direta_Altera *order);

    ui::DBRadioGroup *rgAplicacao;
    ui::DBEdit *DBEdit1; // material
    QToolButton *b_material;
    ui::DBText *lblNomeMaterial;
    ui::DBText *lblUnidade;
    ui::DBEdit *DBEdit2; // quantity
    ui::DBEdit *DBEdit3; // unit price
    ui::DBEdit *DBEdit4;
    ui::DBEdit *DBEdit5;
    ui::DBEdit *DBEdit6;
    ui::DBEdit *DBEdit8; // increase
    ui::DBEdit *DBEdit7; // IPI
    ui::DBText *lblValorTotal;
    QTabWidget *PageControl1;

    // the line's distribution totals (value to distribute, distributed)
    db::Query *Q_TotalDistrib;
    ui::DataSource *DS_TotalDistrib;

    void Calcula_Valor_Total();
    void b_materialClick();
    void DBEdit1Exit();
    void Verifica_Aplicacao_Material();
    void Abre_Total_Distribuido();

protected:
    void FormShow() override;

private:
    db::Query &line() const;
    TF_Compra_Direta_Altera *m_order;
    bool m_materialFieldOpen = true;
};

} // namespace korva
