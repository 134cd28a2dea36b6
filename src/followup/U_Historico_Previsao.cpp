/*
 * Builds and opens, in its constructor, a read-only grid of the changes to one purchase order's
 * promised delivery date, read from the history table by order year and number. The parameters are
 * set before the query opens, the grid reads the query through a data source, and the label under
 * the grid shows only when no row came back.
 */
#include "U_Historico_Previsao.h"

#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korva {

TF_Historico_Previsao::TF_Historico_Previsao(int year, int number, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Historico_Previsao"));
    setWindowTitle(
        QStringLiteral("Histórico da Previsão de Entrega - Ordem %1/%2").arg(year).arg(number));
    Q_Historico = new db::Query(this);
    Q_Historico->setObjectName(QStringLiteral("Q_Historico"));
    // Newest change first; the history id breaks ties between changes recorded at the same moment,
    // so their order is stable.
    Q_Historico->setSql(QStringLiteral(
        "SELECT /*PRG# 1590*/ DATA_ALTERACAO, USUARIO, PREVISAO_ANTERIOR, PREVISAO_NOVA FROM "
        "KORVA_MAT.ORDEM_COMPRA_PREVISAO_HIST WHERE ANO_ORDEM_COMPRA = :ano AND "
        "NUMERO_ORDEM_COMPRA = :numero ORDER BY DATA_ALTERACAO DESC, ID_PREVISAO_HIST DESC"));
    // Declared types make the grid format the change time as a date-time and the two forecasts as
    // dates.
    Q_Historico->declareField(QStringLiteral("DATA_ALTERACAO"), db::FieldType::DateTime);
    Q_Historico->declareField(QStringLiteral("PREVISAO_ANTERIOR"), db::FieldType::Date);
    Q_Historico->declareField(QStringLiteral("PREVISAO_NOVA"), db::FieldType::Date);
    Q_Historico->paramByName(QStringLiteral("ano")).setAsInteger(year);
    Q_Historico->paramByName(QStringLiteral("numero")).setAsInteger(number);
    DS_Historico = new ui::DataSource(Q_Historico, this);
    cxGridHistorico = new ui::GridView(this);
    cxGridHistorico->setObjectName(QStringLiteral("cxGridHistorico"));
    cxGridHistorico->setReadOnly(true);
    cxGridHistorico->setDataSource(DS_Historico);
    cxGridHistorico->setColumns({{"cxGridHistoricoData", "DATA_ALTERACAO", "Alterado em"},
                                 {"cxGridHistoricoUsuario", "USUARIO", "Usuário"},
                                 {"cxGridHistoricoDe", "PREVISAO_ANTERIOR", "De"},
                                 {"cxGridHistoricoPara", "PREVISAO_NOVA", "Para"}});
    lblVazio =
        new QLabel(QStringLiteral("A previsão de entrega desta ordem nunca foi alterada."), this);
    lblVazio->setObjectName(QStringLiteral("lblVazio"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cxGridHistorico, 1);
    layout->addWidget(lblVazio);
    Q_Historico->open();
    // Checked only after open, so the label reflects the rows the query actually returned.
    lblVazio->setVisible(Q_Historico->isEmpty());
    resize(520, 280);
}

} // namespace korva
