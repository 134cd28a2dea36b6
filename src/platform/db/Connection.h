#pragma once

#include "DbExport.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace korva::db {

class Query;

// What a connection needs to log in on its own (no host handle): where the database is, who
// logs in, and the secret of the application role. Never built into the code: an installation
// setting or the environment supplies it.
struct KORVA_DB_EXPORT LoginSettings
{
    QString server; // "sqlite:DIR" or "postgresql://host:port/db"
    QString user;
    QString password;
    QString rolePassword;
};

// A named database connection. Queries find it by its alias, without regard to case. It is
// either attached to a handle the host owns (the normal case: same session, same transaction)
// or logged in on its own with its parameter list and login settings.
class KORVA_DB_EXPORT Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(const QString &aliasName, QObject *parent = nullptr);
    ~Connection() override;

    static Connection *find(const QString &aliasName);
    // every connection there is
    static QList<Connection *> all();
    // As find(), but a missing alias is an error.
    static Connection &byName(const QString &aliasName);

    QString aliasName() const { return m_alias; }

    void attach(QSqlDatabase *handle);
    void detach();
    bool isAttached() const { return m_attached; }
    bool isConnected() const;

    // The parameter list, one "KEY=value" line each. Replaceable only while not connected.
    QStringList params() const { return m_params; }
    void setParams(const QStringList &lines);
    QString param(const QString &key) const;

    // Own log-in: where the settings come from, and the step that runs right after it.
    using LoginProvider = std::function<LoginSettings(const Connection &)>;
    void setLoginProvider(LoginProvider provider) { m_login = std::move(provider); }
    std::function<void(Connection &)> afterConnect;

    // Logs in on its own unless attached or already connected.
    void open();
    // After the server dropped the session: opens it again with the same server, user and
    // settings (the host's handle too, when attached), then runs afterReconnect. The queries
    // keep their rows; a transaction that was open is gone with everything it wrote.
    void reconnect();
    // The session's own set-up that a new server session needs again (company, language).
    std::function<void(Connection &)> afterReconnect;
    // Runs right before COMMIT is sent, while the transaction still holds its locks (where
    // a caller must order its commits, as a load test replaying them does).
    std::function<void()> beforeCommit;
    // Whether the server closed this session (asks the server when in doubt).
    bool lost() const;
    // Closes every dataset of the connection, then detaches from the host's handle or ends the
    // own log-in. A host's connection is never closed.
    void close();

    // The database to run statements on; logs in on its own when needed.
    QSqlDatabase database();

    // SQLite: a transaction takes the write lock when it begins (it is begun to write), so a
    // busy database is waited for before anything is read or written.
    void startTransaction();
    // A commit whose answer the lost connection took (ConnectionLost, uncertain) leaves the
    // queries whose changes it carried to ask, before they write again, what became of it.
    void commit();
    void rollback();
    bool inTransaction();
    // The clause that locks the rows a SELECT reads until the transaction ends: " FOR UPDATE"
    // on PostgreSQL; nothing on SQLite, whose writing transaction holds the whole database.
    QString forUpdate();

    // What became of the last commit whose answer was lost, asked of the server (PostgreSQL
    // keeps every transaction's fate); Unknown while the session is not back or the server
    // cannot tell.
    enum class Outcome { Unknown, Committed, RolledBack };
    Outcome uncertainCommitOutcome();
    // PostgreSQL: the logins of the other sessions that hold the row at `tuple` ("(0,1)") of the
    // table (unqualified name), or, when that row cannot be told, rows of the table for writing;
    // asked after a Busy, with no transaction open. Empty on SQLite or when nobody does any more.
    QStringList lockHolders(const QString &table, const QString &tuple);
    // A query whose changes the open transaction carries (the data layer tells it).
    void noteApplied(Query *query, qint64 lastChange);
    // Runs work so that either all of its writes stay or none: inside an open transaction
    // through a savepoint, otherwise in a transaction of its own.
    void runAtomically(const std::function<void()> &work);

    void registerDataSet(Query *query) { m_dataSets.insert(query); }
    void unregisterDataSet(Query *query) { m_dataSets.remove(query); }
    void closeDataSets();

private:
    void execControl(const QString &sql);
    [[noreturn]] void controlFailed(const QSqlQuery &query, const QString &sql);

    struct Applied
    {
        QPointer<Query> query;
        qint64 lastChange = 0;
    };
    QList<Applied> m_applied;
    QVariant m_uncertainTransaction; // the server's id of the commit whose answer was lost
    Outcome m_uncertainOutcome = Outcome::Unknown;

    QString m_alias;
    QStringList m_params;
    QSqlDatabase m_db;
    QString m_ownConnectionName;
    bool m_attached = false;
    LoginProvider m_login;
    QSet<Query *> m_dataSets;
};

// Transaction as a unit of work: starts one unless the session already has one, commits on
// commit(), rolls back on destruction when commit() never ran (also after an exception).
// A transaction whose connection was lost meanwhile fails its commit.
class KORVA_DB_EXPORT Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

private:
    Connection &m_connection;
    bool m_open = false;
    bool m_done = false;
};

} // namespace korva::db
