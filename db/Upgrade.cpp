// Schema versions and the upgrade steps between them. A database keeps its version in
// korva.versao_esquema; every change of the schema is a step here, written for both engines, so
// that a database of any earlier version can be brought to this program's. A step changes
// tables and their data with statements of its own, written when it was (never the current
// definition's, which may name what later steps add); the routines, views, triggers and
// privileges are made as this program makes them (installCode) at the end of the last step, in
// its transaction, with the data they derive made again when a step asks for it. The upgrade test
// compares the catalog of an upgraded version-1 database with a new one's.
#include "ErpDatabase.h"
#include "SchemaParts.h"

#include "platform/db/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

namespace korva::erpdb {

namespace {

struct Step
{
    int to;
    const char *description;
    void (*apply)(QSqlDatabase &db, engines::Kind kind);
    // the step changes how the delivery summary is derived: it is made again at the end
    bool rebuildsDeliveryScores = false;
    // likewise the pending orders and the suppliers' order totals
    bool rebuildsPendingTotals = false;
};

void execAll(QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &statement : statements)
        engines::exec(db, statement);
}

// ---- the steps, oldest first ----------------------------------------------------------------

void toVersion2(QSqlDatabase &db, engines::Kind kind)
{
    execAll(db, tableStatements(kind, QStringLiteral("korva.versao_esquema")));
}

// an order's lines, payments and promise changes carry its company (row-level security)
void toVersion3(QSqlDatabase &db, engines::Kind)
{
    for (const char *table : {"korva_mat.item_compra", "korva_mat.pagamento_ordem",
                              "korva_mat.ordem_compra_previsao_hist"}) {
        engines::exec(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN codigo_empresa_ordem INTEGER")
                              .arg(QLatin1String(table)));
        engines::exec(db,
                      QStringLiteral("UPDATE %1 AS x SET codigo_empresa_ordem = o.codigo_empresa "
                                     "FROM korva_mat.ordem_compra AS o WHERE "
                                     "o.ano_ordem_compra = x.ano_ordem_compra AND "
                                     "o.numero_ordem_compra = x.numero_ordem_compra")
                          .arg(QLatin1String(table)));
    }
}

// a database korva-demo-db made says so
void toVersion4(QSqlDatabase &db, engines::Kind kind)
{
    if (kind == engines::Kind::PostgreSQL)
        engines::exec(db, QStringLiteral("CREATE TABLE korva.banco_demonstracao (criado "
                                         "TIMESTAMP(0) NOT NULL, escala INTEGER NOT NULL, "
                                         "versao_demo INTEGER NOT NULL)"));
    else
        engines::exec(db, QStringLiteral("CREATE TABLE korva.banco_demonstracao (criado DATE NOT "
                                         "NULL, escala INTEGER NOT NULL, versao_demo INTEGER NOT "
                                         "NULL)"));
}

// a reminder's level counts for the promise it was sent for, and its history outlives the order;
// the summary keeps the day of the order's write-off; the order carries who moves its promise
void toVersion5(QSqlDatabase &db, engines::Kind kind)
{
    const bool pg = kind == engines::Kind::PostgreSQL;
    // the promise a level was sent for: the order's promise now (what the runs so far counted
    // from), else the day it was sent
    const QString promise =
        pg ? QStringLiteral("date_trunc('day', %1)::timestamp(0)") : QStringLiteral("date(%1)");
    const QString referencia =
        QStringLiteral("COALESCE((SELECT %1 FROM korva_mat.ordem_compra o WHERE "
                       "o.ano_ordem_compra = l.ano_ordem_compra AND o.numero_ordem_compra = "
                       "l.numero_ordem_compra), %2)")
            .arg(promise.arg(QStringLiteral("o.previsao_entrega")),
                 promise.arg(QStringLiteral("l.data_referencia")));
    if (pg) {
        execAll(db,
                {QStringLiteral("ALTER TABLE korva_mat.lembrete_envio DROP CONSTRAINT "
                                "fk_lembrete_envio_1"),
                 QStringLiteral("ALTER TABLE korva_mat.lembrete_envio ADD COLUMN "
                                "previsao_referencia TIMESTAMP(0)"),
                 QStringLiteral("UPDATE korva_mat.lembrete_envio l SET previsao_referencia = ") +
                     referencia,
                 QStringLiteral("ALTER TABLE korva_mat.lembrete_envio ALTER COLUMN "
                                "previsao_referencia SET NOT NULL"),
                 QStringLiteral("DROP INDEX korva_mat.uq_lembrete_envio"),
                 QStringLiteral("CREATE UNIQUE INDEX uq_lembrete_envio ON "
                                "korva_mat.lembrete_envio (ano_ordem_compra, "
                                "numero_ordem_compra, nivel, previsao_referencia)"),
                 QStringLiteral("ALTER TABLE korva_mat.ordem_compra_entrega_resumo ADD "
                                "COLUMN data_baixa TIMESTAMP(0)"),
                 QStringLiteral("ALTER TABLE korva_mat.ordem_compra ADD COLUMN "
                                "usuario_previsao VARCHAR(30)")});
        return;
    }
    // SQLite drops a foreign key by making the table again
    const QString columns = QStringLiteral(
        "id_lembrete_envio, ano_ordem_compra, numero_ordem_compra, nivel, codigo_empresa, "
        "codigo_fornecedor, data_referencia, data_envio, canal, destinatario, situacao, motivo, "
        "tentativas");
    execAll(db,
            {QStringLiteral(
                 "CREATE TABLE korva_mat.lembrete_envio_nova (\n"
                 "  id_lembrete_envio INTEGER NOT NULL,\n  ano_ordem_compra INTEGER NOT NULL,\n"
                 "  numero_ordem_compra INTEGER NOT NULL,\n  nivel INTEGER NOT NULL,\n"
                 "  codigo_empresa INTEGER NOT NULL,\n  codigo_fornecedor INTEGER NOT NULL,\n"
                 "  data_referencia DATE NOT NULL,\n  data_envio DATE NOT NULL,\n"
                 "  canal VARCHAR(1) NOT NULL,\n  destinatario VARCHAR(2000),\n"
                 "  situacao VARCHAR(1) NOT NULL,\n  motivo VARCHAR(1000),\n"
                 "  tentativas INTEGER DEFAULT 1 NOT NULL,\n  previsao_referencia DATE NOT NULL,\n"
                 "  CONSTRAINT pk_lembrete_envio PRIMARY KEY (id_lembrete_envio),\n"
                 "  CONSTRAINT ck_lembrete_envio_situacao CHECK (situacao IN ('E', 'F', 'P')),\n"
                 "  CONSTRAINT tam_1_canal CHECK (length(canal) <= 1),\n"
                 "  CONSTRAINT tam_2000_destinatario CHECK (length(destinatario) <= 2000),\n"
                 "  CONSTRAINT tam_1_situacao CHECK (length(situacao) <= 1),\n"
                 "  CONSTRAINT tam_1000_motivo CHECK (length(motivo) <= 1000)\n)"),
             QStringLiteral("INSERT INTO korva_mat.lembrete_envio_nova (%1, previsao_referencia) "
                            "SELECT %2, %3 FROM korva_mat.lembrete_envio l")
                 .arg(columns,
                      QStringLiteral("l.") +
                          columns.split(QStringLiteral(", ")).join(QStringLiteral(", l.")),
                      referencia),
             QStringLiteral("DROP TABLE korva_mat.lembrete_envio"),
             QStringLiteral("ALTER TABLE korva_mat.lembrete_envio_nova RENAME TO lembrete_envio"),
             QStringLiteral("CREATE UNIQUE INDEX korva_mat.uq_lembrete_envio ON lembrete_envio "
                            "(ano_ordem_compra, numero_ordem_compra, nivel, previsao_referencia)"),
             QStringLiteral("CREATE INDEX korva_mat.ix_lembrete_envio_fornecedor ON lembrete_envio "
                            "(codigo_fornecedor)"),
             QStringLiteral("ALTER TABLE korva_mat.ordem_compra_entrega_resumo ADD COLUMN "
                            "data_baixa DATE"),
             QStringLiteral("ALTER TABLE korva_mat.ordem_compra ADD COLUMN usuario_previsao "
                            "VARCHAR(30) CONSTRAINT tam_30_usuario_previsao CHECK "
                            "(length(usuario_previsao) <= 30)")});
}

// the session hand-over and the accounting inconsistencies belong to the session that wrote them
void toVersion6(QSqlDatabase &db, engines::Kind kind)
{
    const QString column =
        kind == engines::Kind::PostgreSQL
            ? QStringLiteral("sessao VARCHAR(40)")
            : QStringLiteral(
                  "sessao VARCHAR(40) CONSTRAINT tam_40_sessao CHECK (length(sessao) <= 40)");
    for (const char *table : {"korva.korva_session", "korva_fis.inconsistencia_contabilizacao"})
        engines::exec(
            db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(table), column));
}

// the pending orders and each supplier's order totals, kept by triggers (made at the end)
void toVersion7(QSqlDatabase &db, engines::Kind kind)
{
    const bool pg = kind == engines::Kind::PostgreSQL;
    execAll(
        db,
        {QStringLiteral("CREATE TABLE korva_mat.ordem_compra_pendente (\n"
                        "  ano_ordem_compra INTEGER NOT NULL,\n"
                        "  numero_ordem_compra INTEGER NOT NULL,\n"
                        "  codigo_fornecedor INTEGER NOT NULL,\n"
                        "  codigo_empresa INTEGER NOT NULL,\n"
                        "  CONSTRAINT pk_ordem_compra_pendente PRIMARY KEY (ano_ordem_compra, "
                        "numero_ordem_compra)\n)"),
         pg ? QStringLiteral("CREATE INDEX ix_ordem_compra_pendente_forn ON "
                             "korva_mat.ordem_compra_pendente (codigo_fornecedor, "
                             "codigo_empresa)")
            : QStringLiteral("CREATE INDEX korva_mat.ix_ordem_compra_pendente_forn ON "
                             "ordem_compra_pendente (codigo_fornecedor, codigo_empresa)"),
         QStringLiteral("CREATE TABLE korva_mat.fornecedor_ordem_total (\n"
                        "  codigo_fornecedor INTEGER NOT NULL,\n"
                        "  codigo_empresa INTEGER NOT NULL,\n"
                        "  quantidade INTEGER NOT NULL,\n"
                        "  valor_total %1 NOT NULL,\n"
                        "  data_entrega %2,\n"
                        "  CONSTRAINT pk_fornecedor_ordem_total PRIMARY KEY (codigo_fornecedor, "
                        "codigo_empresa)\n)")
             .arg(pg ? QStringLiteral("NUMERIC(38,12)") : QStringLiteral("NUMERIC"),
                  pg ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("DATE"))});
}

// An index of a korva_mat table, partial when `where` is given, in each engine's words.
QString materialsIndex(engines::Kind kind, const char *name, const char *table, const char *columns,
                       const char *where = nullptr)
{
    const QString partial = where ? QStringLiteral(" WHERE ") + QLatin1String(where) : QString();
    return (kind == engines::Kind::PostgreSQL
                ? QStringLiteral("CREATE INDEX %1 ON korva_mat.%2 (%3)%4")
                : QStringLiteral("CREATE INDEX korva_mat.%1 ON %2 (%3)%4"))
        .arg(QLatin1String(name), QLatin1String(table), QLatin1String(columns), partial);
}

// the orders a new value of an index may reprice found by their issue day and their payment
// lines' dates; the triggers that use them, and those that keep the suppliers' earliest promise
// without reading the supplier's history, are made at the end
void toVersion8(QSqlDatabase &db, engines::Kind kind)
{
    execAll(db, {materialsIndex(kind, "ix_ordem_compra_indice_emissao", "ordem_compra",
                                "codigo_indice, data_emissao"),
                 materialsIndex(kind, "ix_pagamento_ordem_data", "pagamento_ordem", "data")});
    // SQLite's planner takes an index without statistics for a very selective one and reads the
    // follow-up's orders through it; PostgreSQL keeps its statistics per column
    if (kind == engines::Kind::SQLite)
        execAll(db, {QStringLiteral("ANALYZE korva_mat.ix_ordem_compra_indice_emissao"),
                     QStringLiteral("ANALYZE korva_mat.ix_pagamento_ordem_data")});
}

// the approved lines not yet received in full, with what the follow-up sums of them, in an index
// of their own
void toVersion9(QSqlDatabase &db, engines::Kind kind)
{
    execAll(db, {materialsIndex(kind, "ix_item_compra_pendente", "item_compra",
                                "ano_ordem_compra, numero_ordem_compra, codigo_material, aprovado, "
                                "quantidade, quantidade_recebida, valor_unitario, percentual_ipi, "
                                "codigo_empresa_ordem",
                                "aprovado = 1 and quantidade_recebida < quantidade")});
    // without statistics SQLite's planner would not know how few lines the index holds
    if (kind == engines::Kind::SQLite)
        execAll(db, {QStringLiteral("ANALYZE korva_mat.ix_item_compra_pendente")});
}

// the server fence: the roles are this database's own (their prefix), the logins korva-admin
// made are recorded (as the roles they had: an earlier installation's), the reminders take turns
// through a row only their role may write, the suppliers' totals lock a row nobody else may lock;
// the payment forms, shared by every company, have a program whose rights give them
void toVersion10(QSqlDatabase &db, engines::Kind kind)
{
    for (const char *table : {"korva.instalacao", "korva.usuario_login", "korva.execucao",
                              "korva_mat.fornecedor_ordem_trava"})
        execAll(db, tableStatements(kind, QLatin1String(table)));
    engines::exec(db, QStringLiteral("INSERT INTO korva.programa (programa, descricao) SELECT "
                                     "%1, 'Formas de pagamento' FROM dual WHERE NOT EXISTS "
                                     "(SELECT 1 FROM korva.programa WHERE programa = %1)")
                          .arg(paymentFormsProgram()));
    if (kind != engines::Kind::PostgreSQL)
        return;
    // the logins of the users that were members of the roles every database shared: theirs,
    // of the kind their role said (korva-admin made them, or setup took them as such)
    engines::exec(
        db,
        QStringLiteral(
            "INSERT INTO korva.usuario_login (username, tipo, criado) "
            "SELECT u.username, CASE WHEN 'korva_readonly' = ANY (g.papeis) THEN 'L' "
            "WHEN 'korva_remind' = ANY (g.papeis) THEN 'R' ELSE 'C' END, sysdate() "
            "FROM korva.usuario u JOIN pg_catalog.pg_roles r ON r.rolname = lower(u.username) "
            "JOIN (SELECT m.member, array_agg(p.rolname::text) papeis FROM "
            "pg_catalog.pg_auth_members m JOIN pg_catalog.pg_roles p ON p.oid = m.roleid WHERE "
            "p.rolname IN ('korva_user', 'korva_readonly', 'korva_remind') GROUP BY m.member) g "
            "ON g.member = r.oid "
            "WHERE r.rolcanlogin AND u.username ~ '^[A-Za-z][A-Za-z0-9_]{0,29}$' "
            // the database's owner is no user's login korva-admin made
            "AND r.oid <> (SELECT d.datdba FROM pg_catalog.pg_database d WHERE d.datname = "
            "current_database())"));
}

// what the database keeps by itself follows every write, on both engines: the data made again
// by the new triggers (the rows earlier ones may have left wrong)
void toVersion11(QSqlDatabase &, engines::Kind)
{}

// payment lines get a key (order, form, due date): alike lines already stored become one line
// of their summed percentage, which pays the same; an order's rows are held to their rules by
// the database (installed with the code at the end)
void toVersion12(QSqlDatabase &db, engines::Kind kind)
{
    const QString key =
        QStringLiteral("ano_ordem_compra, numero_ordem_compra, codigo_forma_pagamento, data");
    execAll(db,
            {QStringLiteral("CREATE TEMPORARY TABLE pagamentos_iguais AS SELECT %1, "
                            "SUM(percentual_pagamento) percentual_pagamento, "
                            "MIN(codigo_empresa_ordem) codigo_empresa_ordem FROM "
                            "korva_mat.pagamento_ordem GROUP BY %1 HAVING COUNT(*) > 1")
                 .arg(key),
             QStringLiteral("DELETE FROM korva_mat.pagamento_ordem WHERE EXISTS (SELECT 1 FROM "
                            "pagamentos_iguais A WHERE A.ano_ordem_compra = "
                            "pagamento_ordem.ano_ordem_compra AND A.numero_ordem_compra = "
                            "pagamento_ordem.numero_ordem_compra AND A.codigo_forma_pagamento = "
                            "pagamento_ordem.codigo_forma_pagamento AND (A.data = "
                            "pagamento_ordem.data OR (A.data IS NULL AND pagamento_ordem.data IS "
                            "NULL)))"),
             QStringLiteral("INSERT INTO korva_mat.pagamento_ordem (%1, percentual_pagamento, "
                            "codigo_empresa_ordem) SELECT %1, percentual_pagamento, "
                            "codigo_empresa_ordem FROM pagamentos_iguais")
                 .arg(key),
             QStringLiteral("DROP TABLE pagamentos_iguais"),
             indexStatement(kind, QStringLiteral("ux_pagamento_ordem_linha")),
             indexStatement(kind, QStringLiteral("ux_pagamento_ordem_sem_data"))});
}

const QList<Step> &steps()
{
    static const QList<Step> list{
        {2, "versão do esquema e histórico de atualizações", toVersion2},
        {3, "empresa das linhas das ordens; quem vê e altera o quê no servidor", toVersion3},
        {4, "marca do banco de demonstração", toVersion4},
        {5, "lembretes por promessa; dia da baixa no resumo das entregas; quem move a promessa",
         toVersion5, true},
        {6, "dados de trabalho de cada sessão", toVersion6},
        {7, "ordens pendentes e totais de cada fornecedor mantidos pelo banco", toVersion7, false,
         true},
        {8, "ordens de um índice achadas pela data; previsão mais cedo sem reler o histórico",
         toVersion8},
        {9, "linhas ainda devidas num índice do tamanho do que está pendente", toVersion9},
        {10,
         "papéis deste banco; logins do korva-admin; vez dos lembretes e travas que só o banco "
         "toma; programa das formas de pagamento",
         toVersion10},
        {11, "o que o banco mantém sozinho segue toda escrita, multilinha, concorrente ou não",
         toVersion11, true, true},
        {12,
         "linhas de pagamento com chave; entregas futuras, grade, total e IPI da ordem e "
         "pagamentos mantidos pelo banco",
         toVersion12},
    };
    return list;
}

// ---- reading the version ----------------------------------------------------------------------

// Tables that came last before versions were kept: a database holding them all is version 1.
const QStringList versionOneTables{QStringLiteral("korva_mat.ordem_compra_entrega_resumo"),
                                   QStringLiteral("korva_mat.item_compra_recebimento"),
                                   QStringLiteral("korva_mat.ordem_compra_previsao_hist"),
                                   QStringLiteral("korva_mat.lembrete_envio")};

QString folderOf(const QSqlDatabase &db)
{
    return QFileInfo(db.databaseName()).absolutePath();
}

// A copy of a SQLite database folder (its files only, never a lock file), made while the
// database is locked for writing so that every file is of the same moment.
void copyFolder(QSqlDatabase &db, const QString &copy)
{
    const QDir source(folderOf(db));
    if (!QDir().mkpath(copy))
        throw db::Error(QStringLiteral("Não foi possível criar a cópia do banco em ") + copy);
    engines::exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        const QStringList files = source.entryList({QStringLiteral("*.db")}, QDir::Files);
        for (const QString &name : files) {
            const QString target = QDir(copy).filePath(name);
            QFile::remove(target);
            if (!QFile::copy(source.filePath(name), target))
                throw db::Error(QStringLiteral("Não foi possível copiar %1 para %2")
                                    .arg(source.filePath(name), copy));
        }
        engines::exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        QDir(copy).removeRecursively();
        throw;
    }
}

} // namespace

int schemaVersion()
{
    return steps().last().to;
}

void recordSchemaVersion(QSqlDatabase &db, int from, int to, const QString &description,
                         qint64 milliseconds)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO korva.versao_esquema (versao_anterior, versao, "
                             "descricao, data, usuario, duracao_ms) "
                             "SELECT ?, ?, ?, sysdate(), db_user(), ? FROM dual"));
    q.addBindValue(from);
    q.addBindValue(to);
    q.addBindValue(description);
    q.addBindValue(milliseconds);
    if (!q.exec())
        throw db::Error(q.lastError().databaseText(), q.lastQuery());
}

int databaseSchemaVersion(QSqlDatabase &db)
{
    if (engines::tableExists(db, QStringLiteral("korva.versao_esquema"))) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT MAX(versao) FROM korva.versao_esquema")) || !q.next())
            throw db::Error(q.lastError().databaseText(), q.lastQuery());
        return q.value(0).toInt();
    }
    bool all = true;
    for (const QString &table : versionOneTables)
        all = all && engines::tableExists(db, table);
    if (all)
        return 1;
    return engines::tableExists(db, QStringLiteral("korva_mat.ordem_compra")) ? unknownSchemaVersion
                                                                              : 0;
}

namespace {

// What a buyer reads when the module meets a database of another schema version.
QString windowTextOf(int found, int expected)
{
    if (found <= 0)
        return QStringLiteral("O banco de dados não tem o esquema do ERP que este módulo usa "
                              "(versão %1). Procure o administrador do banco.")
            .arg(expected);
    if (found < expected)
        return QStringLiteral("O banco de dados está na versão %1 do esquema e este módulo "
                              "precisa da versão %2. Peça ao administrador que o atualize "
                              "(korva-admin upgrade).")
            .arg(found)
            .arg(expected);
    return QStringLiteral("O banco de dados está na versão %1 do esquema, mais nova que a "
                          "deste módulo (%2). Peça ao administrador que instale a versão nova "
                          "do módulo.")
        .arg(found)
        .arg(expected);
}

} // namespace

SchemaVersionError::SchemaVersionError(int found, int expected)
    : db::Error(windowTextOf(found, expected), QString(), QString(),
                QStringLiteral("versão do esquema")),
      m_found(found), m_expected(expected)
{}

QString SchemaVersionError::commandText(const QString &address) const
{
    if (m_found == 0)
        return QStringLiteral("the database holds no ERP schema: create it first "
                              "(korva-demo-db --schema-only, see the README)");
    if (m_found == unknownSchemaVersion)
        return QStringLiteral("the database holds the ERP's tables of a schema older than "
                              "version 1, which korva-admin cannot upgrade");
    if (databaseIsOlder())
        return QStringLiteral("the database has schema version %1 and this program needs "
                              "version %2: back it up, then upgrade it with "
                              "korva-admin upgrade --db %3")
            .arg(m_found)
            .arg(m_expected)
            .arg(address);
    return QStringLiteral("the database has schema version %1, newer than this program's "
                          "(%2): install the newer version of the program")
        .arg(m_found)
        .arg(m_expected);
}

QString SchemaVersionError::windowText() const
{
    return message();
}

void checkSchemaVersion(QSqlDatabase &db)
{
    const int found = databaseSchemaVersion(db);
    if (found != schemaVersion())
        throw SchemaVersionError(found, schemaVersion());
}

QList<UpgradeStep> upgradePlan(int from, int to)
{
    QList<UpgradeStep> plan;
    int version = from;
    for (const Step &step : steps()) {
        if (step.to <= from || (to > 0 && step.to > to))
            continue;
        plan.append({version, step.to, QString::fromUtf8(step.description)});
        version = step.to;
    }
    return plan;
}

namespace {

// PostgreSQL: the sessions that hold a lock on a table of the ERP (what a step waited for), as
// "user (process N)".
QString lockHolders(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "SELECT DISTINCT COALESCE(a.usename::text, '?') || ' (processo ' || l.pid || ')' "
            "FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_class c ON c.oid = l.relation "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "LEFT JOIN pg_catalog.pg_stat_activity a ON a.pid = l.pid "
            "WHERE l.granted AND l.pid <> pg_catalog.pg_backend_pid() AND n.nspname LIKE 'korva%' "
            "ORDER BY 1")))
        return QString();
    QStringList holders;
    while (q.next())
        holders << q.value(0).toString();
    return holders.join(QStringLiteral(", "));
}

// PostgreSQL: one upgrade at a time, step by step: the step's transaction takes a lock on a table
// nobody but the owner may lock so (a buyer's reads do not stand in its way, and no lock a buyer
// may take does) and finds the database where the plan left it.
void claimStep(QSqlDatabase &db, int version)
{
    try {
        engines::exec(db, QStringLiteral("LOCK TABLE korva.usuario IN EXCLUSIVE MODE NOWAIT"));
    } catch (const db::Error &) {
        throw db::Error(QStringLiteral("Outra atualização deste banco está em andamento."));
    }
    if (databaseSchemaVersion(db) != version)
        throw db::Error(QStringLiteral("Outra atualização levou o banco à versão %1 enquanto esta "
                                       "começava: rode o comando de novo.")
                            .arg(databaseSchemaVersion(db)));
    // a step waits for the tables it changes only so long: a session that keeps one (an open
    // transaction) is named, and the step is done again later
    engines::exec(db, QStringLiteral("SET LOCAL lock_timeout = '10s'"));
}

} // namespace

namespace {

// What a step still owes once committed: this program's code (every step), and the data the
// database keeps by itself made again (the steps that change how it is derived).
const QString owesCode = QStringLiteral("codigo");
const QString owesDeliveryScores = QStringLiteral("resumo_entregas");
const QString owesPendingTotals = QStringLiteral("pendentes_totais");

// The table of what is owed, made by the first step that runs on a database without it (as
// schema.def makes it, so that the database ends like a new one).
void recordOwed(QSqlDatabase &db, engines::Kind kind, const Step &step)
{
    if (!engines::tableExists(db, QStringLiteral("korva.atualizacao_pendente")))
        execAll(db, tableStatements(kind, QStringLiteral("korva.atualizacao_pendente")));
    QStringList owed{owesCode};
    if (step.rebuildsDeliveryScores)
        owed << owesDeliveryScores;
    if (step.rebuildsPendingTotals)
        owed << owesPendingTotals;
    for (const QString &task : std::as_const(owed)) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO korva.atualizacao_pendente (tarefa, desde_versao) "
                                 "SELECT ?, ? FROM dual WHERE NOT EXISTS (SELECT 1 FROM "
                                 "korva.atualizacao_pendente WHERE tarefa = ?)"));
        q.addBindValue(task);
        q.addBindValue(step.to);
        q.addBindValue(task);
        if (!q.exec())
            throw db::Error(q.lastError().databaseText(), q.lastQuery());
    }
}

// The last step's program pays what every step done so far owes, in the last step's transaction.
void payOwed(QSqlDatabase &db)
{
    QStringList owed;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT tarefa FROM korva.atualizacao_pendente")))
            throw db::Error(q.lastError().databaseText(), q.lastQuery());
        while (q.next())
            owed << q.value(0).toString();
    }
    if (owed.contains(owesCode)) {
        installCode(db);
        syncUserRoles(db);
    }
    if (owed.contains(owesDeliveryScores))
        rebuildDeliveryScores(db);
    if (owed.contains(owesPendingTotals))
        rebuildPendingTotals(db);
    engines::exec(db, QStringLiteral("DELETE FROM korva.atualizacao_pendente"));
}

// SQLite: the copies of the folder earlier attempts made, oldest version first.
QStringList copiesOf(const QString &folder)
{
    const QFileInfo info(folder);
    QStringList out;
    const QStringList names = info.absoluteDir().entryList(
        {info.fileName() + QStringLiteral(".before-v*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        out << info.absoluteDir().filePath(name);
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return a.section(QStringLiteral(".before-v"), -1).toInt() <
               b.section(QStringLiteral(".before-v"), -1).toInt();
    });
    return out;
}

} // namespace

int upgradeSchema(QSqlDatabase &db, const UpgradeObserver &observer, int target)
{
    ensureRoutinesRegistered();
    const engines::Kind kind = engines::kindOf(db);
    const bool pg = kind == engines::Kind::PostgreSQL;
    if (target <= 0 || target > schemaVersion())
        target = schemaVersion();
    // SQLite: one upgrade at a time by a lock on a file beside the database, for the whole run
    std::optional<engines::RunLock> fileLock;
    if (!pg) {
        fileLock.emplace(db, QStringLiteral("korva-upgrade"));
        if (!fileLock->acquired())
            throw db::Error(QStringLiteral("Outra atualização deste banco está em andamento."));
    }
    const int from = databaseSchemaVersion(db);
    if (from <= 0 || from > schemaVersion())
        throw SchemaVersionError(from, schemaVersion());
    const QList<UpgradeStep> plan = upgradePlan(from, target);
    if (plan.isEmpty())
        return from;

    // SQLite: the folder as it was before the first step of the first attempt, beside it, until
    // the last step is done: an attempt that stopped left it, and a later one keeps it (what was
    // written between the attempts is not in it)
    QString copy;
    if (!pg) {
        const QStringList earlier = copiesOf(folderOf(db));
        copy = earlier.isEmpty() ? QStringLiteral("%1.before-v%2").arg(folderOf(db)).arg(from)
                                 : earlier.first();
        if (earlier.isEmpty())
            copyFolder(db, copy);
        if (observer.copied)
            observer.copied(copy);
    }
    int version = from;
    for (const UpgradeStep &planned : plan) {
        const Step &step = *std::find_if(steps().begin(), steps().end(),
                                         [&](const Step &s) { return s.to == planned.to; });
        if (observer.starting)
            observer.starting(planned);
        QElapsedTimer clock;
        clock.start();
        try {
            engines::exec(db, pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN EXCLUSIVE"));
            if (pg)
                claimStep(db, version);
            step.apply(db, kind);
            recordOwed(db, kind, step);
            // the program's last step pays what every step so far owes, whichever run did them
            if (step.to == schemaVersion())
                payOwed(db);
            recordSchemaVersion(db, version, step.to, planned.description, clock.elapsed());
            engines::exec(db, QStringLiteral("COMMIT"));
        } catch (const std::exception &e) {
            const auto *error = dynamic_cast<const db::Error *>(&e);
            QString why = error ? error->message() : QString::fromUtf8(e.what());
            if (pg && error && error->nativeCode() == QStringLiteral("55P03")) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                const QString holders = lockHolders(db);
                why =
                    QStringLiteral("uma tabela que o passo altera está em uso por outra sessão "
                                   "há mais de 10 s%1; feche-a ou espere, e rode de novo")
                        .arg(holders.isEmpty() ? QString() : QStringLiteral(" (") + holders + u')');
            }
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            throw db::Error(QStringLiteral("O passo %1 → %2 (%3) falhou e foi desfeito; o banco "
                                           "ficou na versão %4: %5")
                                .arg(version)
                                .arg(step.to)
                                .arg(planned.description)
                                .arg(version)
                                .arg(why),
                            error ? error->statement() : QString(),
                            error ? error->nativeCode() : QString(), QStringLiteral("upgrade"));
        }
        if (observer.done)
            observer.done(planned, clock.elapsed());
        version = step.to;
    }
    // every copy an attempt made goes once the last step is done
    if (!pg && version == schemaVersion())
        for (const QString &earlier : copiesOf(folderOf(db)))
            QDir(earlier).removeRecursively();
    return version;
}

} // namespace korva::erpdb
