#pragma once

// The buyer's working window for one supplier: its open, overdue and written-off orders with
// their items and planned future deliveries; forecasts and notes are written back at once.
#include "framework/C_Global_Form.h"

#include <QCheckBox>
#include <QLabel>

namespace korva {

namespace db {
class Query;
class UpdateSql;
} // namespace db
namespace ui {
class DataSource;
class GridView;
class MasterDetailView;
class Style;
} // namespace ui

class TF_Detalhe_Follow_up : public TF_Single_Form
{
    Q_OBJECT
public:
    explicit TF_Detalhe_Follow_up(QWidget *parent = nullptr);

    QToolButton *B_Pedido;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QToolButton *SpeedButton3;
    QToolButton *SpeedButton4;
    QLabel *lblCodigoFornecedor;
    QLabel *lblNomeFornecedor;
    QCheckBox *ckVencidos;
    QCheckBox *ckAbertos;
    QCheckBox *ckBaixados;
    QLabel *lblQuantidadeOrdens;
    QLabel *lblAtrasoMedio;
    QLabel *lblValorTotalGeral;
    QLabel *lblValorPendenteGeral;
    ui::GridView *cxGrid3;
    ui::MasterDetailView *cxGrid2;
    db::Query *Q_Fornecedor;
    db::Query *Q_Materiais;
    db::Query *Q_ItemCompraEntregaFutura;
    db::UpdateSql *Upd_Fornecedor;
    db::UpdateSql *Upd_ItemCompraEntregaFutura;
    ui::DataSource *DSQ_Fornecedor;
    ui::DataSource *DSQ_Materiais;
    ui::DataSource *DSQ_ItemCompraEntregaFutura;
    QObject *cxStyleRepository1;
    ui::Style *cxStyle1; // light yellow of the read-only figures
    int RecordMaterial = -1;

    void SpeedButton1Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void B_PedidoClick();
    void B_SairClick() override;
    void cxGrid3DBTableView1FocusedRecordChanged();
    // The e-mail path of "Enviar Pendências": the files go to the supplier of the current order
    // row with the company's mail settings. restoreBaixados: "Baixadas" was unticked for the
    // send and is ticked again at the end.
    void EnviarEmailPendencias(const QStringList &anexos, bool restoreBaixados);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateTotals();
    void entregaFuturaBeforePost();
};

extern TF_Detalhe_Follow_up *F_Detalhe_Follow_up;

} // namespace korva
