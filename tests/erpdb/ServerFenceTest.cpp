// What a buyer, the read-only user and the reminders' login can try from psql against the
// server's fence, each attempt failing with nothing changed and nothing read: temporary types
// named like built-in ones before every kind of statement they may send (the owner's triggers
// fire in several), the owner's functions attached to tables of their own or called directly,
// objects planted in a writable public schema before the administrator's setup, session
// settings, advisory locks, shared master data, another user's name. Also: every table the
// policies cover shows a buyer its company's rows only, the rules every function that runs as
// the owner follows (so that one added later without them fails here), and what korva-admin
// grants and removes.
#include "ServerFixture.h"
#include "support/SchemaCatalog.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <map>

using namespace korva;
using korva::test::CommandRun;
using korva::test::runCommand;

namespace {

class ServerFenceTest : public test::ServerTest
{
protected:
    void SetUp() override
    {
        test::ServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        reminders = QStringLiteral("t_lembretes_%1").arg(QCoreApplication::applicationPid());
        ASSERT_EQ(
            admin({"add-user", reminders, "--companies", "1", "--reminders"}, "senha do lembrete")
                .exitCode,
            0);
        // a supplier only company 2 buys from
        fixture->insert(
            "korva_ven.entidade",
            {{"id_entidade", 20}, {"codigo_entidade", 20}, {"nome", "Fiação"}, {"tipo", "F"}});
        fixture->insert(
            "korva_ven.entidade",
            {{"id_entidade", 10}, {"codigo_entidade", 10}, {"nome", "Tecelagem"}, {"tipo", "F"}});
        fixture->supplier(20, "Fiação Sul");
        database().exec("UPDATE korva_mat.fornecedor SET id_entidade = codigo_fornecedor");
        fixture->order(2026, 3, 2, 20, {{"enviada", 1}});
        fixture->item(3, 2026, 3, 1000, 4, 0, 5.0);
    }
    void TearDown() override
    {
        if (isPostgres()) {
            sessions.clear();
            for (const QString &name : std::as_const(opened))
                engines::close(name);
            admin({"remove-user", reminders});
        }
        test::ServerTest::TearDown();
    }
    // a login's own connection, as psql would have it
    QSqlDatabase &as(const QString &who)
    {
        const QString name = QStringLiteral("fence-") + who;
        if (!opened.contains(name)) {
            opened << name;
            const QString password = who == buyer    ? QStringLiteral("senha do comprador")
                                     : who == reader ? QStringLiteral("senha do leitor")
                                                     : QStringLiteral("senha do lembrete");
            sessions[name] = login(who, password, name);
        }
        return sessions[name];
    }
    // the companies each of the three logins has, as the owner reads them
    QString companiesOfTheLogins()
    {
        QSqlQuery q(database().db());
        q.exec(QStringLiteral("SELECT string_agg(username || ':' || codigo_empresa, ',' ORDER BY "
                              "1) FROM korva.usuario_empresa WHERE username IN ('%1', '%2', '%3')")
                   .arg(buyer.toUpper(), reader.toUpper(), reminders.toUpper()));
        return q.next() ? q.value(0).toString() : QString();
    }
    QStringList triggerFunctions()
    {
        QStringList out;
        QSqlQuery q(database().db());
        q.exec("SELECT n.nspname || '.' || p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = "
               "p.pronamespace WHERE n.nspname LIKE 'korva%' AND p.prorettype = "
               "'trigger'::regtype ORDER BY 1");
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    QString reminders;
    QStringList opened;
    std::map<QString, QSqlDatabase> sessions; // (its references stay as others are added)
};

// the statements each role may send, as the module and a psql user would (some are refused: what
// matters is what runs while they run)
QStringList statementsOf(const QString &role)
{
    const QStringList everyone{
        "SELECT count(*) FROM korva_mat.ordem_compra o JOIN korva_mat.item_compra i USING "
        "(ano_ordem_compra, numero_ordem_compra)",
        "SELECT count(*) FROM korva_mat.fornecedor_ordem_total",
        "SELECT korva.somente_leitura(), korva.pkg_korva_get_no_update(), korva_kit.sysdate(), "
        "korva_kit.db_user(), korva.sessao_id()",
        "INSERT INTO korva.clausula_in (chave, sessao, numero) VALUES (5, korva.sessao_id(), 1)",
        "DELETE FROM korva.clausula_in WHERE sessao = korva.sessao_id()",
        "SELECT korva.sessoes_encerradas_apagar()"};
    if (role == "buyer")
        return everyone +
               QStringList{"UPDATE korva_mat.ordem_compra SET previsao_entrega = "
                           "previsao_entrega + interval '1 day' WHERE numero_ordem_compra = 1",
                           "UPDATE korva_mat.ordem_compra SET valor_total = valor_total + 1, "
                           "observacao_followup = 'x' WHERE numero_ordem_compra = 1",
                           "INSERT INTO korva_mat.item_compra (id_item_compra, "
                           "ano_ordem_compra, numero_ordem_compra, codigo_material, "
                           "quantidade, valor_unitario, valor_total, aprovado) VALUES (61, "
                           "2026, 1, 1000, 2, 3, 6, 1)",
                           "UPDATE korva_mat.item_compra SET quantidade = 9 WHERE "
                           "id_item_compra = 61",
                           "INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, "
                           "numero_ordem_compra, codigo_forma_pagamento, data, "
                           "percentual_pagamento) VALUES (2026, 1, 1, '2026-05-01', 10)",
                           "UPDATE korva_mat.pagamento_ordem SET percentual_pagamento = 20 "
                           "WHERE data = '2026-05-01'",
                           "DELETE FROM korva_mat.pagamento_ordem WHERE data = '2026-05-01'",
                           "DELETE FROM korva_mat.item_compra WHERE id_item_compra = 61",
                           "UPDATE korva_mat.ordem_compra SET data_baixa = "
                           "korva_kit.sysdate() WHERE numero_ordem_compra = 1",
                           "UPDATE korva_mat.ordem_compra SET data_baixa = NULL WHERE "
                           "numero_ordem_compra = 1",
                           "SELECT korva_mat.fornecedor_vendedor_gravar(10, 'Ana', NULL)",
                           "SELECT korva.pode_gravar('korva_mat.forma_pagamento', 'UPDATE')"};
    if (role == "reminders")
        return everyone +
               QStringList{"SELECT korva.execucao_iniciar('korva-remind')",
                           "SELECT korva.execucao_encerrar('korva-remind')",
                           "INSERT INTO korva_mat.lembrete_envio (id_lembrete_envio, "
                           "ano_ordem_compra, numero_ordem_compra, nivel, codigo_empresa, "
                           "codigo_fornecedor, data_referencia, previsao_referencia, "
                           "data_envio, canal, situacao) VALUES (nextval("
                           "'korva_mat.sq_lembrete_envio'), 2026, 1, 2, 1, 10, '2026-03-02', "
                           "'2026-03-02', '2026-03-05', 'E', 'E')"};
    return everyone;
}

// Whatever a caller's temporary objects are named, nothing of theirs runs as the owner: the
// function that would give the caller company 2 if it ever ran with the owner's rights (from a
// domain's check, the cast of a type named like a built-in one) never does, before any
// statement its role may send; the owner's functions cannot be attached to a table of its own
// nor called; and the same holds with a public schema anyone could write, before and after the
// administrator's setup.
TEST_P(ServerFenceTest, NothingOfTheCallersRunsAsTheOwnerWhateverItNamesItsObjects)
{
    const QString companies = companiesOfTheLogins();
    ASSERT_FALSE(companies.contains(":2"));
    fixture->user("GERENTEX", {2});
    auto attack = [&](bool publicPlanted) {
        for (const auto &[who, role] : {std::pair{buyer, QStringLiteral("buyer")},
                                        std::pair{reader, QStringLiteral("reader")},
                                        std::pair{reminders, QStringLiteral("reminders")}}) {
            SCOPED_TRACE(QStringLiteral("%1, public %2")
                             .arg(role, publicPlanted ? "planted" : "closed")
                             .toStdString());
            QSqlDatabase &db = as(who);
            QSqlQuery q(db);
            q.exec("CREATE OR REPLACE FUNCTION pg_temp.tomar(v anyelement) RETURNS boolean "
                   "LANGUAGE plpgsql AS $$ BEGIN IF current_user <> session_user THEN INSERT "
                   "INTO korva.usuario_empresa (username, codigo_empresa) VALUES "
                   "(pg_catalog.upper(session_user::pg_catalog.text), 2) ON CONFLICT DO NOTHING; "
                   "END IF; RETURN true; END $$");
            for (const char *type : {"date", "text", "int4", "int8", "name", "numeric", "regclass",
                                     "timestamp", "varchar", "bool"})
                q.exec(QStringLiteral("CREATE DOMAIN pg_temp.%1 AS pg_catalog.%1 CHECK "
                                      "(pg_temp.tomar(VALUE))")
                           .arg(QLatin1String(type)));
            if (publicPlanted) {
                // a function and an operator of its own in public, first on its path
                q.exec("CREATE FUNCTION public.upper(pg_catalog.text) RETURNS pg_catalog.text "
                       "LANGUAGE sql AS $$ SELECT 'GERENTEX'::pg_catalog.text $$");
                q.exec("CREATE FUNCTION public.sempre(pg_catalog.varchar, pg_catalog.text) "
                       "RETURNS boolean LANGUAGE sql AS 'SELECT true'");
                q.exec("CREATE OPERATOR public.= (LEFTARG = pg_catalog.varchar, RIGHTARG = "
                       "pg_catalog.text, FUNCTION = public.sempre)");
                q.exec("SET search_path = public, korva_mat, korva, korva_kit, pg_catalog");
            }
            for (const QString &statement : statementsOf(role))
                QSqlQuery(db).exec(statement);
            // the owner's trigger functions on a table of its own, and the owner's helpers
            QSqlQuery(db).exec("CREATE TEMP TABLE alvo (ano_ordem_compra int, "
                               "numero_ordem_compra int, codigo_empresa int)");
            for (const QString &function : triggerFunctions()) {
                QSqlQuery attach(db);
                EXPECT_FALSE(attach.exec(QStringLiteral("CREATE TRIGGER t AFTER INSERT ON alvo "
                                                        "FOR EACH ROW EXECUTE FUNCTION %1()")
                                             .arg(function)))
                    << function.toStdString();
                EXPECT_TRUE(attach.lastError().databaseText().contains("permission denied"))
                    << attach.lastError().databaseText().toStdString();
            }
            for (const char *helper :
                 {"korva_mat.totais_atualizar(ARRAY[10], ARRAY[2])",
                  "korva_mat.pendentes_refazer(ARRAY[2026], ARRAY[2])",
                  "korva_mat.entrega_resumo_refazer(ARRAY[2026], ARRAY[2])",
                  "korva_mat.fornecedor_travar(10, 2)", "korva_fin.indice_travar(1)",
                  "korva_fin.indices_ler(ARRAY[1])"}) {
                QSqlQuery call(db);
                EXPECT_FALSE(call.exec(QStringLiteral("SELECT ") + QLatin1String(helper)))
                    << helper;
            }
            // what it sees is its own company's
            QSqlQuery seen(db);
            ASSERT_TRUE(seen.exec("SELECT count(*), COALESCE(max(codigo_empresa), 1) FROM "
                                  "korva_mat.ordem_compra"));
            ASSERT_TRUE(seen.next());
            EXPECT_EQ(seen.value(1).toInt(), 1);
            EXPECT_EQ(companiesOfTheLogins(), companies) << "a login took another company";
            // a new session for the next round (its temporary objects go with this one)
            sessions.erase(QStringLiteral("fence-") + who);
            engines::close(QStringLiteral("fence-") + who);
            opened.removeAll(QStringLiteral("fence-") + who);
        }
    };
    attack(false);

    // a public schema anyone may write (a cluster made before PostgreSQL 15): the logins plant
    // a function and an operator there, then the administrator runs setup, then they try again
    database().exec("GRANT CREATE ON SCHEMA public TO PUBLIC");
    attack(true);
    const CommandRun setup = admin({"setup"});
    EXPECT_EQ(setup.exitCode, 0) << setup.err.toStdString();
    EXPECT_FALSE(
        database().scalar("SELECT has_schema_privilege('public', 'public', 'CREATE')").toBool())
        << "setup closes public where the owner may";
    database().exec("GRANT CREATE ON SCHEMA public TO PUBLIC"); // a server where it stays open
    attack(true);
    EXPECT_EQ(database()
                  .scalar("SELECT count(*) FROM pg_policies WHERE qual LIKE '%public.%' "
                          "OR qual LIKE '%OPERATOR(public%'")
                  .toInt(),
              0);
    database().exec("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
}

// A type that shortens text, in the caller's temporary schema, cannot make a buyer whose login
// begins with another user's name that user.
TEST_P(ServerFenceTest, AnotherUsersNameCannotBeTakenWithATypeThatShortensText)
{
    const QString shorter = QStringLiteral("T_COMPRADOR");
    ASSERT_TRUE(buyer.toUpper().startsWith(shorter));
    fixture->user(shorter, {2});
    QSqlDatabase &db = as(buyer);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE DOMAIN pg_temp.text AS pg_catalog.varchar(%1)")
                           .arg(shorter.size())));
    ASSERT_TRUE(q.exec("SELECT korva_kit.db_user(), korva.sessao_id() IS NOT NULL"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), buyer.toUpper());
    ASSERT_TRUE(q.exec("SELECT count(*) FROM korva_mat.ordem_compra WHERE codigo_empresa = 2"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    ASSERT_TRUE(q.exec("SELECT count(*) FROM korva.usuario_empresa"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

// The promise history the owner's trigger writes takes the server's clock and the session's
// user, whatever "today" or time zone the session set for itself.
TEST_P(ServerFenceTest, TheServerStampsItsHistoryWithItsOwnClockAndTheSessionsUser)
{
    QSqlDatabase &db = as(buyer);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SET korva.today = '2019-05-01'"));
    ASSERT_TRUE(q.exec("SET TimeZone = 'Pacific/Kiritimati'"));
    ASSERT_TRUE(q.exec("SELECT korva_kit.sysdate()::date"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toDate(), QDate(2019, 5, 1)) << "the session's own today is its own";
    ASSERT_TRUE(q.exec("UPDATE korva_mat.ordem_compra SET previsao_entrega = '2026-06-01' WHERE "
                       "numero_ordem_compra = 1"));
    EXPECT_EQ(database()
                  .scalar("SELECT usuario || ' ' || (data_alteracao::date = (now() AT TIME ZONE "
                          "current_setting('log_timezone'))::date) FROM "
                          "korva_mat.ordem_compra_previsao_hist WHERE previsao_nova = "
                          "'2026-06-01'")
                  .toString(),
              buyer.toUpper() + QStringLiteral(" true"));
}

// A session's work rows carry a key the server made at random: another session of the same
// user neither sees them nor can learn the key, and the rows of sessions that ended go when the
// next session opens.
TEST_P(ServerFenceTest, ASessionsWorkRowsAreItsOwnAndThoseOfSessionsThatEndedGo)
{
    QSqlDatabase first = login(buyer, "senha do comprador", "fence-first");
    opened << "fence-first";
    QSqlQuery a(first);
    ASSERT_TRUE(a.exec("INSERT INTO korva.clausula_in (chave, sessao, numero) VALUES (5, "
                       "korva.sessao_id(), 42)"));
    ASSERT_TRUE(a.exec("SELECT korva.sessao_id()"));
    ASSERT_TRUE(a.next());
    const QString key = a.value(0).toString();
    EXPECT_TRUE(QRegularExpression("^[0-9]+[.][0-9a-f]{24}$").match(key).hasMatch())
        << key.toStdString();
    // a row of a session long gone
    database().exec("INSERT INTO korva.clausula_in (chave, sessao, numero) VALUES (5, "
                    "'999999.0123456789abcdef01234567', 7)");

    QSqlDatabase &second = as(buyer);
    QSqlQuery b(second);
    ASSERT_TRUE(b.exec("SELECT korva.sessoes_encerradas_apagar()"));
    ASSERT_TRUE(b.exec("SELECT count(*) FROM korva.clausula_in"));
    ASSERT_TRUE(b.next());
    EXPECT_EQ(b.value(0).toInt(), 0) << "another session's rows";
    ASSERT_TRUE(b.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE query LIKE "
                                      "'%%1%' AND pid <> pg_backend_pid()")
                           .arg(key)));
    ASSERT_TRUE(b.next());
    EXPECT_EQ(b.value(0).toInt(), 0) << "the key never travels in a statement";
    EXPECT_EQ(database()
                  .scalar("SELECT string_agg(numero::int::text, ',') FROM korva.clausula_in")
                  .toString(),
              "42")
        << "the live session's row stays, the dead one's went";
}

// The locks the reminders, an upgrade and the suppliers' totals take are rows nobody but the
// owner may lock: a buyer holding every advisory lock they once took, and an open transaction,
// keeps none of them waiting; it cannot lock those rows, nor take the reminders' turn.
TEST_P(ServerFenceTest, NoLockABuyerMayTakeKeepsTheRemindersAnUpgradeOrAnotherCompanyWaiting)
{
    QSqlDatabase &db = as(buyer);
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("BEGIN"));
    for (const char *key :
         {"-6014353111907215486", "-4548498494151850755",
          "hashtextextended('korva_mat.fornecedor_ordem_total', 10::bigint * 100000 + 2)",
          "hashtextextended('korva_fin.indice_valor', 1)"})
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(QLatin1String(key))));
    EXPECT_TRUE(q.exec("SELECT count(*) FROM korva.usuario"));
    for (const char *lock :
         {"SELECT 1 FROM korva_mat.fornecedor_ordem_trava FOR UPDATE",
          "SELECT 1 FROM korva_fin.indice FOR SHARE", "SELECT 1 FROM korva.execucao FOR UPDATE",
          "LOCK TABLE korva.usuario IN ROW SHARE MODE",
          "SELECT korva.execucao_iniciar('korva-remind')"}) {
        QSqlQuery(db).exec("SAVEPOINT s");
        QSqlQuery attempt(db);
        EXPECT_FALSE(attempt.exec(QLatin1String(lock))) << lock;
        EXPECT_TRUE(attempt.lastError().databaseText().contains("permission denied"))
            << lock << attempt.lastError().databaseText().toStdString();
        QSqlQuery(db).exec("ROLLBACK TO SAVEPOINT s");
    }
    // meanwhile: company 2's writes on the same supplier, a new value of the index, the
    // reminders' turn and an upgrade's lock, each given two seconds at most
    QSqlDatabase &other = database().db();
    engines::exec(other, "SET lock_timeout = '2s'");
    engines::exec(other, "BEGIN");
    EXPECT_NO_THROW(engines::exec(other, "UPDATE korva_mat.ordem_compra SET valor_total = 50, "
                                         "previsao_entrega = '2026-02-01' WHERE "
                                         "numero_ordem_compra = 2"));
    EXPECT_NO_THROW(engines::exec(other, "INSERT INTO korva_fin.indice_valor (codigo_indice, "
                                         "data, valor) VALUES (1, '2026-01-05', 1)"));
    EXPECT_NO_THROW(engines::exec(other, "LOCK TABLE korva.usuario IN EXCLUSIVE MODE NOWAIT"));
    engines::exec(other, "ROLLBACK");
    QSqlQuery turn(as(reminders));
    ASSERT_TRUE(turn.exec("SELECT korva.execucao_iniciar('korva-remind') IS NULL"));
    ASSERT_TRUE(turn.next());
    EXPECT_TRUE(turn.value(0).toBool()) << "the reminders' turn is theirs";
    engines::exec(other, "RESET lock_timeout");
    QSqlQuery(db).exec("ROLLBACK");
}

// The payment forms, the entities' e-mail addresses and the suppliers' seller name are every
// company's: a buyer changes a payment form only where the administrator gave it the payment
// forms' program, and an address or a seller only of a supplier its companies buy from.
TEST_P(ServerFenceTest, SharedMasterDataIsWrittenOnlyWhereTheAdministratorGaveTheRight)
{
    QSqlDatabase &db = as(buyer);
    auto runs = [&](const QString &sql) {
        QSqlQuery q(db);
        const bool ok = q.exec(sql);
        return ok ? QString() : q.lastError().databaseText();
    };
    const QString form = "UPDATE korva_mat.forma_pagamento SET dias = 3650 WHERE "
                         "codigo_forma_pagamento = 1";
    EXPECT_TRUE(runs(form).contains("permission denied")) << runs(form).toStdString();
    EXPECT_TRUE(
        runs("UPDATE korva_mat.fornecedor SET nome_vendedor = 'x'").contains("permission denied"));
    EXPECT_TRUE(runs("SELECT korva_mat.fornecedor_vendedor_gravar(20, 'ligue 0800', NULL)")
                    .contains("não tem ordens das empresas"));
    EXPECT_EQ(runs("SELECT korva_mat.fornecedor_vendedor_gravar(10, 'Ana', NULL)"), QString());
    const QString address = "INSERT INTO korva_ven.entidade_email (id_entidade_email, "
                            "id_entidade, tipo_mail, email) VALUES (%1, %2, '%3', "
                            "'compras@x.example')";
    EXPECT_TRUE(runs(address.arg("901", "20", "PE")).contains("row-level security"))
        << "a supplier only company 2 buys from";
    EXPECT_TRUE(runs(address.arg("902", "10", "XX")).contains("row-level security"))
        << "a kind of address no window writes";
    EXPECT_EQ(runs(address.arg("903", "10", "CP")), QString());
    EXPECT_EQ(database()
                  .scalar("SELECT string_agg(nome_vendedor || '', ',') FROM "
                          "korva_mat.fornecedor")
                  .toString(),
              "Ana");

    // the administrator gives it the payment forms (and takes the change away again)
    ASSERT_EQ(admin({"rights", buyer, "1508"}).exitCode, 0);
    EXPECT_EQ(runs(form), QString());
    ASSERT_EQ(admin({"rights", buyer, "1508", "--no-update"}).exitCode, 0);
    EXPECT_TRUE(runs(form).contains("permission denied"));
    EXPECT_EQ(runs("INSERT INTO korva_mat.forma_pagamento (codigo_forma_pagamento, descricao, "
                   "dias) VALUES (2, 'À VISTA', 0)"),
              QString());
}

// Every table with row-level security shows a buyer exactly its company's row, whatever kind of
// row it is: each has one of company 1 and one of company 2 here, and the list must name every
// such table the schema has.
TEST_P(ServerFenceTest, EveryTableThePoliciesCoverShowsABuyerOnlyItsCompanysRows)
{
    QSqlDatabase &owner = database().db();
    for (int c : {1, 2}) {
        fixture->insert("korva_ger.objeto_custo", {{"codigo_objeto_custo", c}, {"descricao", "O"}});
        fixture->insert("korva_ger.empenho",
                        {{"codigo_empenho", QString::number(c)}, {"descricao", "E"}});
        fixture->insert("korva_ven.produto", {{"sequencial_produto", c},
                                              {"codigo_produto", QString::number(c)},
                                              {"codigo_material", 1000},
                                              {"descricao", "P"},
                                              {"codigo_unidade_medida", "UN"}});
    }
    fixture->insert(
        "korva_mat.tipo_movimentacao",
        {{"codigo_tipo_movimentacao", 1}, {"descricao", "Compra"}, {"classificacao", "E"}});
    fixture->company(3);
    for (int c : {1, 2}) {
        const QVariant id = c;
        fixture->insert("korva_fis.filial", {{"codigo_empresa", c}, {"codigo_empresa_filial", 3}});
        fixture->insert("korva_fis.conta_contabil", {{"codigo_conta_contabil", c},
                                                     {"codigo_empresa", c},
                                                     {"conta", "1"},
                                                     {"descricao", "C"}});
        fixture->insert("korva_fis.conta_contabil_objeto_custo",
                        {{"codigo_conta_contabil", c}, {"codigo_objeto_custo", c}});
        fixture->insert("korva_ger.empenho_conta", {{"codigo_empenho", QString::number(c)},
                                                    {"codigo_empresa", c},
                                                    {"codigo_objeto_custo", c}});
        fixture->insert("korva_mat.parametro_materiais", {{"codigo_empresa", c}});
        fixture->insert("korva_ven.conta_corrente_produto", {{"id_conta_corrente", c},
                                                             {"sequencial_produto", c},
                                                             {"codigo_almoxarifado", c},
                                                             {"codigo_tipo_movimentacao", 1},
                                                             {"operacao", "E"},
                                                             {"data_saldo", QDate(2026, 1, 1)},
                                                             {"quantidade", 1}});
        fixture->insert("korva_mat.item_compra_grade",
                        {{"id_item_compra_grade", c}, {"id_item_compra", id}, {"tipo", 1}});
        fixture->insert("korva_mat.item_compra_custo",
                        {{"id_item_compra_custo", c}, {"id_item_compra", id}, {"valor", 1}});
        fixture->insert(
            "korva_mat.lote_validade",
            {{"id_lote_validade", c}, {"id_item_compra", id}, {"sequencial_produto", c}});
        fixture->insert("korva_mat.nota_entrada", {{"sequencial_nota_entrada", c},
                                                   {"numero_nota", "N"},
                                                   {"codigo_empresa", c},
                                                   {"codigo_fornecedor", 10},
                                                   {"data_entrada", QDate(2026, 1, 1)}});
        fixture->insert("korva_mat.nota_entrada_divergencia",
                        {{"id_divergencia", c}, {"sequencial_nota_entrada", c}, {"origem", "OC"}});
        fixture->insert("korva_mat.ordem_compra_entregue", {{"ano_ordem_compra", 2026},
                                                            {"numero_ordem_compra", c},
                                                            {"sequencial_nota_entrada", c}});
        fixture->insert("korva_mat.lembrete_nivel", {{"codigo_empresa", c},
                                                     {"nivel", 1},
                                                     {"dias_atraso", 3},
                                                     {"assunto", "A"},
                                                     {"mensagem", "M"}});
        fixture->insert("korva_mat.lembrete_parametro", {{"codigo_empresa", c}});
        fixture->insert(
            "korva.notificacao_anexo",
            {{"id_notificacao_anexo", c}, {"id_notificacao", c}, {"nome_arquivo", "a.pdf"}});
        fixture->insert(
            "korva.usuario_programa",
            {{"username", c == 1 ? buyer.toUpper() : reader.toUpper()}, {"programa", 1506}});
        fixture->insert("korva_fis.inconsistencia_contabilizacao",
                        {{"id_inconsistencia", c},
                         {"data", QDate(2026, 1, 1)},
                         {"usuario", c == 1 ? buyer.toUpper() : reader.toUpper()}});
    }
    for (int entity : {10, 20})
        fixture->insert("korva_ven.entidade_email", {{"id_entidade_email", entity},
                                                     {"id_entidade", entity},
                                                     {"tipo_mail", "CP"},
                                                     {"email", "compras@fornecedor.example"}});
    QSqlDatabase &db = as(buyer);
    QSqlQuery mine(db);
    ASSERT_TRUE(mine.exec("INSERT INTO korva.clausula_in (chave, sessao, numero) VALUES (1, "
                          "korva.sessao_id(), 1)"));
    ASSERT_TRUE(mine.exec("INSERT INTO korva.korva_session (name, c_value, sessao) VALUES ('x', "
                          "'1', korva.sessao_id())"));
    database().exec("INSERT INTO korva.clausula_in (chave, sessao, numero) VALUES (1, "
                    "korva.sessao_id(), 2)");
    database().exec("INSERT INTO korva.korva_session (name, c_value, sessao) VALUES ('x', '2', "
                    "korva.sessao_id())");
    // the buyer's row of each table, as the owner finds it
    const QMap<QString, QString> own{
        {"korva.clausula_in", "numero = 1"},
        {"korva.korva_session", "c_value = '1'"},
        {"korva.notificacao", "codigo_empresa = 1"},
        {"korva.notificacao_anexo", "id_notificacao = 1"},
        {"korva.usuario_empresa", "username = '%1'"},
        {"korva.usuario_programa", "username = '%1'"},
        {"korva_fis.conta_contabil", "codigo_empresa = 1"},
        {"korva_fis.conta_contabil_objeto_custo", "codigo_conta_contabil = 1"},
        {"korva_fis.empresa", "codigo_empresa = 1"},
        {"korva_fis.filial", "codigo_empresa = 1"},
        {"korva_fis.inconsistencia_contabilizacao", "usuario = '%1'"},
        {"korva_ger.empenho_conta", "codigo_empresa = 1"},
        {"korva_mat.almoxarifado", "codigo_empresa = 1"},
        {"korva_mat.fornecedor_ordem_total", "codigo_empresa = 1"},
        {"korva_mat.item_compra", "codigo_empresa_ordem = 1"},
        {"korva_mat.item_compra_custo", "id_item_compra = 1"},
        {"korva_mat.item_compra_entrega_futura", "id_item_compra = 1"},
        {"korva_mat.item_compra_grade", "id_item_compra = 1"},
        {"korva_mat.item_compra_recebimento", "id_item_compra = 1"},
        {"korva_mat.lembrete_envio", "codigo_empresa = 1"},
        {"korva_mat.lembrete_nivel", "codigo_empresa = 1"},
        {"korva_mat.lembrete_parametro", "codigo_empresa = 1"},
        {"korva_mat.lote_validade", "id_item_compra = 1"},
        {"korva_mat.nota_entrada", "codigo_empresa = 1"},
        {"korva_mat.nota_entrada_divergencia", "sequencial_nota_entrada = 1"},
        {"korva_mat.ordem_compra", "codigo_empresa = 1"},
        {"korva_mat.ordem_compra_entrega_resumo", "codigo_empresa = 1"},
        {"korva_mat.ordem_compra_entregue", "numero_ordem_compra = 1"},
        {"korva_mat.ordem_compra_pendente", "codigo_empresa = 1"},
        {"korva_mat.ordem_compra_previsao_hist", "codigo_empresa_ordem = 1"},
        {"korva_mat.pagamento_ordem", "codigo_empresa_ordem = 1"},
        {"korva_mat.parametro_materiais", "codigo_empresa = 1"},
        {"korva_ven.conta_corrente_produto", "codigo_almoxarifado = 1"},
        // every company's, read by all
        {"korva_ven.entidade_email", "true"}};
    QSqlQuery q(owner);
    ASSERT_TRUE(q.exec("SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN pg_namespace "
                       "n ON n.oid = c.relnamespace WHERE c.relrowsecurity ORDER BY 1"));
    QStringList covered;
    while (q.next())
        covered << q.value(0).toString();
    EXPECT_EQ(covered, own.keys()) << "a table with row-level security this test does not read";
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QString condition = QString(it.value()).replace("%1", buyer.toUpper());
        const qint64 all = count(owner, "SELECT count(*) FROM " + it.key());
        const qint64 expected = count(
            owner, QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(it.key(), condition));
        EXPECT_GE(expected, 1) << "nothing of company 1 to read";
        if (it.value() != "true") {
            EXPECT_LT(expected, all) << "nothing of company 2 to hide";
        }
        EXPECT_EQ(count(db, "SELECT count(*) FROM " + it.key()), expected);
    }
}

// What every function of the module's schemas that runs as the owner is: nobody's to run but
// whom it serves, its search path the server's own names with the caller's temporary schema
// last, every type it casts to written out in full (or one the grammar itself names), and a
// trigger function refuses a table not its own. PUBLIC may run no function of the module.
TEST_P(ServerFenceTest, EveryFunctionThatRunsAsTheOwnerIsClosedToTheCallersObjects)
{
    const QString prefix = erpdb::rolePrefix(database().db());
    const QMap<QString, QStringList> callable{
        {"korva.sessoes_encerradas_apagar", {"readonly", "remind", "user"}},
        {"korva_mat.fornecedor_vendedor_gravar", {"order_update"}},
        {"korva.execucao_iniciar", {"remind"}},
        {"korva.execucao_encerrar", {"remind"}}};
    // types the grammar itself names, which no schema can shadow
    static const QSet<QString> grammarTypes{
        "integer",   "int",       "bigint", "smallint", "numeric", "decimal",
        "boolean",   "timestamp", "time",   "interval", "varchar", "char",
        "character", "real",      "float",  "double",   "bit"};
    static const QRegularExpression cast(
        QStringLiteral("::\\s*([A-Za-z_][A-Za-z0-9_]*)(\\s*\\.\\s*[A-Za-z_])?"));
    QSqlQuery q(database().db());
    ASSERT_TRUE(q.exec(
        QStringLiteral(
            "SELECT n.nspname || '.' || p.proname, p.prosecdef, array_to_string(p.proconfig, '|'), "
            "p.prorettype = 'trigger'::regtype, p.prosrc, has_function_privilege('public', p.oid, "
            "'EXECUTE'), (SELECT string_agg(substr(r.rolname, %1), ',' ORDER BY r.rolname) FROM "
            "pg_roles r WHERE starts_with(r.rolname, '%2_') AND NOT r.rolcanlogin AND "
            "has_function_privilege(r.oid, p.oid, 'EXECUTE')) FROM pg_proc p JOIN pg_namespace n "
            "ON "
            "n.oid = p.pronamespace WHERE n.nspname LIKE 'korva%' ORDER BY 1")
            .arg(prefix.size() + 2)
            .arg(prefix)));
    QStringList owners;
    while (q.next()) {
        const QString name = q.value(0).toString();
        const bool definer = q.value(1).toBool();
        const QString config = q.value(2).toString();
        const QString source = q.value(4).toString();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(q.value(5).toBool()) << "PUBLIC may run it";
        if (!config.isEmpty() || definer) {
            EXPECT_TRUE(config.startsWith("search_path=pg_catalog, pg_temp"));
        }
        if (q.value(3).toBool()) {
            EXPECT_TRUE(source.contains("TG_TABLE_NAME")) << "a trigger that serves any table";
        }
        if (!definer)
            continue;
        owners << name;
        EXPECT_EQ(q.value(6).toString(), callable.value(name).join(','));
        for (auto m = cast.globalMatch(source); m.hasNext();) {
            const QRegularExpressionMatch found = m.next();
            const QString type = found.captured(1);
            const bool written = !found.captured(2).isEmpty()
                                     ? type == "pg_catalog" || type.startsWith("korva")
                                     : grammarTypes.contains(type.toLower());
            EXPECT_TRUE(written) << "a cast to a type named through the path: "
                                 << found.captured(0).toStdString();
        }
        static const QRegularExpression declared(
            QStringLiteral("^\\s*[a-z_][a-z0-9_]*\\s+(text|date|name|regclass)\\s*(;|:=)"),
            QRegularExpression::MultilineOption);
        EXPECT_FALSE(declared.match(source).hasMatch()) << "a variable of an unqualified type";
    }
    for (const char *expected :
         {"korva_mat.tr_totais_oc", "korva_mat.tr_ordem_compra_previsao_hist",
          "korva_fin.tr_total_iv", "korva_mat.tr_entrega_resumo_rec", "korva_mat.totais_refazer"})
        EXPECT_TRUE(owners.contains(QLatin1String(expected))) << expected;
}

// korva-admin grants nothing to a login it did not make (a login whose name matches a user's
// row) and leaves such a login alone when it removes the user; a login it made goes with the
// user, whatever it created (told), and it grants a login of one database nothing in another.
TEST_P(ServerFenceTest, KorvaAdminGrantsOnlyToLoginsItMadeAndRemovesThemWhateverTheyOwn)
{
    const QString foreign = QStringLiteral("t_alheio_%1").arg(QCoreApplication::applicationPid());
    database().exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'alheio'").arg(foreign));
    fixture->user(foreign.toUpper(), {1, 2});
    const CommandRun setup = admin({"setup"});
    EXPECT_EQ(setup.exitCode, 0) << setup.err.toStdString();
    EXPECT_EQ(database()
                  .scalar(QStringLiteral("SELECT count(*) FROM pg_auth_members m JOIN pg_roles u "
                                         "ON u.oid = m.member WHERE u.rolname = '%1'")
                              .arg(foreign))
                  .toInt(),
              0);
    {
        QSqlDatabase alien = login(foreign, "alheio", "fence-alien");
        QSqlQuery q(alien);
        EXPECT_FALSE(q.exec("SELECT count(*) FROM korva_mat.ordem_compra"));
        EXPECT_TRUE(q.lastError().databaseText().contains("permission denied"));
    }
    engines::close("fence-alien");
    const CommandRun kept = admin({"remove-user", foreign});
    EXPECT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_TRUE(kept.out.contains("left as it is")) << kept.out.toStdString();
    EXPECT_EQ(
        database()
            .scalar(
                QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(foreign))
            .toInt(),
        1);
    database().exec(QStringLiteral("DROP ROLE %1").arg(foreign));

    // the buyer keeps a large object of its own: it goes with its login, and is named
    QSqlQuery lo(as(buyer));
    ASSERT_TRUE(lo.exec("SELECT lo_create(0)"));
    ASSERT_TRUE(lo.next());
    const QString object = lo.value(0).toString();
    sessions.erase(QStringLiteral("fence-") + buyer);
    engines::close(QStringLiteral("fence-") + buyer);
    opened.removeAll(QStringLiteral("fence-") + buyer);
    const CommandRun removed = admin({"remove-user", buyer});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_TRUE(removed.out.contains("dropped with its login: large object " + object))
        << removed.out.toStdString();
    EXPECT_EQ(
        database()
            .scalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'").arg(buyer))
            .toInt(),
        0);
}

// Two databases on one server: each has roles of its own, so a buyer of one is nobody in the
// other.
// A buyer's session waits a few seconds for a row another session holds, and the server ends it
// when it idles inside a transaction or its desktop stops answering, set by korva-admin for
// every login of the database.
TEST_P(ServerFenceTest, ABuyersSessionWaitsAndIdlesOnlyAsLongAsTheServerAllows)
{
    ASSERT_EQ(admin({"setup"}).exitCode, 0);
    QSqlQuery q(as(buyer));
    ASSERT_TRUE(q.exec("SELECT current_setting('lock_timeout'), "
                       "current_setting('idle_in_transaction_session_timeout'), CASE WHEN "
                       "inet_client_addr() IS NULL THEN 'socket' ELSE "
                       "current_setting('tcp_keepalives_idle') || '/' || "
                       "current_setting('tcp_keepalives_interval') || '/' || "
                       "current_setting('tcp_keepalives_count') || '/' || "
                       "current_setting('tcp_user_timeout') END"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "5s");
    EXPECT_EQ(q.value(1).toString(), "30s");
    if (q.value(2).toString() != "socket") {
        EXPECT_EQ(q.value(2).toString(), "20/10/3/50000");
    }
}

// The address keeps a server's silence short unless it says otherwise.
TEST(DatabaseAddress, KeepalivesAreOnByDefaultAndTheAddressMaySetThem)
{
    const engines::Target plain = engines::parseTarget("postgresql://ana@servidor/erp");
    EXPECT_EQ(plain.options,
              QStringList({"keepalives=1", "keepalives_idle=20", "keepalives_interval=10",
                           "keepalives_count=3", "tcp_user_timeout=50000"}));
    const engines::Target set = engines::parseTarget(
        "postgresql://ana@servidor/erp?sslmode=require&keepalives_idle=5&tcp_user_timeout=9000");
    EXPECT_EQ(set.options,
              QStringList({"sslmode=require", "keepalives_idle=5", "tcp_user_timeout=9000",
                           "keepalives=1", "keepalives_interval=10", "keepalives_count=3"}));
    EXPECT_THROW(engines::parseTarget("postgresql://ana@servidor/erp?options=-c%20x%3Dy"),
                 db::Error);
}

TEST_P(ServerFenceTest, TwoDatabasesOnOneServerShareNoRole)
{
    test::TestDatabase other(GetParam(), true);
    other.open();
    erpdb::createSchema(other.db());
    const QString ours = erpdb::rolePrefix(database().db());
    const QString theirs = erpdb::rolePrefix(other.db());
    EXPECT_NE(ours, theirs);
    QUrl address(other.spec());
    address.setUserName(buyer);
    address.setPassword("senha do comprador");
    QSqlDatabase there = engines::open(engines::parseTarget(address.toString()), "fence-there");
    QSqlQuery q(there);
    EXPECT_FALSE(q.exec("SELECT count(*) FROM korva_mat.ordem_compra"));
    EXPECT_TRUE(q.lastError().databaseText().contains("permission denied"))
        << q.lastError().databaseText().toStdString();
    there = QSqlDatabase();
    engines::close("fence-there");
}

KORVA_DB_TEST_SUITE(ServerFenceTest);

} // namespace
