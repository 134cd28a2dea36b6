// An order's rows agree whoever writes them, on both engines: planned deliveries within their
// line (a plan added or raised, or the line lowered, past it is refused); a line bought by size
// grade as large as its grade rows; the order's total and IPI following its lines, discounts and
// freight; payments within 100 % and told apart by form and date. On PostgreSQL two sessions at
// once are held to the same rules, whichever commits first.
#include "ErpTest.h"

#include "support/Commands.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

using namespace korva;

namespace {

// order 2099/1 of supplier 10: line 11 of 10 at 10.00 with 10 % IPI (110.00), line 12 of 5 at
// 2.00 (10.00); order total 120.00, IPI 10.00
void fill(test::ErpFixture &f)
{
    f.company(1);
    f.index(1, "REAL", true);
    f.family(1);
    f.group(1, 1);
    f.material(100, "Camiseta", 1, 1, "P");
    f.material(101, "Botão");
    f.supplier(10, "Fornecedor");
    // Two payment forms, codes 1 and 2, so payment lines can differ by form. The cases about alike
    // payment lines reuse code 1 on purpose.
    f.insert("korva_mat.forma_pagamento",
             {{"codigo_forma_pagamento", 1}, {"descricao", "30 dias"}, {"dias", 30}});
    f.insert("korva_mat.forma_pagamento",
             {{"codigo_forma_pagamento", 2}, {"descricao", "60 dias"}, {"dias", 60}});
    // The stored order figures already match the two lines below: total 110 + 10 = 120, and IPI
    // 110 − 100 = 10. So the consistency check run after each case also holds before any step.
    f.order(2099, 1, 1, 10, {{"valor_total", 120}, {"ipi", 10}});
    f.item(11, 2099, 1, 100, 10, 0, 10, {{"percentual_ipi", 10}, {"valor_total", 110}});
    f.item(12, 2099, 1, 101, 5, 0, 2);
}

// Builds the INSERT text by hand so the set of size columns can differ per call; the type is
// always 2 and the unit value always 10. Example: gradeRow(1, 11, "t1=3, t2=2", "1,2") lists
// columns (..., t1, t2) with values (1, 11, 2, '1,2', 10, 3, 2).
QString gradeRow(int id, int line, const QString &sizes, const QString &destinations)
{
    // sizes "t1=3, t2=2"
    QStringList columns{"id_item_compra_grade", "id_item_compra", "tipo", "destino",
                        "valor_unitario"};
    QStringList values{QString::number(id), QString::number(line), "2", "'" + destinations + "'",
                       "10"};
    // Splits on exactly ", ", so the spacing in the argument must match. The text before '='
    // becomes a column name and the text after it a value inserted unquoted, so sizes must be
    // numbers.
    for (const QString &size : sizes.split(", ")) {
        columns << size.section('=', 0, 0);
        values << size.section('=', 1);
    }
    return QStringLiteral("INSERT INTO korva_mat.item_compra_grade (%1) VALUES (%2)")
        .arg(columns.join(", "), values.join(", "));
}

// Every test starts on a database already filled by fill. The table-driven test below leaves that
// database aside and builds a fresh one per case.
class OrderRulesTest : public test::ErpTest
{
protected:
    void SetUp() override
    {
        ErpTest::SetUp();
        fill(*fixture);
    }
    // the error a statement raises (empty when it runs)
    QString run(const QString &sql)
    {
        QSqlQuery q(database().db());
        // Returns the server's own message rather than the driver's wrapper, so it can be compared
        // with the texts the rules raise.
        return q.exec(sql) ? QString() : q.lastError().databaseText();
    }
    // Reads a query's single value through the fixture as a double.
    double number(const QString &sql) { return fixture->scalar(sql).toDouble(); }
};

// Runs each case's steps in order on a fresh database and checks one value. It then checks that
// the order total still equals its lines' sum after both cascaded discounts, plus freight.
TEST_P(OrderRulesTest, AnOrdersRowsAreHeldToTheirRulesWhoeverWritesThem)
{
    // Only a fragment of each refusal is matched, case-insensitively, so each engine may word the
    // rest of the message its own way.
    const QString plans = "A soma das quantidades não pode ultrapassar a quantidade de itens";
    const QString below = "A quantidade do item não pode ficar menor que a soma das entregas";
    const QString payments = "A soma dos percentuais de pagamento da ordem passaria de 100%";
    const QString plan =
        "INSERT INTO korva_mat.item_compra_entrega_futura (id_item_compra_entrega_futura, "
        "id_item_compra, quantidade) VALUES (%1, 12, %2)";
    const QString payment =
        "INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, numero_ordem_compra, "
        "codigo_forma_pagamento, data, percentual_pagamento) VALUES (2099, 1, %1, %2, %3)";
    // A step whose refused text is empty must succeed. Otherwise it must fail with an error that
    // contains that text.
    struct Step
    {
        QString sql;
        QString refused; // part of the refusal's text; empty: it runs
    };
    struct Case
    {
        const char *name;
        QList<Step> steps;
        const char *check; // a statement whose value is then `expected`
        double expected;
    };
    const QList<Case> cases{
        {"plans up to the line's quantity",
         {{plan.arg(1).arg(3), {}}, {plan.arg(2).arg(2), {}}},
         "SELECT SUM(quantidade) FROM korva_mat.item_compra_entrega_futura",
         5},
        {"a plan past the line's quantity",
         {{plan.arg(1).arg(3), {}}, {plan.arg(2).arg(2.5), plans}},
         "SELECT SUM(quantidade) FROM korva_mat.item_compra_entrega_futura",
         3},
        {"a plan raised past it",
         {{plan.arg(1).arg(3), {}},
          {"UPDATE korva_mat.item_compra_entrega_futura SET quantidade = 6", plans}},
         "SELECT quantidade FROM korva_mat.item_compra_entrega_futura",
         3},
        {"the line lowered below its plans",
         {{plan.arg(1).arg(4), {}},
          {"UPDATE korva_mat.item_compra SET quantidade = 3 WHERE id_item_compra = 12", below}},
         "SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 12",
         5},
        {"the line lowered to its plans",
         {{plan.arg(1).arg(4), {}},
          {"UPDATE korva_mat.item_compra SET quantidade = 4 WHERE id_item_compra = 12", {}}},
         "SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 12",
         4},
        {"grade rows make their line's quantity (sizes times destinations)",
         {{gradeRow(1, 11, "t1=3, t2=2", "1,2"), {}}, {gradeRow(2, 11, "t3=4", "1"), {}}},
         "SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 11",
         14},
        {"and its value (the discounts compounded, IPI on the discounted price)",
         {{"UPDATE korva_mat.item_compra SET desconto_percentual = 10, desconto_outros = 50 "
           "WHERE id_item_compra = 11",
           {}},
          {gradeRow(1, 11, "t1=3, t2=2", "1,2"), {}}},
         "SELECT valor_total FROM korva_mat.item_compra WHERE id_item_compra = 11",
         10 * 10 * 0.9 * 0.5 * 1.1},
        {"a grade line written with another quantity keeps its rows' sum",
         {{gradeRow(1, 11, "t1=3", "1"), {}},
          {"UPDATE korva_mat.item_compra SET quantidade = 99 WHERE id_item_compra = 11", {}}},
         "SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 11",
         3},
        {"a row of two deleted",
         {{gradeRow(1, 11, "t1=3", "1"), {}},
          {gradeRow(2, 11, "t1=4", "1"), {}},
          {"DELETE FROM korva_mat.item_compra_grade WHERE id_item_compra_grade = 2", {}}},
         "SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 11",
         3},
        {"the last row deleted leaves a plain line, given its quantity",
         {{gradeRow(1, 11, "t1=3", "1"), {}},
          {"DELETE FROM korva_mat.item_compra_grade", {}},
          {"UPDATE korva_mat.item_compra SET quantidade = 8 WHERE id_item_compra = 11", {}}},
         "SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 11",
         8},
        {"the order's total follows a line",
         {{"UPDATE korva_mat.item_compra SET valor_total = 30 WHERE id_item_compra = 12", {}}},
         "SELECT valor_total FROM korva_mat.ordem_compra",
         140},
        {"its IPI too (what each line holds above its discounted price)",
         {{"UPDATE korva_mat.item_compra SET quantidade = 20, valor_total = 220 WHERE "
           "id_item_compra = 11",
           {}}},
         "SELECT ipi FROM korva_mat.ordem_compra",
         20},
        {"a line added and one deleted",
         {{"INSERT INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, "
           "numero_ordem_compra, codigo_material, quantidade, valor_unitario, valor_total, "
           "aprovado) VALUES (13, 2099, 1, 101, 1, 7, 7, 1)",
           {}},
          {"DELETE FROM korva_mat.item_compra WHERE id_item_compra = 12", {}}},
         "SELECT valor_total FROM korva_mat.ordem_compra",
         117},
        {"the order's discounts cascade and its freight adds",
         {{"UPDATE korva_mat.ordem_compra SET desconto = 10, desconto2 = 10, frete = 50", {}}},
         "SELECT valor_total FROM korva_mat.ordem_compra",
         120 * 0.9 * 0.9 + 50},
        {"payments up to 100 %",
         {{payment.arg(1).arg("NULL").arg(60), {}}, {payment.arg(2).arg("NULL").arg(40), {}}},
         "SELECT SUM(percentual_pagamento) FROM korva_mat.pagamento_ordem",
         100},
        {"payments past 100 %",
         {{payment.arg(1).arg("NULL").arg(60), {}}, {payment.arg(2).arg("NULL").arg(50), payments}},
         "SELECT SUM(percentual_pagamento) FROM korva_mat.pagamento_ordem",
         60},
        {"a payment raised past 100 %",
         {{payment.arg(1).arg("NULL").arg(60), {}},
          {payment.arg(2).arg("NULL").arg(40), {}},
          {"UPDATE korva_mat.pagamento_ordem SET percentual_pagamento = 61 WHERE "
           "codigo_forma_pagamento = 1",
           payments}},
         "SELECT SUM(percentual_pagamento) FROM korva_mat.pagamento_ordem",
         100},
        {"two payment lines alike (form, no date)",
         {{payment.arg(1).arg("NULL").arg(30), {}},
          {payment.arg(1).arg("NULL").arg(30), "PAGAMENTO_ORDEM"}},
         "SELECT COUNT(*) FROM korva_mat.pagamento_ordem",
         1},
        {"two payment lines alike (form and date)",
         {{payment.arg(1).arg("'2099-02-01'").arg(30), {}},
          {payment.arg(1).arg("'2099-02-01'").arg(30), "PAGAMENTO_ORDEM"},
          {payment.arg(1).arg("'2099-03-01'").arg(30), {}}},
         "SELECT COUNT(*) FROM korva_mat.pagamento_ordem",
         2},
    };
    // A new database per case keeps rows written by one case out of the next.
    for (const Case &c : cases) {
        // Labels every failure raised in this iteration with the case name.
        SCOPED_TRACE(c.name);
        test::TestDatabase db(GetParam());
        test::ErpFixture f(db.db());
        fill(f);
        for (const Step &s : c.steps) {
            QSqlQuery q(db.db());
            // A refused step does not stop the loop. Later steps and the check then see the state
            // from before the refusal; in "payments past 100 %" only the 60 % row remains.
            const bool ran = q.exec(s.sql);
            const QString error = ran ? QString() : q.lastError().databaseText();
            if (s.refused.isEmpty())
                EXPECT_TRUE(ran) << s.sql.toStdString() << ": " << error.toStdString();
            else
                EXPECT_TRUE(error.contains(s.refused, Qt::CaseInsensitive))
                    << s.sql.toStdString() << ": " << error.toStdString();
        }
        // The 0.00005 tolerance absorbs binary rounding of compounded products such as 120 × 0.9 ×
        // 0.9.
        EXPECT_NEAR(f.scalar(QString::fromLatin1(c.check)).toDouble(), c.expected, 0.00005);
        // and the order's own figures always agree with its lines as they are now
        EXPECT_NEAR(f.scalar("SELECT valor_total FROM korva_mat.ordem_compra").toDouble(),
                    f.scalar("SELECT (SELECT SUM(valor_total) FROM korva_mat.item_compra) * (1 - "
                             "desconto / 100.0) * (1 - desconto2 / 100.0) + frete FROM "
                             "korva_mat.ordem_compra")
                        .toDouble(),
                    0.00005);
    }
}

TEST_P(OrderRulesTest, TwoSessionsAtOnceAreHeldToTheSameRules)
{
    // Only PostgreSQL can hold two overlapping write transactions, so the test is skipped
    // elsewhere.
    if (!isPostgres())
        GTEST_SKIP() << "SQLite writes one transaction at a time";
    struct Pair
    {
        const char *what;
        QString first, second;
        bool secondRefused;
        const char *check;
        double expected;
    };
    // Each second statement would fit the rules on its own. It is refused only when checked
    // against the first one's row: plans 3 + 3 on a line of 5, payments 60 + 60, or a line lowered
    // to 2 under a plan of 4. Pairs not refused must both land, giving 3 + 4 = 7 for the grade
    // rows and 200 + 20 = 220 for the order total.
    const QList<Pair> pairs{
        {"two plans that each fit the line alone",
         "INSERT INTO korva_mat.item_compra_entrega_futura (id_item_compra_entrega_futura, "
         "id_item_compra, quantidade) VALUES (1, 12, 3)",
         "INSERT INTO korva_mat.item_compra_entrega_futura (id_item_compra_entrega_futura, "
         "id_item_compra, quantidade) VALUES (2, 12, 3)",
         true, "SELECT SUM(quantidade) FROM korva_mat.item_compra_entrega_futura", 3},
        {"a plan, and the line lowered under it",
         "INSERT INTO korva_mat.item_compra_entrega_futura (id_item_compra_entrega_futura, "
         "id_item_compra, quantidade) VALUES (1, 12, 4)",
         "UPDATE korva_mat.item_compra SET quantidade = 2, valor_total = 4 WHERE "
         "id_item_compra = 12",
         true, "SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 12", 5},
        {"two grade rows of one line", gradeRow(1, 11, "t1=3", "1"), gradeRow(2, 11, "t2=4", "1"),
         false, "SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 11", 7},
        {"two payments that each fit alone",
         "INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, numero_ordem_compra, "
         "codigo_forma_pagamento, percentual_pagamento) VALUES (2099, 1, 1, 60)",
         "INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, numero_ordem_compra, "
         "codigo_forma_pagamento, percentual_pagamento) VALUES (2099, 1, 2, 60)",
         true, "SELECT SUM(percentual_pagamento) FROM korva_mat.pagamento_ordem", 60},
        {"two lines of one order changed",
         "UPDATE korva_mat.item_compra SET valor_total = 200 WHERE id_item_compra = 11",
         "UPDATE korva_mat.item_compra SET valor_total = 20 WHERE id_item_compra = 12", false,
         "SELECT valor_total FROM korva_mat.ordem_compra", 220},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.what);
        test::TestDatabase db(GetParam());
        test::ErpFixture f(db.db());
        fill(f);
        // this session writes first and holds its transaction while the other, a process of
        // its own as another desktop is, writes and waits for it
        db.exec("BEGIN");
        // The first statement runs inside the open transaction, so its rows and locks stay
        // uncommitted until the COMMIT below.
        db.exec(p.first);
        QProcess other;
        // The child takes its connection settings from the helper's environment and the address
        // below, so it opens a session separate from this one.
        other.setProcessEnvironment(test::commandEnvironment(db));
        // The second session runs BEGIN, its statement and COMMIT as separate arguments. The
        // checks below read a nonzero exit code as that statement being refused.
        other.start(QCoreApplication::applicationDirPath() + "/korva-sql",
                    QStringList{"--db", db.commandAddress(), "BEGIN", p.second, "COMMIT"});
        ASSERT_TRUE(other.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        // Polls every 20 ms until some lock on the server is waiting, the child has ended, or 4 s
        // have passed. Committing only once the other session is blocked makes the two writes
        // overlap instead of running one after the other.
        while (clock.elapsed() < 4000 && other.state() == QProcess::Running &&
               db.scalar("SELECT count(*) FROM pg_locks WHERE NOT granted").toInt() == 0)
            QThread::msleep(20);
        // Releasing the first transaction lets the waiting session resume and apply its rules
        // against the committed row.
        db.exec("COMMIT");
        ASSERT_TRUE(other.waitForFinished(30000));
        // Standard error is read once the child has finished; it is reported only when a statement
        // expected to succeed fails.
        const QString error = QString::fromUtf8(other.readAllStandardError());
        if (p.secondRefused)
            EXPECT_NE(other.exitCode(), 0) << "the second was stored";
        else
            EXPECT_EQ(other.exitCode(), 0) << error.toStdString();
        // The check runs on this session after both have finished, so it sees whatever both
        // committed.
        EXPECT_NEAR(f.scalar(QString::fromLatin1(p.check)).toDouble(), p.expected, 0.00005);
    }
}

KORVA_DB_TEST_SUITE(OrderRulesTest);

} // namespace
