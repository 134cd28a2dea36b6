// The on-time-in-full score on both engines: what becomes of each due line against the first
// and the current promise, the supplier's counts and share, and where the buyer sees them (the
// follow-up grid's optional columns, the detail window's explanation).
#include "FollowUpFixture.h"
#include "support/Modal.h"

#include "ErpDatabase.h"
#include "followup/Otif.h"
#include "followup/U_Justificativa_Baixa_Ordem.h"
#include "followup/U_Otif_Fornecedor.h"
#include "platform/ui/GridView.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace korva;
using korva::test::whenModal;
namespace otif = korva::followup::otif;

namespace {

// One order of one line of 10 units, and what the score makes of it.
struct LineCase
{
    const char *name;
    int promiseOriginal; // days from today; 0 and no original: never moved
    int promiseCurrent;
    double received;
    QList<std::pair<int, double>> receipts; // (days from today, quantity)
    const char *expected;                   // situation against the original, then the current
    QVariantMap orderExtra = {};
    QVariantMap itemExtra = {};
    bool receiptWithTime = false; // the receipts' dates carry a time of day
    int writeOff = 0;             // days from today the order was written off (0: it was not)
};

class OtifTest : public korva::test::FollowUpTest
{
protected:
    QDate day(int offset) const { return todayDate.addDays(offset); }

    void addCase(int number, int supplier, const LineCase &c)
    {
        QVariantMap extra = c.orderExtra;
        extra.insert("previsao_entrega", day(c.promiseCurrent));
        extra.insert("previsao_entrega_original", day(c.promiseOriginal));
        extra.insert("data_emissao", day(-200));
        if (c.writeOff != 0) {
            extra.insert("data_baixa", day(c.writeOff));
            extra.insert("justificativa_baixa", "cancelado");
        }
        fixture->order(2026, number, 1, supplier, extra);
        ++itemId;
        fixture->item(itemId, 2026, number, 1000, 10, c.received, 2.0, c.itemExtra);
        for (const auto &[offset, quantity] : c.receipts) {
            const QVariant when = c.receiptWithTime
                                      ? QVariant(QDateTime(day(offset), QTime(17, 30)))
                                      : QVariant(day(offset));
            fixture->insert("korva_mat.item_compra_recebimento",
                            {{"id_item_compra_recebimento", ++receiptId},
                             {"id_item_compra", itemId},
                             {"data", when},
                             {"quantidade", quantity}});
        }
    }

    // number of the order -> what became of its one line against the original promise and the
    // current one
    QHash<int, QString> situations(int supplier)
    {
        db::Query q;
        q.setSql(otif::ordersSql(false));
        otif::bindParameters(q, otif::lastTwelveMonths(todayDate), {0, supplier});
        q.open();
        QHash<int, QString> out;
        for (q.first(); !q.eof(); q.next()) {
            QString code;
            for (const QString kind : {"ORIGINAL", "ATUAL"}) {
                auto n = [&](const char *count) {
                    return q.fieldByName(QString::fromLatin1(count) + kind).asInteger();
                };
                code += n("DEVIDAS_") == 0         ? u'-'
                        : n("NO_PRAZO_") == 1      ? u'P'
                        : n("ATRASADAS_") == 1     ? u'A'
                        : n("INCOMPLETAS_") == 1   ? u'I'
                        : n("VENCIDAS_") == 1      ? u'V'
                        : n("DESCONHECIDAS_") == 1 ? u'D'
                                                   : u'?';
            }
            if (code != "--") // in the period, not yet due
                out.insert(int(q.fieldByName("NUMERO_ORDEM_COMPRA").asInteger()), code);
        }
        return out;
    }

    int receiptId = 0;
};

// P on time, A late, I short (written off), V still owed, D unknown, - not due.
const QList<LineCase> lineCases = {
    {"all on time", -10, -10, 10, {{-12, 10}}, "PP"},
    {"received on the promised day", -10, -10, 10, {{-10, 10}}, "PP"},
    {"received on the promised day, at 17:30", -10, -10, 10, {{-10, 10}}, "PP", {}, {}, true},
    {"late", -10, -10, 10, {{-5, 10}}, "AA"},
    {"short: written off after its day, before complete",
     -10,
     -10,
     4,
     {{-12, 4}},
     "II",
     {},
     {},
     false,
     -5},
    // the buyer no longer needed it when it was written off: against a promise that had not come
    // yet the supplier is not to blame, against one that had it is short
    {"written off between the first promise and the current one",
     -20,
     -5,
     4,
     {{-22, 4}},
     "I-",
     {},
     {},
     false,
     -10},
    {"written off after arriving in full",
     -10,
     -10,
     10,
     {{-11, 10}},
     "PP",
     {{"data_baixa", QDate(2026, 1, 1)}, {"justificativa_baixa", "encerrado"}}},
    {"still owed after its day", -3, -3, 0, {}, "VV"},
    {"partly received and still owed", -3, -3, 6, {{-4, 6}}, "VV"},
    {"the promise moved after the receipt", -20, -5, 10, {{-8, 10}}, "AP"},
    // quantities compare at their columns' scale: 0,7 + 0,1 received of 0,8 is complete
    {"in two receipts of fractions",
     -10,
     -10,
     0.8,
     {{-12, 0.7}, {-11, 0.1}},
     "PP",
     {},
     {{"quantidade", 0.8}}},
    {"the promise moved earlier", -5, -20, 10, {{-8, 10}}, "PA"},
    {"two parts, the second late", -10, -10, 10, {{-15, 6}, {-9, 4}}, "AA"},
    {"two parts, both in time", -10, -10, 10, {{-15, 6}, {-10, 4}}, "PP"},
    {"more than ordered, in time", -10, -10, 12, {{-11, 12}}, "PP"},
    {"complete without receipts", -10, -10, 10, {}, "DD"},
    {"receipts short of the received quantity", -10, -10, 10, {{-12, 6}}, "DD"},
    {"only the current promise falls in the period", -400, -10, 10, {{-12, 10}}, "-P"},
};

TEST_P(OtifTest, EachDueLineIsJudgedAgainstBothPromises)
{
    fixture->supplier(20, "Fiação Norte");
    int number = 100;
    QHash<int, const LineCase *> byNumber;
    for (const LineCase &c : lineCases) {
        addCase(++number, 20, c);
        byNumber.insert(number, &c);
    }
    // never due in the period: promised today or later, promised long ago, not approved, not
    // sent
    addCase(++number, 20, {"promised today", 0, 0, 0, {}, ""});
    addCase(++number, 20, {"promised later", 5, 5, 0, {}, ""});
    addCase(++number, 20, {"a year and more ago", -400, -380, 0, {}, ""});
    addCase(++number, 20, {"not approved", -10, -10, 0, {}, "", {}, {{"aprovado", QVariant()}}});
    addCase(++number, 20, {"not sent", -10, -10, 0, {}, "", {{"enviada", 0}}});
    addCase(++number, 20,
            {"written off before its day: no longer needed",
             -10,
             -10,
             4,
             {{-12, 4}},
             "",
             {},
             {},
             false,
             -15});

    const QHash<int, QString> got = situations(20);
    for (auto it = byNumber.begin(); it != byNumber.end(); ++it)
        EXPECT_EQ(got.value(it.key()), QString::fromLatin1(it.value()->expected))
            << it.value()->name;
    EXPECT_EQ(got.size(), byNumber.size()) << "the lines never due are left out";

    // the supplier's counts follow the lines
    const otif::Score s = otif::score(otif::lastTwelveMonths(todayDate), {0, 20});
    EXPECT_EQ(s.original.due, 17);
    EXPECT_EQ(s.original.onTime, 8);
    EXPECT_EQ(s.original.late, 3);
    EXPECT_EQ(s.original.shortLines, 2);
    EXPECT_EQ(s.original.openOverdue, 2);
    EXPECT_EQ(s.original.unknown, 2);
    EXPECT_EQ(s.current.due, 17);
    EXPECT_EQ(s.current.onTime, 9);
    EXPECT_EQ(s.current.late, 3);
    EXPECT_EQ(otif::text(s.original), "53,3 %"); // 8 of 15 known
    EXPECT_EQ(otif::text(s.current), "60,0 %");  // 9 of 15 known
}

// An order that keeps no first promise of its own: the first one its history moved away from.
TEST_P(OtifTest, TheFirstPromiseComesFromTheHistoryWhenTheOrderKeepsNone)
{
    fixture->supplier(20, "Fiação Norte");
    addCase(1, 20, {"", -20, -20, 10, {{-8, 10}}, ""});
    QSqlQuery q(database->db());
    ASSERT_TRUE(q.exec("UPDATE korva_mat.ordem_compra SET previsao_entrega_original = NULL"));
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE korva_mat.ordem_compra SET previsao_entrega = '%1'")
                           .arg(day(-5).toString(Qt::ISODate))));
    EXPECT_EQ(situations(20).value(1), "AP") << "late against the first promise, on time now";
}

// Whatever writes the orders, their lines or their receipts, the summary the score reads is what
// a rebuild from scratch would make of the rows.
TEST_P(OtifTest, TheSummaryFollowsEveryWriteAsARebuildWouldMakeIt)
{
    fixture->supplier(20, "Fiação Norte");
    fixture->supplier(21, "Malharia Sul");
    addCase(1, 20, {"", -10, -10, 10, {{-12, 10}}, ""});
    addCase(2, 20, {"", -20, -5, 10, {{-8, 6}, {-4, 4}}, ""});
    addCase(3, 21, {"", -3, -3, 2, {{-4, 2}}, ""});
    fixture->item(++itemId, 2026, 3, 1001, 5, 5, 1.0); // a second line, received without receipts
    QSqlDatabase &db = database->db();
    auto summary = [&] {
        QStringList rows;
        QSqlQuery q(db);
        q.exec("SELECT ano_ordem_compra, numero_ordem_compra, codigo_fornecedor, codigo_empresa, "
               "promessa_original, promessa_atual, linhas, no_prazo_original, no_prazo_atual, "
               "incompletas, pendentes, desconhecidas FROM korva_mat.ordem_compra_entrega_resumo "
               "ORDER BY 1, 2");
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < 12; ++c)
                cells << (c == 4 || c == 5 ? q.value(c).toDate().toString(Qt::ISODate)
                                           : q.value(c).toString());
            rows << cells.join(u' ');
        }
        return rows;
    };
    const QStringList steps = {
        "UPDATE korva_mat.ordem_compra SET previsao_entrega = '%1' WHERE numero_ordem_compra = 1",
        "UPDATE korva_mat.ordem_compra SET data_baixa = '%1', justificativa_baixa = 'x' WHERE "
        "numero_ordem_compra = 3",
        "UPDATE korva_mat.ordem_compra SET data_baixa = NULL WHERE numero_ordem_compra = 3",
        "UPDATE korva_mat.item_compra SET quantidade = 12 WHERE id_item_compra = 1",
        "UPDATE korva_mat.item_compra SET quantidade_recebida = 10 WHERE id_item_compra = 3",
        "INSERT INTO korva_mat.item_compra_recebimento (id_item_compra_recebimento, "
        "id_item_compra, data, quantidade) VALUES (90, 3, '%1', 8)",
        "UPDATE korva_mat.item_compra_recebimento SET data = '%2' WHERE "
        "id_item_compra_recebimento = 2",
        "UPDATE korva_mat.item_compra_recebimento SET id_item_compra = 1 WHERE "
        "id_item_compra_recebimento = 3",
        "DELETE FROM korva_mat.item_compra_recebimento WHERE id_item_compra_recebimento = 1",
        "UPDATE korva_mat.item_compra SET aprovado = NULL WHERE id_item_compra = 4",
        "UPDATE korva_mat.item_compra SET numero_ordem_compra = 1 WHERE id_item_compra = 3",
        "DELETE FROM korva_mat.item_compra_recebimento WHERE id_item_compra = 2",
        "DELETE FROM korva_mat.item_compra WHERE id_item_compra = 2",
        "UPDATE korva_mat.ordem_compra SET enviada = 0 WHERE numero_ordem_compra = 1",
        "UPDATE korva_mat.ordem_compra SET enviada = 1, codigo_fornecedor = 21 WHERE "
        "numero_ordem_compra = 1",
        "DELETE FROM korva_mat.item_compra WHERE numero_ordem_compra = 3",
        "DELETE FROM korva_mat.ordem_compra WHERE numero_ordem_compra = 3",
    };
    for (const QString &step : steps) {
        QString sql = step;
        sql.replace("%1", day(-7).toString(Qt::ISODate))
            .replace("%2", day(-30).toString(Qt::ISODate));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << sql.toStdString();
        const QStringList kept = summary();
        erpdb::rebuildDeliveryScores(db);
        EXPECT_EQ(kept, summary()) << "after " << sql.toStdString();
    }
    EXPECT_EQ(summary().size(), 1) << "order 2 left without lines, 3 deleted";
}

TEST_P(OtifTest, TheShareStaysWithinItsBoundsAndSaysWhenThereIsNothingToTell)
{
    struct Case
    {
        const char *name;
        QList<LineCase> lines;
        const char *expected;
    };
    const QList<Case> cases = {
        {"nothing due", {{"", 5, 5, 0, {}, ""}}, "sem dados"},
        {"only unknown lines", {{"", -10, -10, 10, {}, ""}}, "sem dados"},
        {"all on time",
         {{"", -10, -10, 10, {{-12, 10}}, ""}, {"", -9, -9, 10, {{-9, 10}}, ""}},
         "100,0 %"},
        {"none on time", {{"", -10, -10, 10, {{-2, 10}}, ""}, {"", -9, -9, 0, {}, ""}}, "0,0 %"},
        {"one late of two, an unknown one left out",
         {{"", -10, -10, 10, {{-2, 10}}, ""},
          {"", -9, -9, 10, {{-9, 10}}, ""},
          {"", -8, -8, 10, {}, ""}},
         "50,0 %"},
    };
    int supplier = 30, number = 500;
    for (const Case &c : cases) {
        fixture->supplier(++supplier, c.name);
        for (const LineCase &line : c.lines)
            addCase(++number, supplier, line);
    }
    const QHash<int, otif::Score> all = otif::scores(otif::lastTwelveMonths(todayDate), {});
    supplier = 30;
    for (const Case &c : cases) {
        const otif::Score s = all.value(++supplier);
        EXPECT_EQ(otif::text(s.original), c.expected) << c.name;
        EXPECT_EQ(otif::text(s.current), c.expected) << c.name;
    }
    EXPECT_FALSE(all.contains(31)) << "a supplier with nothing due has no score";
}

TEST_P(OtifTest, TheBuyerSeesTheScoreInTheGridAndWhatLoweredItInTheDetailWindow)
{
    fixture->supplier(20, "Fiação Norte");
    addCase(201, 20, {"", -10, -10, 10, {{-12, 10}}, ""}); // on time
    addCase(202, 20, {"", -20, -5, 10, {{-8, 10}}, ""});   // late against the first promise
    addCase(203, 20, {"", -3, -3, 2, {{-4, 2}}, ""});      // still owed: keeps it in the grid
    fixture->supplier(21, "Malharia Sul");
    addCase(301, 21, {"", 5, 5, 0, {}, ""}); // owes, nothing due yet

    openWindow(0);
    TF_Follow_Up &w = *window;
    auto *originalColumn = w.cxGrid1->viewObject()->findChild<ui::GridColumnObject *>(
        "cxGrid1DBBandedTableView1OTIF_ORIGINAL");
    ASSERT_TRUE(originalColumn);
    EXPECT_FALSE(originalColumn->isVisible()) << "optional: hidden until asked for";
    db::Query &q = run();
    QTest::mouseClick(w.ckOtif, Qt::LeftButton, {}, QPoint(4, w.ckOtif->height() / 2));
    EXPECT_TRUE(originalColumn->isVisible());
    EXPECT_EQ(row(q, "CODIGO_FORNECEDOR", 20).value("OTIF_ORIGINAL"), "33,3 %");
    EXPECT_EQ(row(q, "CODIGO_FORNECEDOR", 20).value("OTIF_ATUAL"), "66,7 %");
    EXPECT_EQ(row(q, "CODIGO_FORNECEDOR", 21).value("OTIF_ORIGINAL"), "sem dados");
    EXPECT_FALSE(q.updatesPending()) << "the figures are shown, never written";

    // a shorter period leaves the older promises out, at once
    w.dtOtifDe->setDate(todayDate.addDays(-15));
    EXPECT_EQ(row(q, "CODIGO_FORNECEDOR", 20).value("OTIF_ORIGINAL"), "50,0 %");
    w.dtOtifDe->setDate(otif::lastTwelveMonths(todayDate).from);

    // the detail window tells the counts and the orders that lowered the score
    TF_Detalhe_Follow_up &d = openDetail(20);
    QString shown;
    QStringList orders;
    whenModal([&](QWidget *dialog) {
        auto *explain = qobject_cast<TF_Otif_Fornecedor *>(dialog);
        ASSERT_TRUE(explain);
        shown = explain->lblOtifOriginal->text() + " | " + explain->lblOtifAtual->text();
        db::Query &o = *explain->Q_Ordens;
        for (o.first(); !o.eof(); o.next())
            orders << o.fieldByName("ORDEM_COMPRA").asString();
        explain->reject();
    });
    QTest::mouseClick(d.B_Otif, Qt::LeftButton);
    EXPECT_EQ(shown, "33,3 % | 66,7 %");
    EXPECT_EQ(orders, (QStringList{"2026/203", "2026/202"}));
    EXPECT_TRUE(d.lblOtif->text().contains("33,3 %")) << d.lblOtif->text().toStdString();
}

// The columns describe the rows shown: a company chosen since, without F9, changes nothing of
// them; the detail window's figures follow a write-off undone in it.
TEST_P(OtifTest, TheScoresShownAreThoseOfTheRowsShownAndFollowAWriteOffUndone)
{
    fixture->supplier(20, "Fiação Norte");
    addCase(201, 20, {"", -10, -10, 10, {{-12, 10}}, ""}); // company 1: on time
    // company 1: written off before it was due (no longer needed), so not counted
    addCase(202, 20, {"", -3, -3, 2, {{-4, 2}}, "", {}, {}, false, -5});
    addCase(203, 20, {"", -10, -10, 10, {{-5, 10}}, "", {{"codigo_empresa", 2}}}); // late
    openWindow(1);
    TF_Follow_Up &w = *window;
    db::Query &q = run();
    w.DBLookupComboBox1->setKeyValue(2); // chosen, not asked for
    QTest::mouseClick(w.ckOtif, Qt::LeftButton, {}, QPoint(4, w.ckOtif->height() / 2));
    EXPECT_EQ(row(q, "CODIGO_FORNECEDOR", 20).value("OTIF_ATUAL"), "100,0 %")
        << "company 1's figures against company 1's rows";
    w.DBLookupComboBox1->setKeyValue(1);

    // the write-off undone in the detail window: the order is owed again, and the figure says so
    TF_Detalhe_Follow_up &d = openDetail(20);
    EXPECT_TRUE(d.lblOtif->text().contains("Atual 100,0 %")) << d.lblOtif->text().toStdString();
    d.ckBaixados->setChecked(true);
    db::Query &orders = *d.Q_Fornecedor;
    for (orders.first(); !orders.eof(); orders.next())
        if (orders.fieldByName("ORDEM_COMPRA").asString() == "2026/202")
            break;
    ASSERT_EQ(orders.fieldByName("ORDEM_COMPRA").asString(), "2026/202");
    d.cxGrid3DBTableView1FocusedRecordChanged();
    ASSERT_EQ(d.SpeedButton1->text(), "Cancelar &Baixa");
    d.SpeedButton1->click();
    EXPECT_FALSE(fixture
                     ->scalar("SELECT data_baixa FROM korva_mat.ordem_compra WHERE "
                              "numero_ordem_compra = 202")
                     .isValid());
    EXPECT_TRUE(d.lblOtif->text().contains("Atual 50,0 %")) << d.lblOtif->text().toStdString();
}

KORVA_DB_TEST_SUITE(OtifTest);

} // namespace
