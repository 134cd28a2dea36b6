#include "Connection.h"

#include "Error.h"
#include "Query.h"

#include "../engines/Engine.h"

#include <QAtomicInt>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace korva::db {

namespace {

QHash<QString, Connection *> &registry()
{
    static QHash<QString, Connection *> r;
    return r;
}

} // namespace

Connection::Connection(const QString &aliasName, QObject *parent)
    : QObject(parent), m_alias(aliasName)
{
    setObjectName(aliasName);
    registry().insert(aliasName.toLower(), this);
}

Connection::~Connection()
{
    m_dataSets.clear(); // the queries hold a guarded pointer to it
    if (!m_ownConnectionName.isEmpty()) {
        m_db = QSqlDatabase();
        engines::close(m_ownConnectionName);
    }
    auto &r = registry();
    auto it = r.find(m_alias.toLower());
    if (it != r.end() && it.value() == this)
        r.erase(it);
}

Connection *Connection::find(const QString &aliasName)
{
    return registry().value(aliasName.toLower(), nullptr);
}

QList<Connection *> Connection::all()
{
    return registry().values();
}

Connection &Connection::byName(const QString &aliasName)
{
    Connection *c = find(aliasName);
    if (!c)
        throw Error(QStringLiteral("Conexão \"%1\" não existe").arg(aliasName));
    return *c;
}

void Connection::attach(QSqlDatabase *handle)
{
    if (!handle || !handle->isValid() || !handle->isOpen())
        throw Error(QStringLiteral("A conexão do hospedeiro não está aberta"));
    if (isConnected())
        close();
    m_db = *handle; // a copy shares the host's session and transaction
    m_attached = true;
}

void Connection::detach()
{
    if (!m_attached)
        return;
    m_db = QSqlDatabase();
    m_attached = false;
}

bool Connection::isConnected() const
{
    return m_attached || (!m_ownConnectionName.isEmpty() && m_db.isOpen());
}

void Connection::setParams(const QStringList &lines)
{
    if (isConnected())
        throw Error(
            QStringLiteral("Os parâmetros da conexão só podem ser trocados com a conexão fechada"));
    m_params = lines;
}

QString Connection::param(const QString &key) const
{
    for (const QString &line : m_params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (line.left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void Connection::open()
{
    if (isConnected())
        return;
    if (!m_login)
        throw Error(QStringLiteral("A conexão \"%1\" não tem configuração de acesso").arg(m_alias));
    const LoginSettings settings = m_login(*this);
    if (settings.server.isEmpty())
        throw Error(QStringLiteral("Servidor do banco de dados não configurado"));
    engines::Target target = engines::parseTarget(settings.server);
    if (!settings.user.isEmpty())
        target.user = settings.user;
    if (!settings.password.isEmpty())
        target.password = settings.password;
    static QAtomicInt counter;
    m_ownConnectionName =
        QStringLiteral("korva-own-%1-%2").arg(m_alias).arg(counter.fetchAndAddRelaxed(1));
    m_db = engines::open(target, m_ownConnectionName);
    if (afterConnect) {
        try {
            afterConnect(*this);
        } catch (...) {
            m_db = QSqlDatabase();
            engines::close(m_ownConnectionName);
            m_ownConnectionName.clear();
            throw;
        }
    }
}

void Connection::reconnect()
{
    if (m_attached) {
        engines::reopen(m_db); // the host's handle shares the driver, so it is reopened too
        if (afterReconnect)
            afterReconnect(*this);
        return;
    }
    // a log-in of its own: afterConnect sets the new session up
    if (!m_ownConnectionName.isEmpty()) {
        m_db = QSqlDatabase();
        engines::close(m_ownConnectionName);
        m_ownConnectionName.clear();
    }
    open();
}

bool Connection::lost() const
{
    if (!isConnected())
        return false;
    if (engines::connectionLost(m_db))
        return true;
    // a session the server has just ended may not look broken until it is used
    QSqlQuery probe(m_db);
    return !probe.exec(QStringLiteral("SELECT 1")) && engines::connectionLost(m_db);
}

void Connection::closeDataSets()
{
    const auto dataSets = m_dataSets;
    for (Query *query : dataSets)
        query->close();
}

void Connection::close()
{
    closeDataSets();
    if (m_attached) {
        detach();
        return;
    }
    if (!m_ownConnectionName.isEmpty()) {
        m_db = QSqlDatabase();
        engines::close(m_ownConnectionName);
        m_ownConnectionName.clear();
    }
}

QSqlDatabase Connection::database()
{
    open();
    return m_db;
}

void Connection::controlFailed(const QSqlQuery &query, const QString &sql)
{
    const QSqlError error = query.lastError();
    const QString text = error.databaseText().trimmed().isEmpty() ? error.driverText()
                                                                  : error.databaseText().trimmed();
    QSqlDatabase db = m_db;
    if (engines::databaseBusy(db.driver(), error.nativeErrorCode()))
        throw Busy(engines::kindOf(db) == engines::Kind::PostgreSQL ? Busy::heldText({})
                                                                    : Busy::text(),
                   sql + u'\n' + text, error.nativeErrorCode());
    if (engines::connectionLost(db) || engines::sessionEndedCode(error.nativeErrorCode()))
        throw ConnectionLost(ConnectionLost::text(), sql + u'\n' + text, error.nativeErrorCode());
    throw Error(text, sql, error.nativeErrorCode());
}

void Connection::execControl(const QString &sql)
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!query.exec(sql))
        controlFailed(query, sql);
}

void Connection::startTransaction()
{
    m_applied.clear();
    QSqlDatabase db = database();
    // deferred, a unit that reads and then writes can find another writer in the way half-way
    // (SQLite then refuses at once, without waiting)
    execControl(engines::kindOf(db) == engines::Kind::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                             : QStringLiteral("BEGIN"));
}

QString Connection::forUpdate()
{
    return engines::kindOf(database()) == engines::Kind::PostgreSQL ? QStringLiteral(" FOR UPDATE")
                                                                    : QString();
}

void Connection::commit()
{
    const QList<Applied> applied = std::exchange(m_applied, {});
    QVariant transactionId;
    if (engines::kindOf(database()) == engines::Kind::PostgreSQL) {
        // null when the transaction wrote nothing: losing its commit then loses nothing
        QSqlQuery id(m_db);
        if (!id.exec(QStringLiteral("SELECT txid_current_if_assigned()")))
            controlFailed(id, id.lastQuery());
        if (id.next())
            transactionId = id.value(0);
    }
    if (beforeCommit)
        beforeCommit();
    try {
        execControl(QStringLiteral("COMMIT"));
    } catch (const Busy &) {
        // SQLite keeps the transaction open after a refused COMMIT: later statements would join
        // it and vanish with it
        try {
            if (inTransaction())
                execControl(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // the refusal is the failure worth reporting
        }
        throw;
    } catch (const ConnectionLost &lost) {
        // a server that ended the session said so, and ending it rolled the work back; a
        // connection that just broke may have carried the commit first: nobody can tell yet
        if (lost.nativeCode().startsWith(QStringLiteral("57P")) ||
            lost.nativeCode() == QStringLiteral("25P03") || transactionId.isNull())
            throw;
        m_uncertainTransaction = transactionId;
        m_uncertainOutcome = Outcome::Unknown;
        for (const Applied &a : applied)
            if (a.query)
                a.query->commitUncertain(a.lastChange);
        throw ConnectionLost(ConnectionLost::uncertainText(), lost.statement(), lost.nativeCode(),
                             QStringLiteral("COMMIT"), true);
    }
}

void Connection::rollback()
{
    m_applied.clear();
    execControl(QStringLiteral("ROLLBACK"));
}

void Connection::noteApplied(Query *query, qint64 lastChange)
{
    for (Applied &a : m_applied)
        if (a.query == query) {
            a.lastChange = std::max(a.lastChange, lastChange);
            return;
        }
    m_applied.append({query, lastChange});
}

Connection::Outcome Connection::uncertainCommitOutcome()
{
    if (m_uncertainOutcome != Outcome::Unknown || !m_uncertainTransaction.isValid() ||
        !isConnected() || lost())
        return m_uncertainOutcome;
    QSqlQuery status(m_db);
    status.prepare(QStringLiteral("SELECT txid_status(?)"));
    status.addBindValue(m_uncertainTransaction);
    if (!status.exec())
        controlFailed(status, status.lastQuery());
    const QString fate = status.next() ? status.value(0).toString() : QString();
    // "in progress" while the old session has not yet noticed it is gone; null when too old
    if (fate == QStringLiteral("committed"))
        m_uncertainOutcome = Outcome::Committed;
    else if (fate == QStringLiteral("aborted"))
        m_uncertainOutcome = Outcome::RolledBack;
    return m_uncertainOutcome;
}

QStringList Connection::lockHolders(const QString &table, const QString &tuple)
{
    QStringList holders;
    if (table.isEmpty() || !isConnected() || engines::kindOf(m_db) != engines::Kind::PostgreSQL)
        return holders;
    const auto ask = [&](const QString &sql, const QVariantList &values) {
        QSqlQuery query(m_db);
        query.prepare(sql);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            return; // who it was is a courtesy: the refusal is told without it
        while (query.next())
            holders << query.value(0).toString();
    };
    const QString activity = QStringLiteral(
        "SELECT DISTINCT a.usename FROM pg_catalog.pg_locks l JOIN pg_catalog.pg_stat_activity a "
        "ON a.pid = l.pid WHERE l.granted AND l.pid <> pg_catalog.pg_backend_pid() AND ");
    // the row's locker is the transaction its xmax names (one locker; several share a
    // multitransaction, told by the table instead)
    if (!tuple.isEmpty())
        ask(activity + QStringLiteral("l.locktype = 'transactionid' AND l.transactionid = "
                                      "(SELECT t.xmax FROM %1 t WHERE t.ctid = ?::tid) ORDER BY 1")
                           .arg(m_db.driver()->escapeIdentifier(table, QSqlDriver::TableName)),
            {tuple});
    if (holders.isEmpty())
        ask(activity + QStringLiteral("l.database = (SELECT oid FROM pg_catalog.pg_database WHERE "
                                      "datname = pg_catalog.current_database()) AND l.relation IN "
                                      "(SELECT c.oid FROM pg_catalog.pg_class c JOIN "
                                      "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE "
                                      "c.relname = ? AND n.nspname LIKE 'korva%') AND l.mode IN "
                                      "('RowShareLock', 'RowExclusiveLock') ORDER BY 1"),
            {table});
    return holders;
}

bool Connection::inTransaction()
{
    return isConnected() && engines::inTransaction(m_db);
}

void Connection::runAtomically(const std::function<void()> &work)
{
    if (inTransaction()) {
        execControl(QStringLiteral("SAVEPOINT korva_atomic"));
        try {
            work();
        } catch (...) {
            execControl(QStringLiteral("ROLLBACK TO SAVEPOINT korva_atomic"));
            execControl(QStringLiteral("RELEASE SAVEPOINT korva_atomic"));
            throw;
        }
        execControl(QStringLiteral("RELEASE SAVEPOINT korva_atomic"));
        return;
    }
    startTransaction();
    try {
        work();
    } catch (...) {
        try {
            rollback();
        } catch (...) {
            // the original failure is the one worth reporting
        }
        throw;
    }
    commit();
}

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    if (!m_connection.inTransaction())
        m_connection.startTransaction();
    m_open = m_connection.inTransaction();
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        if (m_connection.inTransaction())
            m_connection.rollback();
    } catch (...) {
        // nothing sensible to do while unwinding
    }
}

void Transaction::commit()
{
    m_done = true;
    if (m_connection.inTransaction()) {
        m_connection.commit();
        return;
    }
    // a transaction the server dropped with its connection took the work with it: reporting
    // it saved would lose it silently (one committed by a unit of work inside this one is done)
    if (m_open && m_connection.isConnected() && engines::connectionLost(m_connection.database()))
        throw ConnectionLost(ConnectionLost::text(),
                             QStringLiteral("A conexão caiu antes da confirmação (COMMIT)."));
}

void Transaction::rollback()
{
    m_done = true;
    if (m_connection.inTransaction())
        m_connection.rollback();
}

} // namespace korva::db
