// What the database keeps by itself (the orders still owed, the suppliers' totals and earliest
// promise, the delivery summary, an order's rows' company) stays what a working-out from the
// orders gives after every shape of write other programs and scripts make, on both engines: a
// statement of many rows, rows of one statement changed in different ways, lines copied into an
// order, TRUNCATE, a new key, SQLite's REPLACE, foreign keys off, a form of negative days, money
// moved back and forth to the cent. What the kept data could not follow is refused.
#include "ErpTest.h"

#include "support/Commands.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

using namespace korva;

namespace {

// Two companies; supplier 10 with two dollar orders (1, 2) and a real one (3), supplier 11 with
// an order without a grouped line (4), supplier 12 with one partly received (5).
void fill(test::ErpFixture &f, QSqlDatabase &db)
{
    // Two companies are set up so that order 3, under company 2, lands in a different
    // supplier/company total from orders 1 and 2. The money test relies on this: the supplier 10 /
    // company 1 row then holds only orders 1 and 2.
    f.company(1);
    f.company(2);
    f.index(1, "REAL", true);
    f.index(2, "DOLAR", false);
    // Index 2 has values on Jan 1 (5.1) and Mar 1 (5.3). Orders 1, 2 and 4 are issued in Feb or
    // Mar on index 2, so which value applies depends on the issue day. This is why issue-day moves
    // and index-value writes below must move the kept totals.
    f.indexValue(2, QDate(2024, 1, 1), 5.1);
    f.indexValue(2, QDate(2024, 3, 1), 5.3);
    f.family(1);
    f.group(1, 1);
    f.material(100, "Botão");
    f.material(101, "Linha");
    // Material 102 is inserted directly, with no codigo_grupo column. It is the material that
    // gives order 4 its line without a grouped material.
    f.insert("korva_mat.material", {{"codigo_material", 102},
                                    {"nome", "Sem grupo"},
                                    {"codigo_familia", 1},
                                    {"codigo_unidade_medida", "UN"}});
    // Form 1 adds 30 days. Form 2 has -5 days, and the money test uses it to count back from the
    // issue day: order 4, issued 2024-03-03, gives 2024-02-27.
    f.insert("korva_mat.forma_pagamento",
             {{"codigo_forma_pagamento", 1}, {"descricao", "30 dias"}, {"dias", 30}});
    f.insert("korva_mat.forma_pagamento",
             {{"codigo_forma_pagamento", 2}, {"descricao", "Antecipado"}, {"dias", -5}});
    for (int s : {10, 11, 12})
        f.supplier(s, QStringLiteral("Fornecedor %1").arg(s));
    // Every order is made in year 2099 as already sent (enviada 1), with its index, issue day,
    // promise and total. Only number, supplier, company, index, dates and value vary between
    // calls.
    auto order = [&](int number, int supplier, int company, int index, const char *issued,
                     const char *promised, double value) {
        f.order(2099, number, company, supplier,
                {{"codigo_indice", index},
                 {"enviada", 1},
                 {"data_emissao", QDate::fromString(issued, Qt::ISODate)},
                 {"previsao_entrega", QDate::fromString(promised, Qt::ISODate)},
                 {"valor_total", value}});
    };
    // Supplier 10's promises are Jun 1 (order 1), Jul 1 (order 2) and May 1 (order 3, company 2).
    // The promise-moving cases change which of these is the earliest.
    order(1, 10, 1, 2, "2024-02-10", "2024-06-01", 100);
    f.item(11, 2099, 1, 100, 10, 0, 10);
    order(2, 10, 1, 2, "2024-02-10", "2024-07-01", 100);
    f.item(21, 2099, 2, 101, 10, 0, 10);
    order(3, 10, 2, 1, "2024-02-12", "2024-05-01", 40);
    f.item(31, 2099, 3, 100, 4, 0, 10);
    order(4, 11, 1, 2, "2024-03-03", "2024-06-01", 100);
    f.item(41, 2099, 4, 102, 10, 0, 10);
    order(5, 12, 1, 1, "2024-03-03", "2024-06-15", 70);
    f.item(51, 2099, 5, 101, 7, 0, 10);
    f.insert("korva_mat.item_compra_recebimento", {{"id_item_compra_recebimento", 1},
                                                   {"id_item_compra", 51},
                                                   {"data", QDate(2024, 6, 1)},
                                                   {"quantidade", 3}});
    // The line's received quantity is set to the same 3 as the receipt row, so the line and its
    // receipts agree before any test runs.
    engines::exec(db, "UPDATE korva_mat.item_compra SET quantidade_recebida = 3 WHERE "
                      "id_item_compra = 51");
}

// what differs from the orders, kind by kind (empty when nothing)
QString differencesIn(QSqlDatabase &db)
{
    // Only kinds whose count is above zero are listed, so the result is empty exactly when
    // checkDerivedData finds nothing. A failing EXPECT_EQ against an empty string then prints each
    // differing kind with its examples joined by " | ".
    QStringList out;
    for (const erpdb::DerivedDifference &d : erpdb::checkDerivedData(db).differences)
        if (d.count > 0)
            out << d.what + QStringLiteral(": ") + d.examples.join(QStringLiteral(" | "));
    return out.join(u'\n');
}

// Each test starts from the base fixture's database plus fill(). The helpers return text rather
// than booleans, so failures show the database's own message.
class KeptDataTest : public test::ErpTest
{
protected:
    // The base SetUp must run first, since fill() needs the database and fixture it provides.
    void SetUp() override
    {
        ErpTest::SetUp();
        fill(*fixture, database().db());
    }
    // the error a statement raises (empty when it runs)
    QString run(const QString &sql)
    {
        // run() returns an empty string on success and otherwise the database's error text.
        // Callers check that text for a code substring rather than for an exact match.
        QSqlQuery q(database().db());
        return q.exec(sql) ? QString() : q.lastError().databaseText();
    }
    QString differences() { return differencesIn(database().db()); }
};

// All cases run in order on one database, so each starts from the state the earlier ones left.
// Differences are checked after every single step, not only at the end.
TEST_P(KeptDataTest, EveryShapeOfWriteKeepsWhatTheDatabaseKeepsAsTheOrdersGiveIt)
{
    // The baseline must already match. Otherwise every later differences() check would fail for a
    // reason unrelated to its write.
    ASSERT_EQ(differences(), QString());
    const QString orders = "korva_mat.ordem_compra";
    struct Case
    {
        const char *what;
        QString sql;
        // When set, the error text must contain this code. The differences check that follows
        // still runs, so a refused write must also leave the kept data untouched.
        const char *refused = nullptr; // the write is refused with this (and changes nothing)
    };
    const QList<Case> cases{
        {"two orders' values raised while one's issue day moves, in one statement",
         "UPDATE " + orders +
             " SET valor_total = valor_total + 10, data_emissao = CASE WHEN numero_ordem_compra = "
             "1 THEN add_days(data_emissao, 1) ELSE data_emissao END WHERE numero_ordem_compra IN "
             "(1, "
             "2)"},
        {"the same the other way round",
         "UPDATE " + orders +
             " SET valor_total = valor_total + 10, data_emissao = CASE WHEN numero_ordem_compra = "
             "2 THEN add_days(data_emissao, 1) ELSE data_emissao END WHERE numero_ordem_compra IN "
             "(1, "
             "2)"},
        {"several promises of one supplier moved at once, the earliest among them",
         "UPDATE " + orders +
             " SET previsao_entrega = CASE numero_ordem_compra WHEN 1 THEN "
             "to_date('01/09/2024', 'DD/MM/YYYY') ELSE to_date('01/04/2024', 'DD/MM/YYYY') END "
             "WHERE numero_ordem_compra IN (1, 2)"},
        {"two grouped lines into an order that had none, in one statement",
         "INSERT INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, "
         "numero_ordem_compra, codigo_material, quantidade, valor_unitario, valor_total, "
         "aprovado) VALUES (42, 2099, 4, 100, 5, 10, 50, 1), (43, 2099, 4, 101, 5, 10, 50, 1)"},
        {"an order's lines copied into another",
         "INSERT INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, "
         "numero_ordem_compra, codigo_material, quantidade, valor_unitario, valor_total, "
         "aprovado) SELECT id_item_compra + 100, 2099, 5, codigo_material, quantidade, "
         "valor_unitario, valor_total, aprovado FROM korva_mat.item_compra WHERE "
         "numero_ordem_compra = 1"},
        {"lines of several orders received and deleted at once",
         "UPDATE korva_mat.item_compra SET quantidade_recebida = quantidade WHERE "
         "numero_ordem_compra IN (1, 3)"},
        {"", "DELETE FROM korva_mat.item_compra WHERE id_item_compra IN (42, 43, 111)"},
        {"payment lines of several orders at once, one before the issue",
         "INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, numero_ordem_compra, "
         "codigo_forma_pagamento, data, percentual_pagamento) VALUES (2099, 1, 1, '2024-03-20', "
         "50), (2099, 2, 2, NULL, 100), (2099, 1, 1, NULL, 50)"},
        {"a form of negative days changed", "UPDATE korva_mat.forma_pagamento SET dias = -40"},
        {"every order sent back and sent again", "UPDATE " + orders + " SET enviada = 1 - enviada"},
        {"", "UPDATE " + orders + " SET enviada = 1 - enviada"},
        {"two orders moved to other suppliers at once",
         "UPDATE " + orders +
             " SET codigo_fornecedor = CASE codigo_fornecedor WHEN 10 THEN 11 ELSE 10 END WHERE "
             "numero_ordem_compra IN (2, 4)"},
        {"an order's key changed",
         "UPDATE " + orders +
             " SET numero_ordem_compra = 9 WHERE "
             "numero_ordem_compra = 5",
         "KORVA-20096"},
        {"a line's key changed (its receipts would keep the old one)",
         "UPDATE korva_mat.item_compra SET id_item_compra = 59 WHERE id_item_compra = 51",
         "KORVA-20096"},
        {"an index's key changed",
         "UPDATE korva_fin.indice SET codigo_indice = 9 WHERE codigo_indice = 2", "KORVA-20096"},
        {"a promise change rewritten", "UPDATE korva_mat.ordem_compra_previsao_hist SET "
                                       "previsao_anterior = '2024-01-01'"},
        {"the history of an order's promise removed",
         "DELETE FROM korva_mat.ordem_compra_previsao_hist WHERE numero_ordem_compra = 1"},
        {"the dollar made a currency and back", "UPDATE korva_fin.indice SET moeda = 1 - moeda "
                                                "WHERE codigo_indice = 2"},
        {"", "UPDATE korva_fin.indice SET moeda = 1 - moeda WHERE codigo_indice = 2"},
        {"a material given another group's family and back",
         "UPDATE korva_mat.material SET codigo_grupo = NULL WHERE codigo_material IN (100, 101)"},
        {"", "UPDATE korva_mat.material SET codigo_grupo = 1 WHERE codigo_material IN (100, 101)"},
    };
    // The payment-line case inserts two rows for order 1 at 50% each plus one for order 2. Forms 1
    // and 2 then get -40 days from the next case, so kept payment dates must follow a form-wide
    // change.
    for (const Case &c : cases) {
        // The statement is traced, because several cases share similar text and only the SQL tells
        // them apart in a failure.
        SCOPED_TRACE(QString(c.sql).toStdString());
        // For writes expected to pass, the error text must be empty. For refused ones, only the
        // code substring is checked, since the rest of the message may differ between engines.
        const QString refused = run(c.sql);
        if (c.refused) {
            EXPECT_TRUE(refused.contains(QLatin1String(c.refused))) << refused.toStdString();
        } else {
            EXPECT_EQ(refused, QString());
        }
        // The case description is streamed with the failure, because the traced SQL alone does not
        // say what shape of write was meant.
        EXPECT_EQ(differences(), QString()) << c.what;
    }
}

// Writes the triggers could not follow are refused for every client: TRUNCATE on PostgreSQL;
// on SQLite the REPLACE family onto an existing key, and (foreign keys off, as in the sqlite3
// shell) an index, a form or a material still named removed or rekeyed; a group's key moved is
// followed.
TEST_P(KeptDataTest, WritesTheKeptDataCouldNotFollowAreRefusedForEveryClient)
{
    // The two engines take different branches. PostgreSQL checks TRUNCATE on four tables; SQLite
    // checks REPLACE-style writes and writes made with foreign keys off. Both end with the same
    // differences check.
    QStringList refused;
    if (isPostgres()) {
        for (const char *table :
             {"korva_mat.pagamento_ordem", "korva_fin.indice_valor",
              "korva_mat.item_compra_recebimento", "korva_mat.ordem_compra_previsao_hist"})
            refused << QStringLiteral("TRUNCATE %1").arg(QLatin1String(table));
        for (const QString &sql : std::as_const(refused))
            EXPECT_TRUE(run(sql).contains("KORVA-20097")) << sql.toStdString();
    } else {
        // Each pair holds a statement that hits an existing key or unique row, and the text its
        // refusal must contain. INSERT OR IGNORE on grupo is included alongside the REPLACE forms.
        const QList<QPair<QString, const char *>> replaces{
            {"INSERT OR REPLACE INTO korva_mat.ordem_compra (ano_ordem_compra, "
             "numero_ordem_compra, numero_ordem, codigo_empresa, codigo_fornecedor, codigo_indice, "
             "enviada, data_emissao, previsao_entrega, valor_total) VALUES (2099, 1, 'X', 1, 12, "
             "2, 1, '2024-02-10', '2024-01-01', 100)",
             "Registro duplicado em ORDEM_COMPRA"},
            {"REPLACE INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, "
             "numero_ordem_compra, codigo_material, quantidade, quantidade_recebida, "
             "valor_unitario, valor_total, aprovado) VALUES (21, 2099, 2, 101, 10, 10, 10, 100, "
             "1)",
             "Registro duplicado em ITEM_COMPRA"},
            {"INSERT OR REPLACE INTO korva_fin.indice (codigo_indice, descricao, moeda) VALUES (2, "
             "'D', 1)",
             "Registro duplicado em INDICE"},
            {"UPDATE OR REPLACE korva_fin.indice_valor SET data = '2024-01-01' WHERE "
             "codigo_indice = 2 AND data = '2024-03-01'",
             "Registro duplicado em INDICE_VALOR"},
            {"INSERT OR IGNORE INTO korva_mat.grupo (codigo_familia, codigo_grupo, nome) VALUES "
             "(1, 1, 'G')",
             "Registro duplicado em GRUPO"},
        };
        // Refusal text is checked only as a substring, and the statements' effects are verified by
        // the final differences check.
        for (const auto &[sql, told] : replaces)
            EXPECT_TRUE(run(sql).contains(QLatin1String(told))) << sql.toStdString();
        // foreign keys off, as the sqlite3 shell runs
        ASSERT_EQ(run("INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, "
                      "numero_ordem_compra, codigo_forma_pagamento, percentual_pagamento) VALUES "
                      "(2099, 1, 1, 100)"),
                  QString());
        // With foreign-key checks off, SQLite itself no longer blocks deleting or rekeying a
        // still-referenced row. Each statement below must then be refused with KORVA-20098.
        database().exec("PRAGMA foreign_keys = OFF");
        for (const char *sql : {"DELETE FROM korva_fin.indice WHERE codigo_indice = 2",
                                "DELETE FROM korva_mat.forma_pagamento",
                                "DELETE FROM korva_mat.material WHERE codigo_material = 100",
                                "UPDATE korva_mat.material SET codigo_material = 900 WHERE "
                                "codigo_material = 100"}) {
            const QString refusedFor = run(QLatin1String(sql));
            EXPECT_TRUE(refusedFor.contains("KORVA-20098")) << sql << refusedFor.toStdString();
        }
        // Rekeying group 1 to 9 is expected to run, and the kept data must follow it rather than
        // refuse it.
        EXPECT_EQ(run("UPDATE korva_mat.grupo SET codigo_grupo = 9 WHERE codigo_grupo = 1"),
                  QString());
        EXPECT_EQ(differences(), QString()) << "a group's key moved";
        // Foreign keys are switched back on before the final check, leaving the connection as the
        // other tests expect.
        database().exec("PRAGMA foreign_keys = ON");
    }
    EXPECT_EQ(differences(), QString());
}

// Money moved back and forth by differences stays the sum worked out afresh to the last digit,
// so the cents shown are the orders' (629,60 where floating point would drift to 629,59); a form
// of negative days puts the latest payment before the issue day on both engines.
TEST_P(KeptDataTest, MoneyKeptByDifferencesStaysTheSumToTheCentAndNegativeDaysCountBack)
{
    // Order 2 is set to 0, so supplier 10 / company 1 holds only order 1's 123.45. Order 3 is
    // under company 2 and does not count.
    ASSERT_EQ(run("UPDATE korva_mat.ordem_compra SET valor_total = 123.45 WHERE "
                  "numero_ordem_compra = 1"),
              QString());
    ASSERT_EQ(run("UPDATE korva_mat.ordem_compra SET valor_total = 0 WHERE "
                  "numero_ordem_compra = 2"),
              QString());
    // The Jan 1 value of index 2 is changed twice and then set back to 5.1. Kept totals are moved
    // by the difference of each change, and must still equal the sum worked out afresh.
    for (const char *value : {"5.12345678", "5.23456789", "5.1"})
        ASSERT_EQ(run(QStringLiteral("UPDATE korva_fin.indice_valor SET valor = %1 WHERE "
                                     "codigo_indice = 2 AND data = '2024-01-01'")
                          .arg(QLatin1String(value))),
                  QString());
    // This checks the kept data against a fresh working-out after the value round trip, before the
    // exact cents are looked at.
    EXPECT_EQ(differences(), QString());
    // order 1 alone in its row's money: 123,45 at 5,1
    EXPECT_EQ(
        QString::number(database()
                            .scalar("SELECT valor_total FROM korva_mat.fornecedor_ordem_total "
                                    "WHERE codigo_fornecedor = 10 AND codigo_empresa = 1")
                            .toDouble(),
                        'f', 2),
        "629.60");
    // Form 2 (-5 days) on order 4 with no date of its own means the payment day is counted from
    // the issue day.
    ASSERT_EQ(run("INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, numero_ordem_compra, "
                  "codigo_forma_pagamento, percentual_pagamento) VALUES (2099, 4, 2, 100)"),
              QString());
    // Order 4 was issued 2024-03-03. Five days back, across 2024's Feb 29, gives Feb 27.
    EXPECT_EQ(value("SELECT pkg_ordem_compra_maior_data_pagamento(4, 2099) FROM dual").toDate(),
              QDate(2024, 2, 27))
        << "five days before the issue";
    EXPECT_EQ(differences(), QString());
}

// Two sessions at once (PostgreSQL): for each pair of writes that touch one supplier's totals, an
// index and its orders, or one order's lines, one session writes and holds its transaction open
// while the other writes too (waiting where the locks order them), in both orders; then the kept
// data is what the orders give, and neither session was refused a deadlock.
TEST_P(KeptDataTest, TwoSessionsAtOnceKeepWhatTheDatabaseKeepsRight)
{
    // The test is skipped on SQLite, so the whole concurrency case runs only against PostgreSQL.
    if (!isPostgres())
        GTEST_SKIP() << "SQLite writes one transaction at a time";
    // The date template is filled with QString(to).arg(...) in each statement, keeping the
    // template itself unchanged.
    const QString to = "to_date('%1', 'DD/MM/YYYY')";
    struct Pair
    {
        const char *what;
        QStringList before; // made and committed first
        QString first, second;
    };
    const QList<Pair> pairs{
        {"a payment line, and a new value of its order's index's day",
         {},
         "INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, numero_ordem_compra, "
         "codigo_forma_pagamento, data, percentual_pagamento) VALUES (2099, 1, 1, " +
             QString(to).arg("20/03/2024") + ", 100)",
         "UPDATE korva_fin.indice_valor SET valor = 6 WHERE codigo_indice = 2 AND data = " +
             QString(to).arg("01/03/2024")},
        {"a payment line, and its order moved to another supplier",
         {},
         "INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, numero_ordem_compra, "
         "codigo_forma_pagamento, data, percentual_pagamento) VALUES (2099, 1, 1, " +
             QString(to).arg("20/03/2024") + ", 100)",
         "UPDATE korva_mat.ordem_compra SET codigo_fornecedor = 12 WHERE numero_ordem_compra = 1"},
        {"a line's material changed, and the order's other grouped line deleted",
         {"INSERT INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, "
          "numero_ordem_compra, codigo_material, quantidade, valor_unitario, valor_total, "
          "aprovado) VALUES (12, 2099, 1, 101, 1, 1, 1, 1)"},
         "UPDATE korva_mat.item_compra SET codigo_material = 102 WHERE id_item_compra = 11",
         "DELETE FROM korva_mat.item_compra WHERE id_item_compra = 12"},
        {"a grouped line added, and the order's other grouped line given a material without "
         "group",
         {},
         "INSERT INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, "
         "numero_ordem_compra, codigo_material, quantidade, valor_unitario, valor_total, "
         "aprovado) VALUES (22, 2099, 2, 100, 1, 1, 1, 1)",
         "UPDATE korva_mat.item_compra SET codigo_material = 102 WHERE id_item_compra = 21"},
        {"a material's group taken away, and a line of another grouped material deleted",
         {"INSERT INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, "
          "numero_ordem_compra, codigo_material, quantidade, valor_unitario, valor_total, "
          "aprovado) VALUES (12, 2099, 1, 101, 1, 1, 1, 1)"},
         "UPDATE korva_mat.material SET codigo_grupo = NULL WHERE codigo_material = 101",
         "DELETE FROM korva_mat.item_compra WHERE id_item_compra = 11"},
        {"a goods receipt, and its line moved to another order",
         {},
         "INSERT INTO korva_mat.item_compra_recebimento (id_item_compra_recebimento, "
         "id_item_compra, data, quantidade) VALUES (9, 11, " +
             QString(to).arg("01/05/2024") + ", 10)",
         "UPDATE korva_mat.item_compra SET numero_ordem_compra = 2 WHERE id_item_compra = 11"},
        {"an order's value changed, and a new value of its index before its issue",
         {},
         "UPDATE korva_mat.ordem_compra SET valor_total = 150 WHERE numero_ordem_compra = 1",
         "INSERT INTO korva_fin.indice_valor (codigo_indice, data, valor) VALUES (2, " +
             QString(to).arg("01/02/2024") + ", 5.2)"},
        {"two promises of one supplier moved before its earliest",
         {},
         "UPDATE korva_mat.ordem_compra SET previsao_entrega = " + QString(to).arg("01/01/2024") +
             " WHERE numero_ordem_compra = 1",
         "UPDATE korva_mat.ordem_compra SET previsao_entrega = " + QString(to).arg("01/12/2023") +
             " WHERE numero_ordem_compra = 2"},
        {"a payment form's days changed, and a new value of an index its orders are in",
         {"INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, numero_ordem_compra, "
          "codigo_forma_pagamento, percentual_pagamento) VALUES (2099, 1, 1, 100)"},
         "UPDATE korva_mat.forma_pagamento SET dias = 60 WHERE codigo_forma_pagamento = 1",
         "UPDATE korva_fin.indice_valor SET valor = 6 WHERE codigo_indice = 2 AND data = " +
             QString(to).arg("01/03/2024")},
    };
    for (const Pair &p : pairs) {
        // When true, this connection opens a transaction, writes first and holds it while the
        // other process writes. When false, the other process writes, then sleeps one second
        // holding its locks, while this connection writes in autocommit.
        for (const bool inProcessFirst : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1, %2 first")
                             .arg(QLatin1String(p.what), inProcessFirst
                                                             ? QStringLiteral("the first")
                                                             : QStringLiteral("the second"))
                             .toStdString());
            // Each pair and order gets its own fresh database and fill(), so no run sees another's
            // writes.
            test::TestDatabase db(GetParam());
            test::ErpFixture f(db.db());
            fill(f, db.db());
            for (const QString &sql : p.before)
                db.exec(sql);
            // the other session: a process of its own, as another desktop is
            QProcess other;
            // The environment comes from the test database, and the address is passed as --db.
            // This lets the korva-sql process connect to the same database as a separate session.
            other.setProcessEnvironment(test::commandEnvironment(db));
            // The other session's statements are passed as separate arguments and run inside one
            // explicit transaction, so its locks last until its COMMIT.
            QStringList statements{"BEGIN", p.second};
            if (!inProcessFirst)
                statements << "SELECT pg_sleep(1)"; // holds what it wrote while this one writes
            statements << "COMMIT";
            if (inProcessFirst) {
                db.exec("BEGIN");
                db.exec(p.first);
            }
            // The other process is started only after this connection's write when inProcessFirst
            // is true. That order guarantees the first write holds its locks before the second one
            // arrives.
            other.start(QCoreApplication::applicationDirPath() + "/korva-sql",
                        QStringList{"--db", db.commandAddress()} + statements);
            ASSERT_TRUE(other.waitForStarted());
            // until the other waits for a lock of this one's, has done, or holds its own
            QElapsedTimer clock;
            clock.start();
            // The loop polls every 20 ms for up to 5 s. It stops early once the other process
            // ends, or once the check query sees it blocked (an ungranted lock) or sleeping with
            // its write done. If the pair does not conflict, the other may simply finish.
            while (clock.elapsed() < 5000 && other.state() == QProcess::Running) {
                const QString waiting = inProcessFirst
                                            ? "SELECT count(*) FROM pg_locks WHERE NOT granted"
                                            : "SELECT count(*) FROM pg_stat_activity WHERE query "
                                              "LIKE 'SELECT pg_sleep%' AND state = 'active'";
                if (db.scalar(waiting).toInt() > 0)
                    break;
                QThread::msleep(20);
            }
            // Committing here releases this session's locks, so the other process can finish its
            // blocked write after the commit.
            if (inProcessFirst)
                db.exec("COMMIT");
            else
                EXPECT_NO_THROW(db.exec(p.first)); // waits where the other's locks say
            // The other process gets 30 s in total, which covers its one-second sleep and any wait
            // for this session's commit.
            ASSERT_TRUE(other.waitForFinished(30000));
            // A nonzero exit code fails the test, with the process's stderr shown as the reason
            // its statements did not all run.
            EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
            // The check runs through this run's own connection, after both sessions have
            // committed.
            EXPECT_EQ(differencesIn(db.db()), QString());
        }
    }
}

KORVA_DB_TEST_SUITE(KeptDataTest);

} // namespace
