#pragma once

// The buyer's working window for one supplier: its open, overdue and written-off orders with
// their items and planned future deliveries; forecasts and notes are written back at once.
#include "framework/C_Global_Form.h"
#include <QSet>

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

#include <memory>

namespace korva {

namespace db {
class Query;
class UpdateSql;
} // namespace db
namespace report {
struct Report;
}
namespace ui {
class DataSource;
class GridView;
class MasterDetailView;
class Style;
} // namespace ui

class TEntidade;
class TF_Follow_Up;

class TF_Detalhe_Follow_up : public TF_Single_Form
{
    Q_OBJECT
public:
    // The supplier, company and material are its opener's (the follow-up window it is given
    // as parent) at the time it opens: the window keeps to them whatever else is opened.
    explicit TF_Detalhe_Follow_up(QWidget *parent = nullptr);

    // The supplier's orders read again with the window's ticks, the first order's items shown.
    // A planned delivery typed and not yet saved goes through its checks before the lists it
    // hangs from are read again: refused, it is told and dropped; with nothing typed, it goes.
    void postTypedDelivery();
    void readOrders();
    TF_Follow_Up *opener() const;

    QToolButton *B_Pedido;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QToolButton *B_HistoricoPrevisao; // the focused order's promised-date history
    QToolButton *B_Otif;              // what lies behind the supplier's delivery score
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
    // the reminders of overdue deliveries the focused order was sent
    QLabel *lblLembretes;
    // the supplier's delivery score over the follow-up window's period
    QLabel *lblOtif;
    ui::GridView *cxGrid3;
    ui::MasterDetailView *cxGrid2;
    db::Query *Q_Fornecedor;
    db::Query *Q_Materiais;
    db::Query *Q_ItemCompraEntregaFutura;
    // the pending deliveries sent to the supplier: the ticked orders, the items of one, and the
    // company's notification setting
    db::Query *QRFornecedor;
    db::Query *QRMateriais;
    db::Query *Q_Notify;
    db::UpdateSql *Upd_Fornecedor;
    db::UpdateSql *Upd_ItemCompraEntregaFutura;
    ui::DataSource *DSQ_Fornecedor;
    ui::DataSource *DSQ_Materiais;
    ui::DataSource *DSQ_ItemCompraEntregaFutura;
    QObject *cxStyleRepository1;
    ui::Style *cxStyle1; // light yellow of the read-only figures
    int RecordMaterial = -1;

    void SpeedButton1Click();
    // "Enviar Pendências"
    void SpeedButton2Click();
    // the pending deliveries report of the ticked orders (QRFornecedor open)
    std::unique_ptr<report::Report> Relatorio();
    // the notification path of "Enviar Pendências": the supplier as the recipient, with its
    // placeholders, and the file as the attachment of every notification
    void NotificarPendencias(const QString &path);
    void AbrirNotificacao(const QList<QPair<QString, TEntidade *>> &entidades, const QString &path);
    void SpeedButton3Click();
    void SpeedButton4Click();
    void B_PedidoClick();
    void B_HistoricoPrevisaoClick();
    void B_OtifClick();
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
    void showReminders();
    void showOtif();
    // the supplier the list was read for, whose score the window shows
    int supplierShown();
    int companyShown(); // the company it was read for (0: every one the user may see)
    int m_otifSupplier = -1;
    QPointer<TF_Follow_Up> m_opener;
    double m_supplier = 0;
    double m_company = 0;
    QString m_material; // the material code as typed in the opener (empty: every material)
    void entregaFuturaBeforePost();
    // the orders the buyer ticked (their ID), shown ticked again whenever the list is read anew
    QSet<QString> m_ticked;
    // the session's user may only read: nothing of the window writes
    bool m_readOnly = false;
    // the buyer was told that a password kept for a server without the secure flag can be read
    bool m_toldInsecureMail = false;
};

} // namespace korva
