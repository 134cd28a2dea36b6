/*
 * Sets up a PostgreSQL-only fixture with two companies' purchasing data, plus a buyer and a
 * read-only user of company 1 created through the admin command, so tests can log in as them and
 * compare what they see with the fixture's own connection. SetUp runs the base setup, skips on
 * SQLite, seeds shared reference rows once and per-company rows in a loop, then adds both users.
 * TearDown closes the named login connections before removing the users, then runs the base
 * teardown. The helpers run the command, open a login and run one statement on that login,
 * reporting either an error text or a count.
 */
#pragma once

// Two companies with an order each and every kind of child row, a buyer of company 1 and a
// read-only user of company 1 made by korva-admin as an administrator makes them (PostgreSQL
// only: a SQLite file has no users), and their logins as psql would have them.
#include "ErpTest.h"
#include "support/Commands.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace korva::test {

class ServerTest : public ErpTest
{
protected:
    void SetUp() override
    {
        ErpTest::SetUp();
        // GTEST_SKIP still lets TearDown run, which is why TearDown repeats the isPostgres check
        // before touching users.
        if (!isPostgres())
            GTEST_SKIP() << "a SQLite file has no users: whoever opens it may do everything";
        // Suffixing the process id gives each test process its own role names, e.g. pid 4321
        // yields t_comprador_4321 and t_leitor_4321.
        const int pid = int(QCoreApplication::applicationPid());
        buyer = QStringLiteral("t_comprador_%1").arg(pid);
        reader = QStringLiteral("t_leitor_%1").arg(pid);
        // two companies, each with an order and every kind of child row
        for (int company : {1, 2}) {
            // Each company also gets a warehouse whose code equals the company's code.
            fixture->company(company);
            fixture->insert("korva_mat.almoxarifado", {{"codigo_almoxarifado", company},
                                                       {"codigo_empresa", company},
                                                       {"descricao", "Central"}});
        }
        // These reference rows are shared by both orders: material 1000, supplier 10 and payment
        // form 1. Program 1506 is the one the rights test later skips inserting again.
        fixture->index(1, "REAL", true);
        fixture->family(1);
        fixture->group(1, 1);
        fixture->material(1000, "Botão");
        fixture->supplier(10, "Tecelagem Souza");
        fixture->insert("korva_mat.forma_pagamento",
                        {{"codigo_forma_pagamento", 1}, {"descricao", "30 dias"}});
        fixture->insert("korva.programa", {{"programa", 1506}, {"descricao", "Alteração"}});
        for (int company : {1, 2}) {
            // Child row ids equal the company number, so id 1 belongs to company 1 and id 2 to
            // company 2. The tests rely on this when they look up item 2 or use free ids 50 and
            // 51.
            const int id = company;
            // The order's number equals its company's number, which the payment rows, reminder
            // rows and the UPDATE below all use to find it.
            fixture->order(2026, company, company, 10,
                           {{"previsao_entrega", QDate(2026, 3, 2)}, {"enviada", 1}});
            fixture->item(id, 2026, company, 1000, 10, 0, 2.0);
            fixture->insert(
                "korva_mat.item_compra_entrega_futura",
                {{"id_item_compra_entrega_futura", id}, {"id_item_compra", id}, {"quantidade", 5}});
            fixture->insert("korva_mat.item_compra_recebimento",
                            {{"id_item_compra_recebimento", id},
                             {"id_item_compra", id},
                             {"data", QDate(2026, 3, 1)},
                             {"quantidade", 1}});
            fixture->insert("korva_mat.pagamento_ordem", {{"ano_ordem_compra", 2026},
                                                          {"numero_ordem_compra", company},
                                                          {"codigo_forma_pagamento", 1},
                                                          {"percentual_pagamento", 100}});
            fixture->insert("korva_mat.lembrete_envio", {{"id_lembrete_envio", id},
                                                         {"ano_ordem_compra", 2026},
                                                         {"numero_ordem_compra", company},
                                                         {"nivel", 1},
                                                         {"codigo_empresa", company},
                                                         {"codigo_fornecedor", 10},
                                                         {"data_referencia", QDate(2026, 3, 2)},
                                                         {"previsao_referencia", QDate(2026, 3, 2)},
                                                         {"data_envio", QDate(2026, 3, 5)},
                                                         {"canal", "E"},
                                                         {"situacao", "E"}});
            fixture->insert("korva.notificacao", {{"id_notificacao", id},
                                                  {"id_processo_notificacao", 2},
                                                  {"data_criacao", QDate(2026, 3, 5)},
                                                  {"usuario_criacao", "X"},
                                                  {"tipo", "E"},
                                                  {"remetente", "a@b.c"},
                                                  {"destinatario", "d@e.f"},
                                                  {"assunto", "Pendências"},
                                                  {"mensagem", "..."},
                                                  {"codigo_empresa", company}});
            // a promise moved by the owner: the history has a row of each company
            database().exec(QStringLiteral("UPDATE korva_mat.ordem_compra SET previsao_entrega = "
                                           "'2026-03-09' WHERE numero_ordem_compra = %1")
                                .arg(company));
        }
        // The password goes to the command on standard input. ASSERT stops SetUp here, so no test
        // logs in as a user that was never created.
        ASSERT_EQ(admin({"add-user", buyer, "--companies", "1"}, "senha do comprador").exitCode, 0);
        ASSERT_EQ(admin({"add-user", reader, "--companies", "1", "--read-only"}, "senha do leitor")
                      .exitCode,
                  0);
    }
    void TearDown() override
    {
        // These names must match the connection names the tests pass to login. The connections are
        // closed first, so no session of the test is still open as those users when they are
        // removed.
        if (isPostgres()) {
            for (const QString &name : {QStringLiteral("as-buyer"), QStringLiteral("as-reader")})
                if (QSqlDatabase::contains(name))
                    engines::close(name);
            for (const QString &name : {buyer, reader})
                admin({"remove-user", name});
        }
        ErpTest::TearDown();
    }
    // The password plus a newline is written to standard input, so the default empty password
    // sends only "\n". Any failure other than from remove-user is reported but does not stop the
    // test.
    CommandRun admin(const QStringList &arguments, const QByteArray &password = {})
    {
        const CommandRun run =
            runCommand("korva-admin", arguments + QStringList{"--db", database().commandAddress()},
                       test::commandEnvironment(database()), password + '\n');
        EXPECT_TRUE(run.exitCode == 0 || arguments.first() == "remove-user")
            << arguments.join(' ').toStdString() << ": " << run.err.toStdString();
        return run;
    }
    // Opens the test database's own target under another user, registered under the given
    // connection name. That name is what TearDown later closes.
    QSqlDatabase login(const QString &name, const QString &password, const QString &connection)
    {
        engines::Target target = engines::parseTarget(database().spec());
        target.user = name;
        target.password = password;
        return engines::open(target, connection);
    }
    // the error a statement raises as that login (empty when it runs), and the rows it changed
    static QString refusal(QSqlDatabase &db, const QString &sql, int *rows = nullptr)
    {
        QSqlQuery q(db);
        // databaseText is the server's own message rather than Qt's wrapper. rows is written only
        // on success, so a refused statement leaves the caller's value as it was.
        if (!q.exec(sql))
            return q.lastError().databaseText();
        if (rows)
            *rows = q.numRowsAffected();
        return QString();
    }
    qint64 count(QSqlDatabase &db, const QString &sql)
    {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << q.lastError().text().toStdString();
        // Returns the first column of the first row as a number, so MAX works as well as COUNT.
        // With no row it returns -1.
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    QString buyer, reader;
};

} // namespace korva::test
