/*
 * Opens and closes an ERP session on an existing database and serialises jobs. openSession refuses
 * a schema the program does not match, clears rows left by ended sessions, sets the company and
 * writes the session parameters. endSession deletes this session's work rows. ExclusiveRun takes a
 * per-job turn, through a file lock on SQLite or korva.execucao_iniciar on PostgreSQL, and its
 * destructor gives back a PostgreSQL turn.
 */
#include "ErpDatabase.h"

#include "platform/db/Error.h"

#include <QSqlError>
#include <QSqlQuery>

namespace korva::erpdb {

namespace {

// Binds values by position and throws db::Error with the driver's text and the SQL, whether
// prepare or exec fails.
void exec(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw db::Error(q.lastError().databaseText(), sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw db::Error(q.lastError().databaseText(), sql);
}

} // namespace

QSqlDatabase openSession(const engines::Target &target, const QString &connectionName, int company,
                         int language)
{
    engines::requireExisting(target);
    QSqlDatabase db = engines::open(target, connectionName);
    // a schema the program does not match is refused before anything is written
    try {
        checkSchemaVersion(db);
    } catch (...) {
        // Drops this function's handle before closing, so no live copy of the named connection
        // remains.
        db = QSqlDatabase();
        engines::close(connectionName);
        throw;
    }
    // the work rows of sessions that ended (a crash, a lost connection) go
    exec(db, "SELECT sessoes_encerradas_apagar() FROM dual", {});
    // The company is bound as a double.
    exec(db, "SELECT pkg_korva_set_empresa(?) FROM dual", {double(company)});
    handOverSession(db, company, language);
    return db;
}

// With language 2 and company 5, this writes ("*BDE*LANGUAGE", "2", 1) and ("*BDE*DEFAULT
// COMPANY", "5", 2).
void handOverSession(QSqlDatabase &db, int company, int language)
{
    // the session parameters a module reads when it synchronises, in the order of N_VALUE
    const QStringList parameters{QStringLiteral("LANGUAGE=%1").arg(language),
                                 QStringLiteral("DEFAULT COMPANY=%1").arg(company)};
    int order = 0;
    for (const QString &line : parameters) {
        const qsizetype eq = line.indexOf(u'=');
        exec(db,
             "INSERT INTO korva.korva_session (name, c_value, n_value, sessao) VALUES (?, ?, ?, "
             "sessao_id())",
             {"*BDE*" + line.left(eq), line.mid(eq + 1), ++order});
    }
}

// Each DELETE's error is ignored, so one failing table does not stop the others.
void endSession(QSqlDatabase &db)
{
    if (!db.isOpen() || engines::connectionLost(db))
        return;
    for (const char *table :
         {"korva.clausula_in", "korva.korva_session", "korva_fis.inconsistencia_contabilizacao"}) {
        QSqlQuery q(db);
        q.exec(
            QStringLiteral("DELETE FROM %1 WHERE sessao = sessao_id()").arg(QLatin1String(table)));
    }
}

// SQLite always uses the file lock, whether or not the job writes. A PostgreSQL job that does not
// write counts as acquired without asking the server.
ExclusiveRun::ExclusiveRun(QSqlDatabase &db, const QString &job, bool writes) : m_db(db), m_job(job)
{
    if (engines::kindOf(db) == engines::Kind::SQLite) {
        m_fileLock = std::make_unique<engines::RunLock>(db, job);
        m_acquired = m_fileLock->acquired();
        return;
    }
    if (!writes) {
        m_acquired = true;
        return;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT korva.execucao_iniciar(?)"));
    q.addBindValue(job);
    if (!q.exec() || !q.next())
        throw db::Error(q.lastError().databaseText(), q.lastQuery(),
                        q.lastError().nativeErrorCode());
    m_holder = q.value(0).toString();
    // A null result means the turn was granted; otherwise m_holder names who has it. Only here
    // does m_held become true, so the destructor releases only a turn taken on the server.
    m_acquired = m_held = q.isNull(0);
}

ExclusiveRun::~ExclusiveRun()
{
    if (!m_held || !m_db.isOpen() || engines::connectionLost(m_db))
        return; // a session that is gone gave its turn back with it
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT korva.execucao_encerrar(?)"));
    q.addBindValue(m_job);
    q.exec();
}

} // namespace korva::erpdb
