// The history of promised delivery dates on both engines: the database records every change,
// whichever path writes it (the detail window, the amendment window, plain SQL), with the user
// and the time, and the detail window shows it.
#include "ErpDatabase.h"
#include "FollowUpFixture.h"
#include "support/Modal.h"
#include "support/SchemaCatalog.h"

#include "amendment/U_Compra_Direta_Altera.h"
#include "followup/PendingOrdersReports.h"
#include "followup/U_Historico_Previsao.h"
#include "module/CommonRoutines.h"
#include "platform/report/Layout.h"
#include "platform/ui/GridView.h"

#include <QDateEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

using namespace korva;
using korva::test::whenModal;

namespace {

class PromiseHistoryTest : public korva::test::FollowUpTest
{
protected:
    void SetUp() override
    {
        FollowUpTest::SetUp();
        fixture->supplier(10, "Tecelagem Souza");
        order(2026, 1, 10, QDate(2026, 3, 2), {{1000, 10, 0, 2.0}},
              {{"tipo_frete", "F"}, {"previsao_entrega_original", QDate(2026, 3, 2)}});
    }
    // from, to and user of each change, oldest first
    QStringList history()
    {
        QStringList out;
        QSqlQuery q(database->db());
        q.exec("SELECT previsao_anterior, previsao_nova, usuario, data_alteracao FROM "
               "korva_mat.ordem_compra_previsao_hist ORDER BY id_previsao_hist");
        while (q.next()) {
            const QDateTime when = q.value(3).toDateTime();
            EXPECT_LE(qAbs(when.secsTo(QDateTime::currentDateTime())), 120) << "written now";
            out << QStringLiteral("%1>%2 %3")
                       .arg(q.value(0).toDate().toString(Qt::ISODate),
                            q.value(1).toDate().toString(Qt::ISODate), q.value(2).toString());
        }
        return out;
    }
};

TEST_P(PromiseHistoryTest, EveryChangeOfThePromisedDateIsRecordedWhoeverWritesIt)
{
    const QString by = QStringLiteral(" ") + user;
    // plain SQL, as another program would write it: on PostgreSQL its session's user (here the
    // database's owner); SQLite has no user but the one the module writes with the date
    const QString owner = isPostgres() ? fixture->scalar("SELECT db_user() FROM dual").toString()
                                       : QStringLiteral("DESCONHECIDO");
    QSqlQuery(database->db())
        .exec("UPDATE korva_mat.ordem_compra SET previsao_entrega = '2026-03-09' WHERE "
              "numero_ordem_compra = 1");
    // the same day written again, and another column: no change of the promise
    QSqlQuery(database->db())
        .exec("UPDATE korva_mat.ordem_compra SET previsao_entrega = '2026-03-09', "
              "observacao_followup = 'cobrado' WHERE numero_ordem_compra = 1");
    EXPECT_EQ(history(), QStringList{"2026-03-02>2026-03-09 " + owner});

    // the detail window's grid, as the buyer edits the date in place
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    ui::QueryModel &model = *d.cxGrid3->queryModel();
    int column = -1;
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.columns()[c].fieldName == "PREVISAO_ENTREGA")
            column = c;
    ASSERT_GE(column, 0);
    ASSERT_TRUE(model.setData(model.index(0, column), QDate(2026, 3, 16), Qt::EditRole));
    EXPECT_EQ(history().value(1), "2026-03-09>2026-03-16" + by);

    // the amendment window's save
    {
        TF_Compra_Direta_Altera w;
        F_Compra_Direta_Altera = &w;
        db::Query &h = *w.Q_Ordem_Compra;
        h.paramByName("numero_ordem").setAsFloat(1);
        h.paramByName("ano_ordem").setAsFloat(2026);
        h.open();
        whenModal([&](QWidget *) {
            w.Q_Ordem_Compra->fieldByName("PREVISAO_ENTREGA").setValue(QDate(2026, 3, 20));
            w.B_Grava->click();
        });
        w.AlteraRegistro(h);
        F_Compra_Direta_Altera = nullptr;
    }
    EXPECT_EQ(history().value(2), "2026-03-16>2026-03-20" + by);
    EXPECT_EQ(history().size(), 3);

    // the buyer asks for it from the detail window
    int rows = -1;
    QString shownUser;
    whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TF_Historico_Previsao *>(w);
        ASSERT_TRUE(dialog);
        rows = dialog->Q_Historico->recordCount();
        shownUser = dialog->Q_Historico->fieldByName("USUARIO").asString();
        dialog->reject();
    });
    d.B_HistoricoPrevisao->click();
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(shownUser, user);

    // the pending orders report tells how often the supplier's promises moved
    followup::PendingOrdersReports reports;
    QStringList texts;
    report::forEachPage(reports.open(false, 0, 10, followup::PendingOrdersReports::Ambas),
                        [&](const report::Page &p) {
                            texts << p.texts();
                            return true;
                        });
    EXPECT_TRUE(texts.contains("Previsões de entrega alteradas nos últimos 12 meses: 3"))
        << texts.join("|").toStdString();
}

// Any SQLite client writes the ERP's tables, not only the module: sqlite3 itself, without the
// module's functions, receives goods and moves a promised date, and the history and the
// delivery summary follow as a rebuild would make them.
TEST_P(PromiseHistoryTest, APlainSqliteClientKeepsTheHistoryAndTheSummary)
{
    if (isPostgres())
        GTEST_SKIP() << "the server's triggers run whatever client writes";
    const QString file = database->spec().mid(7) + "/korva_mat.db";
    QProcess shell;
    shell.start("sqlite3", {"-bail", file});
    shell.write("PRAGMA foreign_keys = ON;\n"
                "UPDATE ordem_compra SET previsao_entrega = '2026-03-12' WHERE "
                "numero_ordem_compra = 1;\n"
                "INSERT INTO item_compra_recebimento (id_item_compra_recebimento, id_item_compra, "
                "data, quantidade) VALUES (1, 1, '2026-03-10', 10);\n"
                "UPDATE item_compra SET quantidade_recebida = 10;\n");
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(30000));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    EXPECT_EQ(history(), QStringList{"2026-03-02>2026-03-12 DESCONHECIDO"});
    const QStringList kept =
        test::tableContents(database->db(),
                            {{"korva_mat.ordem_compra_entrega_resumo",
                              {"ano_ordem_compra", "numero_ordem_compra", "promessa_original",
                               "promessa_atual", "no_prazo_original", "no_prazo_atual"}}})
            .values();
    erpdb::rebuildDeliveryScores(database->db());
    EXPECT_EQ(test::tableContents(database->db(),
                                  {{"korva_mat.ordem_compra_entrega_resumo",
                                    {"ano_ordem_compra", "numero_ordem_compra", "promessa_original",
                                     "promessa_atual", "no_prazo_original", "no_prazo_atual"}}})
                  .values(),
              kept);
    EXPECT_EQ(
        fixture->scalar("SELECT no_prazo_atual FROM korva_mat.ordem_compra_entrega_resumo").toInt(),
        1)
        << "received in full before the moved promise";
}

KORVA_DB_TEST_SUITE(PromiseHistoryTest);

} // namespace
