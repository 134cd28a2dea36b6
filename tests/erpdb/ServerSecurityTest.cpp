// The database server decides who sees and changes what. A buyer of company 1 and a read-only
// user, made by korva-admin as an administrator makes them, send plain SQL as psql would: they
// see only their companies' rows (every child table too), cannot give themselves a company,
// change a mail server or rewrite history, and the read-only user changes nothing. A buyer
// whose rights forbid an operation on every program that writes orders loses the privilege.
// Connections can require TLS.
#include "ServerFixture.h"
#include "support/SchemaCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

using namespace korva;
using korva::test::CommandRun;
using korva::test::ErpTest;
using korva::test::runCommand;

namespace {

using ServerSecurityTest = test::ServerTest;

// Two companies are seeded, so "at least one row but fewer than the fixture's connection sees"
// means each table shows the buyer its own company's rows and hides the other's.
TEST_P(ServerSecurityTest, ABuyerSeesOnlyItsCompaniesRowsWhateverItSends)
{
    QSqlDatabase as = login(buyer, "senha do comprador", "as-buyer");
    // every table that holds a company's data, children through their order, item or parent
    const QStringList tables{"korva_mat.ordem_compra",
                             "korva_mat.item_compra",
                             "korva_mat.v_item_compra",
                             "korva_mat.item_compra_entrega_futura",
                             "korva_mat.item_compra_recebimento",
                             "korva_mat.pagamento_ordem",
                             "korva_mat.v_pagamento_ordem",
                             "korva_mat.ordem_compra_previsao_hist",
                             "korva_mat.ordem_compra_entrega_resumo",
                             "korva_mat.lembrete_envio",
                             "korva_mat.almoxarifado",
                             "korva_mat.v_almoxarifado",
                             "korva.notificacao",
                             "korva_fis.empresa",
                             "korva.usuario_empresa"};
    for (const QString &table : tables) {
        SCOPED_TRACE(table.toStdString());
        // The fixture's own connection is not filtered and counts both companies' rows.
        const qint64 all = count(database().db(), "SELECT COUNT(*) FROM " + table);
        EXPECT_GT(all, 0);
        EXPECT_GE(count(as, "SELECT COUNT(*) FROM " + table), 1);
        EXPECT_LT(count(as, "SELECT COUNT(*) FROM " + table), all) << "another company's rows";
    }
    EXPECT_EQ(count(as, "SELECT COUNT(*) FROM korva_mat.ordem_compra WHERE codigo_empresa = 2"), 0);
    // The view of allowed companies reports only company 1 for this login.
    EXPECT_EQ(count(as, "SELECT MAX(codigo_empresa) FROM korva.empresas_permitidas"), 1);
    EXPECT_EQ(count(as, "SELECT COUNT(*) FROM korva_mat.item_compra WHERE id_item_compra = 2"), 0);
    // The filter still holds inside a join: only order 1 with its single item comes back.
    EXPECT_EQ(count(as, "SELECT COUNT(*) FROM korva_mat.ordem_compra o JOIN korva_mat.item_compra "
                        "i USING (ano_ordem_compra, numero_ordem_compra)"),
              1);
    // its companies widened by the administrator, it sees company 2 as well
    admin({"companies", buyer, "1,2"});
    // The same open connection sees both items right after the command runs. The restriction is
    // therefore read at query time, not at login.
    EXPECT_EQ(count(as, "SELECT COUNT(*) FROM korva_mat.item_compra"), 2);
}

// Every statement is tried first as the read-only user, where it must fail, and then as the buyer,
// where buyerMay decides success or refusal. The buyer's successful changes persist and are
// checked after the loop.
TEST_P(ServerSecurityTest, WhatABuyerAndAReadOnlyUserMayNotDoIsRefusedByTheServer)
{
    QSqlDatabase as = login(buyer, "senha do comprador", "as-buyer");
    QSqlDatabase ro = login(reader, "senha do leitor", "as-reader");
    struct Case
    {
        const char *what;
        const char *sql;
        bool buyerMay; // the statement runs for the buyer (and changes a row)
    };
    const Case cases[] = {
        {"give itself a company", "INSERT INTO korva.usuario_empresa VALUES ('%1', 2)", false},
        {"change its rights", "UPDATE korva.usuario_programa SET no_update = 0", false},
        {"add a user", "INSERT INTO korva.usuario (username, nome) VALUES ('X', 'X')", false},
        {"change a company's mail server",
         "UPDATE korva_fis.empresa SET smtp = 'mail.evil' WHERE codigo_empresa = 1", false},
        {"change the settings", "UPDATE korva.config_korva SET compra_grade = 1", false},
        {"rewrite the promise history",
         "UPDATE korva_mat.ordem_compra_previsao_hist SET usuario = 'X'", false},
        {"delete the promise history", "DELETE FROM korva_mat.ordem_compra_previsao_hist", false},
        {"forge the promise history",
         "INSERT INTO korva_mat.ordem_compra_previsao_hist (id_previsao_hist, ano_ordem_compra, "
         "numero_ordem_compra, usuario, data_alteracao) VALUES (99, 2026, 1, 'X', '2026-01-01')",
         false},
        {"rewrite the delivery summary", "DELETE FROM korva_mat.ordem_compra_entrega_resumo",
         false},
        {"rewrite the reminders' history", "UPDATE korva_mat.lembrete_envio SET situacao = 'F'",
         false},
        {"move its order to another company",
         "UPDATE korva_mat.ordem_compra SET codigo_empresa = 2 WHERE numero_ordem_compra = 1",
         false},
        {"add a line to another company's order",
         "INSERT INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, "
         "numero_ordem_compra, codigo_material, quantidade) VALUES (50, 2026, 2, 1000, 1)",
         false},
        {"change a planned delivery of its own",
         "UPDATE korva_mat.item_compra_entrega_futura SET quantidade = 6 WHERE "
         "id_item_compra_entrega_futura = 1",
         true},
        {"move its order's promised date",
         "UPDATE korva_mat.ordem_compra SET previsao_entrega = '2026-04-01' WHERE "
         "numero_ordem_compra = 1",
         true},
        {"add a line to its order",
         "INSERT INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, "
         "numero_ordem_compra, codigo_material, quantidade) VALUES (51, 2026, 1, 1000, 1)",
         true},
        {"keep its company's mail password",
         "UPDATE korva_fis.empresa SET senha_autenticacao = 'k2:x' WHERE codigo_empresa = 1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The usernames in the company table are stored in upper case, so a buyer named
        // t_comprador_4321 is written as 'T_COMPRADOR_4321'.
        const QString sql = QString::fromUtf8(c.sql).replace("%1", buyer.toUpper());
        // The read-only user must be refused even on the statements the buyer is allowed to run.
        EXPECT_FALSE(refusal(ro, sql).isEmpty()) << "the read-only user changes nothing";
        // Starting at -1 shows a refused statement in the message, because refusal writes rows
        // only on success.
        int rows = -1;
        const QString refused = refusal(as, sql, &rows);
        if (c.buyerMay) {
            EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
            EXPECT_EQ(rows, 1);
        } else {
            EXPECT_FALSE(refused.isEmpty()) << "changed " << rows << " row(s)";
        }
    }
    // another company's order: not even seen, so nothing changes
    int rows = -1;
    // A row of a company the buyer cannot see is filtered out rather than refused: the UPDATE runs
    // without error and changes 0 rows.
    EXPECT_TRUE(refusal(as,
                        "UPDATE korva_mat.ordem_compra SET observacao_followup = 'x' WHERE "
                        "codigo_empresa = 2",
                        &rows)
                    .isEmpty());
    EXPECT_EQ(rows, 0);
    // what the buyer did went through the triggers: the line took its order's company, the moved
    // promise was recorded with the buyer's name
    EXPECT_EQ(fixture
                  ->scalar("SELECT codigo_empresa_ordem FROM korva_mat.item_compra WHERE "
                           "id_item_compra = 51")
                  .toInt(),
              1);
    // The buyer's change of the promised date to 2026-04-01 left a history row carrying the
    // buyer's upper-case name.
    EXPECT_EQ(fixture
                  ->scalar("SELECT usuario FROM korva_mat.ordem_compra_previsao_hist WHERE "
                           "previsao_nova = '2026-04-01'")
                  .toString(),
              buyer.toUpper());
}

// Program 1506 is already inserted by SetUp, so it is skipped to avoid inserting it twice.
TEST_P(ServerSecurityTest, RightsThatForbidAnOperationOnEveryOrderProgramTakeItsPrivilegeAway)
{
    for (const int program : erpdb::orderWritingPrograms())
        if (program != 1506)
            fixture->insert("korva.programa", {{"programa", program}, {"descricao", "x"}});
    QSqlDatabase as = login(buyer, "senha do comprador", "as-buyer");
    const QString update = "UPDATE korva_mat.ordem_compra SET observacao_followup = 'x' WHERE "
                           "numero_ordem_compra = 1";
    // This positional insert depends on the table's column order. It adds a planned delivery with
    // id 7 for item 1.
    const QString insert =
        "INSERT INTO korva_mat.item_compra_entrega_futura VALUES (7, 1, 1, NULL)";
    // no change on three of the four programs: the window's rule, not the server's
    const QList<int> programs = erpdb::orderWritingPrograms();
    // Forbidding updates on every program but the last must still leave the server privilege in
    // place.
    for (int i = 0; i < programs.size() - 1; ++i)
        admin({"rights", buyer, QString::number(programs[i]), "--no-update"});
    // An empty text means the statement ran.
    EXPECT_EQ(refusal(as, update), QString());
    // and on the last one: the server refuses, inserting still goes
    admin({"rights", buyer, QString::number(programs.last()), "--no-update"});
    // With every order-writing program forbidden, the server itself rejects the update with its
    // privilege error.
    EXPECT_TRUE(refusal(as, update).contains("permission denied"))
        << refusal(as, update).toStdString();
    // Only the update privilege is lost, so an insert by the same login still runs.
    EXPECT_EQ(refusal(as, insert), QString());
    // given back on one program: the privilege comes back
    admin({"rights", buyer, QString::number(programs.first())});
    // Allowing updates on a single program, here the first, is enough to restore the privilege.
    EXPECT_EQ(refusal(as, update), QString());
}

// Every bad call must exit with status 2 and write exactly one error line containing the expected
// fragment. The password line is supplied for the add-user cases.
TEST_P(ServerSecurityTest, TheAdministratorsCommandRefusesBadInputAndExistingUsers)
{
    struct Case
    {
        QStringList arguments;
        int status;
        const char *told;
    };
    const Case cases[] = {
        {{"add-user", buyer, "--companies", "1"}, 2, "já existe"},
        {{"add-user", "novo", "--companies", "9"}, 2, "A empresa 9 não existe"},
        {{"add-user", "novo", "--companies", "um"}, 2, "whole numbers"},
        {{"add-user", "korva_user", "--companies", "1"}, 2, "reservado"},
        {{"add-user", "a b", "--companies", "1"}, 2, "inválido"},
        {{"companies", "ninguem", "1"}, 2, "não existe"},
        {{"rights", buyer, "9999"}, 2, "O programa 9999 não existe"},
        {{"frobnicate"}, 2, "unknown command"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandRun run = runCommand(
            "korva-admin", c.arguments + QStringList{"--db", database().commandAddress()},
            test::commandEnvironment(database()), "senha\n");
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.told))) << run.err.toStdString();
        // Exactly one newline means the error is a single line, with nothing else printed on
        // standard error.
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    }
    // setup again changes nothing and keeps every user
    const QStringList before = test::schemaCatalog(database().db());
    // Running setup again must leave the schema catalog identical, including the users created by
    // SetUp.
    const CommandRun setup =
        runCommand("korva-admin", {"setup", "--db", database().commandAddress()},
                   test::commandEnvironment(database()));
    EXPECT_EQ(setup.exitCode, 0) << setup.err.toStdString();
    EXPECT_EQ(test::schemaCatalog(database().db()), before);
}

// TLS: a server with a certificate made for the test is reached with verify-full; the test
// server itself takes no TLS, and sslmode=require is refused there with libpq's reason
TEST_P(ServerSecurityTest, AConnectionCanRequireTlsAndBeRefusedWithoutIt)
{
    QProcess start;
    start.start("bash", {QStringLiteral(KORVA_SOURCE_DIR "/scripts/pg"), "start", "--tls"});
    // The script gets up to 120 seconds to start the TLS server and print its settings.
    ASSERT_TRUE(start.waitForFinished(120000));
    QString dir, url, ca;
    // The script prints KEY=value lines. The offsets 13 and 12 are the lengths of "KORVA_PG_DIR="
    // / "KORVA_PG_URL=" and "KORVA_PG_CA=".
    for (const QString &line : QString::fromUtf8(start.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("KORVA_PG_DIR="))
            dir = line.mid(13);
        if (line.startsWith("KORVA_PG_URL="))
            url = line.mid(13);
        if (line.startsWith("KORVA_PG_CA="))
            ca = line.mid(12);
    }
    // An empty certificate path means the script did not start the server, so its error output is
    // shown.
    ASSERT_FALSE(ca.isEmpty()) << start.readAllStandardError().toStdString();
    {
        QUrl address(url);
        // verify-full checks the host name against the certificate, so the URL's host is replaced
        // with localhost and the script's CA file is named as the root.
        address.setHost("localhost");
        address.setQuery(QStringLiteral("sslmode=verify-full&sslrootcert=") + ca);
        QSqlDatabase tls = engines::open(engines::parseTarget(address.toString()), "tls");
        QSqlQuery q(tls);
        // pg_stat_ssl for the connection's own backend reports whether that session is encrypted.
        ASSERT_TRUE(q.exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()"));
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.value(0).toBool());
    }
    // The connection is closed outside the block, once tls and q no longer exist, and then the TLS
    // server is stopped through its directory.
    engines::close("tls");
    QProcess::execute("bash", {QStringLiteral(KORVA_SOURCE_DIR "/scripts/pg"), "stop", dir});

    QUrl plain(database().spec());
    // connect_timeout bounds the wait for a refusal from the test server, which takes no TLS.
    plain.setQuery("sslmode=require&connect_timeout=10");
    try {
        engines::open(engines::parseTarget(plain.toString()), "plain");
        ADD_FAILURE() << "a server without TLS was taken";
    } catch (const db::Error &e) {
        // The thrown message must name SSL, so the reason is passed on rather than a generic
        // failure.
        EXPECT_TRUE(e.message().contains("SSL")) << e.message().toStdString();
    }
    // a setting libpq does not know is refused before any connection
    plain.setQuery("sslmode=require;host=x");
    EXPECT_THROW(engines::parseTarget(plain.toString()), db::Error);
    plain.setQuery("options=-c%20x");
    EXPECT_THROW(engines::parseTarget(plain.toString()), db::Error);
}

KORVA_DB_TEST_SUITE(ServerSecurityTest);

// korva-admin's users on either engine: rows on SQLite (it has no logins), rows and a login on
// PostgreSQL; what only a server has is refused on SQLite with the reason
class UserRowsTest : public ErpTest
{
protected:
    // Every command gets the same password line. Unlike the fixture's admin, no exit code is
    // checked here.
    CommandRun admin(const QStringList &arguments)
    {
        return runCommand("korva-admin",
                          arguments + QStringList{"--db", database().commandAddress()},
                          test::commandEnvironment(database()), "uma senha\n");
    }
    // Returns the user's company codes as sorted strings, looked up by the upper-case username.
    QStringList companiesOf(const QString &name)
    {
        QStringList out;
        QSqlQuery q(database().db());
        q.exec(QStringLiteral("SELECT codigo_empresa FROM korva.usuario_empresa WHERE username = "
                              "'%1' ORDER BY 1")
                   .arg(name.toUpper()));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

TEST_P(UserRowsTest, AddUserCompaniesAndRemoveUserWriteTheUsersRows)
{
    fixture->company(1);
    fixture->company(2);
    // The process id keeps the name distinct, as in the fixture.
    const QString name = QStringLiteral("t_linhas_%1").arg(QCoreApplication::applicationPid());
    CommandRun run = admin({"add-user", name, "--companies", "1", "--name", "Ana Lima"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(fixture
                  ->scalar(QStringLiteral("SELECT nome FROM korva.usuario WHERE username = '%1'")
                               .arg(name.toUpper()))
                  .toString(),
              "Ana Lima");
    EXPECT_EQ(companiesOf(name), QStringList{"1"});
    EXPECT_EQ(admin({"companies", name, "1,2"}).exitCode, 0);
    EXPECT_EQ(companiesOf(name), (QStringList{"1", "2"}));
    // The login role is looked up by the name as given, while the user rows use its upper-case
    // form.
    if (isPostgres()) {
        EXPECT_EQ(fixture
                      ->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = "
                                              "'%1' AND rolcanlogin")
                                   .arg(name))
                      .toInt(),
                  1);
    }
    // Removing the user must clear its companies, its user row and, on PostgreSQL, its login role.
    EXPECT_EQ(admin({"remove-user", name}).exitCode, 0);
    EXPECT_EQ(companiesOf(name), QStringList());
    EXPECT_EQ(fixture
                  ->scalar(QStringLiteral("SELECT COUNT(*) FROM korva.usuario WHERE username "
                                          "= '%1'")
                               .arg(name.toUpper()))
                  .toInt(),
              0);
    if (isPostgres()) {
        EXPECT_EQ(fixture
                      ->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_roles WHERE rolname = "
                                              "'%1'")
                                   .arg(name))
                      .toInt(),
                  0);
    }
    // On SQLite, setup and --read-only must both exit with 2 and a single error line that names
    // SQLite.
    if (!isPostgres()) {
        for (const QStringList &serverOnly :
             {QStringList{"setup"},
              QStringList{"add-user", "leitor", "--companies", "1", "--read-only"}}) {
            run = admin(serverOnly);
            EXPECT_EQ(run.exitCode, 2) << serverOnly.join(' ').toStdString();
            EXPECT_TRUE(run.err.contains("SQLite")) << run.err.toStdString();
            EXPECT_EQ(run.err.count(u'\n'), 1);
        }
    }
}

KORVA_DB_TEST_SUITE(UserRowsTest);

} // namespace
