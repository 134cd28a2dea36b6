// Two buyers on one database: the detail window's promised date typed over another buyer's
// change is refused and re-read, and the buyer chooses whose value stays; a session the server
// dropped is reconnected from the message and the typed date then saved. Real keys and clicks,
// both engines (the dropped session on PostgreSQL).
#include "FollowUpFixture.h"
#include "followup/U_Justificativa_Baixa_Ordem.h"
#include "support/Modal.h"

#include "module/U_Erro.h"
#include "platform/db/Query.h"
#include "platform/engines/Engine.h"
#include "platform/ui/GridView.h"
#include "platform/ui/MasterDetailView.h"
#include "platform/ui/Recovery.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

using namespace korva;

namespace {

class ConcurrentBuyersTest : public korva::test::FollowUpTest
{
protected:
    void SetUp() override
    {
        FollowUpTest::SetUp();
        engines::Target target = engines::parseTarget(database->spec());
        if (!isPostgres())
            target.user = QStringLiteral("MARIA"); // the other buyer (PostgreSQL: the login's)
        other = engines::open(target, QStringLiteral("other-buyer"));
        otherUser = scalarOther("SELECT db_user() FROM dual").toString();
    }
    void TearDown() override
    {
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other-buyer"));
        FollowUpTest::TearDown();
    }
    QVariant scalarOther(const QString &sql)
    {
        QSqlQuery q(other);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }
    // supplier 10, one open order; the detail window shown and active
    TF_Detalhe_Follow_up &shownDetail()
    {
        fixture->supplier(10, "Fornecedor");
        order(2024, 1, 10, QDate(2027, 1, 10), {{1000, 10, 0, 1.0}});
        return shownDetailOf(10);
    }
    static QWidget *focused() { return QApplication::focusWidget(); }
    // the buyer types a date into the order's "Prev. Entrega" and presses Enter
    void typeForecast(TF_Detalhe_Follow_up &d, const QString &digits)
    {
        ui::GridView *grid = d.cxGrid3;
        int column = -1;
        for (int c = 0; c < grid->queryModel()->columns().size(); ++c)
            if (grid->queryModel()->columns()[c].fieldName == "PREVISAO_ENTREGA")
                column = c;
        ASSERT_GE(column, 0);
        // back from a message window, as the buyer is
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        const QModelIndex cell = grid->model()->index(0, column);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QTest::keyClick(focused(), Qt::Key_F2);
        QTest::keyClicks(focused(), digits);
        QTest::keyClick(focused(), Qt::Key_Return);
    }
    QString storedForecast()
    {
        return scalarOther("SELECT previsao_entrega FROM korva_mat.ordem_compra")
            .toString()
            .left(10);
    }
    QString shownForecast(TF_Detalhe_Follow_up &d)
    {
        return d.Q_Fornecedor->fieldByName("PREVISAO_ENTREGA").asDate().toString(Qt::ISODate);
    }
    struct Seen
    {
        QString message;
        QStringList cells; // the first row: field, read, stored now, typed
    };
    // the conflict window's contents, then the button the buyer clicks; the watch is stopped
    // by a caller that expects no window (it captures `seen`)
    QPointer<QTimer> answerConflict(Seen &seen, const char *button)
    {
        return test::whenModal([&seen, button](QWidget *w) {
            auto *dialog = qobject_cast<ui::ConflictDialog *>(w);
            if (!dialog) {
                seen.message = "not the conflict window: " + w->objectName() + " " +
                               (F_Erro ? F_Erro->sMensagemTecnica : QString());
                static_cast<QDialog *>(w)->done(QDialog::Rejected);
                return;
            }
            seen.message = dialog->lblMensagem->text();
            for (int c = 0; c < dialog->gridValores->columnCount(); ++c)
                seen.cells << dialog->gridValores->item(0, c)->text();
            QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
        });
    }

    QSqlDatabase other;
    QString otherUser;
};

TEST_P(ConcurrentBuyersTest, AnotherBuyersNewPromisedDateIsToldAndKeptOrReplacedAsTheBuyerChooses)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    // the other buyer moves the date while this one has the window open (as the module writes
    // it: with its user, which SQLite keeps no other way)
    ASSERT_TRUE(QSqlQuery(other).exec(
        "UPDATE korva_mat.ordem_compra SET previsao_entrega = '2027-01-20', usuario_previsao = "
        "db_user() WHERE numero_ordem_compra = 1"));
    Seen seen;
    answerConflict(seen, "B_UsarGravado");
    typeForecast(d, "31122027");
    EXPECT_TRUE(seen.message.startsWith(db::Conflict::changedText())) << seen.message.toStdString();
    EXPECT_TRUE(seen.message.contains("Última alteração: " + otherUser + " em "))
        << seen.message.toStdString();
    EXPECT_EQ(seen.cells, (QStringList{"Prev. Entrega", "10/01/2027", "20/01/2027", "31/12/2027"}));
    // the other's date stays, and the window shows it
    EXPECT_EQ(storedForecast(), "2027-01-20");
    EXPECT_EQ(shownForecast(d), "2027-01-20");
    EXPECT_EQ(d.Q_Fornecedor->state(), db::DataSetState::Browse);

    // moved again by the other; this time the buyer writes the typed date over it
    ASSERT_TRUE(QSqlQuery(other).exec(
        "UPDATE korva_mat.ordem_compra SET previsao_entrega = '2027-01-25' WHERE "
        "numero_ordem_compra = 1"));
    Seen again;
    answerConflict(again, "B_GravarMeu");
    typeForecast(d, "31122027");
    EXPECT_EQ(again.cells,
              (QStringList{"Prev. Entrega", "20/01/2027", "25/01/2027", "31/12/2027"}));
    EXPECT_EQ(storedForecast(), "2027-12-31");
    EXPECT_EQ(shownForecast(d), "2027-12-31");
    EXPECT_EQ(d.Q_Fornecedor->state(), db::DataSetState::Browse);
    // and with nobody in between, the next date goes in at once
    Seen none;
    const QPointer<QTimer> watch = answerConflict(none, "B_Cancelar");
    typeForecast(d, "05012028");
    QTest::qWait(100);
    if (watch)
        watch->deleteLater();
    EXPECT_TRUE(none.message.isEmpty()) << none.message.toStdString();
    EXPECT_EQ(storedForecast(), "2028-01-05");
}

// The other buyer changes a planned delivery this buyer then deletes: told as a change is, with
// the values, and nothing deleted; deleted once the buyer has seen what is stored now.
TEST_P(ConcurrentBuyersTest, DeletingAPlannedDeliveryAnotherBuyerChangedIsToldFirst)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, QDate(2027, 1, 10), {{1000, 10, 0, 1.0}});
    fixture->insert(
        "korva_mat.item_compra_entrega_futura",
        {{"id_item_compra_entrega_futura", 1}, {"id_item_compra", 1}, {"quantidade", 4}});
    TF_Detalhe_Follow_up &d = shownDetailOf(10);
    ASSERT_TRUE(
        QSqlQuery(other).exec("UPDATE korva_mat.item_compra_entrega_futura SET quantidade = 5"));
    ui::MasterDetailView *grid = d.cxGrid2;
    auto *model = grid->detailModel();
    grid->setMasterExpanded(0, true);
    const QModelIndex delivery =
        model->index(ui::MasterDetailModel::FirstDetailLine, 0, model->index(0, 0));
    grid->scrollTo(delivery);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(delivery).center());
    answer = ui::Button::Yes;
    Seen seen;
    answerConflict(seen, "B_Cancelar");
    QTest::mouseClick(d.SpeedButton4, Qt::LeftButton);
    EXPECT_TRUE(seen.message.startsWith(db::Conflict::changedText())) << seen.message.toStdString();
    EXPECT_EQ(seen.cells.value(1), "4");
    EXPECT_EQ(seen.cells.value(2), "5");
    EXPECT_EQ(scalarOther("SELECT quantidade FROM korva_mat.item_compra_entrega_futura").toDouble(),
              5.0);
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->fieldByName("QUANTIDADE").asFloat(), 5.0);
    // seen now: deleted
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(delivery).center());
    QTest::mouseClick(d.SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(scalarOther("SELECT count(*) FROM korva_mat.item_compra_entrega_futura").toInt(), 0);
}

TEST_P(ConcurrentBuyersTest, ATerminatedSessionIsReconnectedFromTheMessageAndTheDateThenSaved)
{
    if (!isPostgres())
        GTEST_SKIP() << "an embedded database has no server session to lose";
    startSessionWithCompany(2);
    TF_Detalhe_Follow_up &d = shownDetail();
    const int backend = sessionScalar("SELECT pg_backend_pid()").toInt();
    ASSERT_TRUE(
        QSqlQuery(other).exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)));
    QTest::qWait(200);
    // first the buyer declines: nothing written, the typed date still on screen
    answer = ui::Button::No;
    typeForecast(d, "31122027");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(db::ConnectionLost::text()))
        << boxes[0].text.toStdString();
    EXPECT_EQ(storedForecast(), "2027-01-10");
    EXPECT_EQ(d.Q_Fornecedor->state(), db::DataSetState::Edit);
    EXPECT_EQ(shownForecast(d), "2027-12-31");
    // then takes the offer: reconnected, the save repeated
    answer = ui::Button::Yes;
    boxes.clear();
    typeForecast(d, "31122027");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(storedForecast(), "2027-12-31");
    EXPECT_EQ(d.Q_Fornecedor->state(), db::DataSetState::Browse);
    EXPECT_EQ(sessionScalar("SELECT pkg_korva_get_empresa() FROM dual").toInt(), 2)
        << "the session's company, not the fallback";
}

// Another program keeps the order's row locked (a session stopped mid-save): the promised date
// typed and the write-off clicked each wait a few seconds, not for as long as that session
// lives, then tell who holds the row, store nothing and keep what was typed; once the row is
// free, the same keys save.
TEST_P(ConcurrentBuyersTest, ARowAnotherSessionHoldsEndsTheWaitInSecondsNamingItsUser)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite's wait is its busy timeout, told as before";
    TF_Detalhe_Follow_up &d = shownDetail();
    const QString holder = scalarOther("SELECT current_user").toString();
    QSqlQuery hold(other);
    ASSERT_TRUE(hold.exec("BEGIN"));
    ASSERT_TRUE(hold.exec("SELECT 1 FROM korva_mat.ordem_compra FOR UPDATE"));

    QElapsedTimer waited;
    waited.start();
    typeForecast(d, "31122027");
    EXPECT_LT(waited.elapsed(), engines::lockTimeoutSeconds() * 1000 + 3000);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(holder)) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("tente de novo")) << boxes[0].text.toStdString();
    EXPECT_EQ(storedForecast(), "2027-01-10");
    EXPECT_EQ(shownForecast(d), "2027-12-31");

    boxes.clear();
    qint64 writeOff = 0;
    test::whenModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TF_Justificativa_Baixa_Ordem *>(w);
        ASSERT_NE(dialog, nullptr) << w->objectName().toStdString();
        QTest::keyClicks(dialog->Edit1, "ATRASO");
        waited.restart();
        QTest::mouseClick(dialog->B_OK, Qt::LeftButton);
        writeOff = waited.elapsed();
        // the reason stays typed for another try; the buyer gives up for now
        if (dialog->isVisible())
            QTest::mouseClick(dialog->B_Cancela, Qt::LeftButton);
    });
    QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
    EXPECT_LT(writeOff, engines::lockTimeoutSeconds() * 1000 + 3000);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(holder)) << boxes[0].text.toStdString();
    EXPECT_TRUE(scalarOther("SELECT data_baixa FROM korva_mat.ordem_compra").isNull());

    ASSERT_TRUE(hold.exec("ROLLBACK"));
    boxes.clear();
    typeForecast(d, "31122027");
    EXPECT_TRUE(boxes.isEmpty()) << boxes[0].text.toStdString();
    EXPECT_EQ(storedForecast(), "2027-12-31");
}

// Two buyers have the supplier open; the other one writes order X off, or undoes or redoes its
// write-off, after this buyer's list was read. This buyer's write-off or undo, clicked on the
// stale list, writes nothing over it: the buyer is told whose write-off stands, and the list is
// read again.
TEST_P(ConcurrentBuyersTest, AWriteOffOrUndoOnAStaleListKeepsTheOtherBuyersAndSaysWhose)
{
    struct Case
    {
        const char *name;
        bool listedWrittenOff; // what this buyer's list shows
        const char *otherDoes; // the other buyer's statement, after the list was read
        const char *storedUser, *storedReason;
        const char *told;
    };
    const Case cases[] = {
        {"write-off over another's write-off", false,
         "UPDATE korva_mat.ordem_compra SET data_baixa = '2026-12-10', usuario_baixa = 'MARIA', "
         "justificativa_baixa = 'FORNECEDOR FALIU'",
         "MARIA", "FORNECEDOR FALIU", "foi baixada por MARIA em 10/12/2026: \"FORNECEDOR FALIU\""},
        {"undo of a write-off another undid", true,
         "UPDATE korva_mat.ordem_compra SET data_baixa = NULL, usuario_baixa = NULL, "
         "justificativa_baixa = NULL",
         "", "", "está em aberto: sua baixa foi cancelada por outro usuário"},
        {"undo of a write-off another redid", true,
         "UPDATE korva_mat.ordem_compra SET data_baixa = '2026-12-11', usuario_baixa = 'MARIA', "
         "justificativa_baixa = 'PRECO ALTO'",
         "MARIA", "PRECO ALTO", "foi baixada por MARIA em 11/12/2026: \"PRECO ALTO\""},
    };
    fixture->supplier(10, "Fornecedor");
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++number;
        database->exec("DELETE FROM korva_mat.item_compra");
        database->exec("DELETE FROM korva_mat.ordem_compra");
        QVariantMap extra;
        if (c.listedWrittenOff)
            extra = {{"data_baixa", QDate(2026, 12, 1)},
                     {"usuario_baixa", "JOAO"},
                     {"justificativa_baixa", "CANCELADA"}};
        order(2024, number, 10, QDate(2027, 1, 10), {{1000, 10, 0, 1.0}}, extra);
        TF_Detalhe_Follow_up &d = shownDetailOf(10);
        d.ckBaixados->setChecked(c.listedWrittenOff);
        d.Q_Fornecedor->first();
        d.cxGrid3DBTableView1FocusedRecordChanged();
        ASSERT_FALSE(d.Q_Fornecedor->isEmpty());
        ASSERT_TRUE(QSqlQuery(other).exec(QString::fromLatin1(c.otherDoes)));
        boxes.clear();
        if (!c.listedWrittenOff)
            test::whenModal([](QWidget *w) {
                auto *dialog = qobject_cast<TF_Justificativa_Baixa_Ordem *>(w);
                ASSERT_NE(dialog, nullptr) << w->objectName().toStdString();
                QTest::keyClicks(dialog->Edit1, "ATRASO");
                QTest::mouseClick(dialog->B_OK, Qt::LeftButton);
            });
        QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
        QSqlQuery stored(other);
        ASSERT_TRUE(stored.exec("SELECT usuario_baixa, justificativa_baixa FROM "
                                "korva_mat.ordem_compra"));
        ASSERT_TRUE(stored.next());
        EXPECT_EQ(stored.value(0).toString(), c.storedUser);
        EXPECT_EQ(stored.value(1).toString(), c.storedReason);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.told)))
            << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.endsWith("Nada foi gravado; a lista foi lida novamente."));
        detail.reset();
        window.reset();
    }
}

KORVA_DB_TEST_SUITE(ConcurrentBuyersTest);

} // namespace
