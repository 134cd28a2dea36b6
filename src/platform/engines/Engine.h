#pragma once

#include "../db/DbExport.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QSqlQuery;
struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace korva::engines {

// Everything that differs between the two database engines lives here; the rest of the system
// writes one SQL text and calls the function kit (see Kit.md beside this file).
enum class Kind { SQLite, PostgreSQL };

// Where a database is: "sqlite:DIR" (one file per schema in DIR) or a PostgreSQL URL
// ("postgresql://user:password@host:port/dbname").
struct KORVA_DB_EXPORT Target
{
    Kind kind = Kind::SQLite;
    QString location; // SQLite: the folder; PostgreSQL: the URL as given
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // libpq settings given in the address's query (?sslmode=verify-full&sslrootcert=/path):
    // sslmode, sslrootcert, sslcert, sslkey, sslcrl, connect_timeout; "key=value" each
    QStringList options;
};

// Reads "sqlite:DIR" or "postgresql://user[:password]@host[:port]/db[?key=value&...]"; a query
// key other than host and the libpq settings above is refused.
KORVA_DB_EXPORT Target parseTarget(const QString &spec);

// The ERP's schemas, in the order they are searched.
KORVA_DB_EXPORT const QStringList &schemaNames();

// Opens a connection registered in Qt under connectionName and prepares its session: SQLite
// gets its schema files attached, its pragmas and the function kit; PostgreSQL gets its
// search_path. Throws db::Error when the database cannot be opened.
KORVA_DB_EXPORT QSqlDatabase open(const Target &target, const QString &connectionName);

// Throws db::Error when a SQLite folder holds no database (open() would make a new, empty one
// there); a server's database is checked by connecting.
KORVA_DB_EXPORT void requireExisting(const Target &target);

// Closes and unregisters a connection opened with open().
KORVA_DB_EXPORT void close(const QString &connectionName);

KORVA_DB_EXPORT Kind kindOf(const QSqlDatabase &db);

// True while the session has an open transaction, whoever started it.
KORVA_DB_EXPORT bool inTransaction(const QSqlDatabase &db);
// Whether the server connection is known to be broken (the server went away).
KORVA_DB_EXPORT bool connectionLost(const QSqlDatabase &db);
KORVA_DB_EXPORT bool connectionLost(const QSqlDriver *driver);
// Whether a statement's SQLSTATE says the session is gone (the server shutting down or ending
// it, class 57P and 25P03, or a connection failure, class 08): the driver may tell the
// connection is broken only afterwards.
KORVA_DB_EXPORT bool sessionEndedCode(const QString &sqlState);
// SQLite: another connection holds the lock the statement needed, past the busy timeout.
// PostgreSQL: a lock another session holds was waited for past lockTimeoutSeconds(), or the
// server broke a deadlock or a serialization conflict by failing this statement. Either way
// the transaction is lost as a whole and may be tried again.
KORVA_DB_EXPORT bool databaseBusy(const QSqlDriver *driver, const QString &nativeCode);
// How long a PostgreSQL statement waits for a row or table another session holds.
KORVA_DB_EXPORT int lockTimeoutSeconds();
// Opens a PostgreSQL session again on a connection whose server went away, with the same
// server, user and settings, and prepares it as open() does. Throws db::ConnectionLost while
// the server cannot be reached. A SQLite file needs nothing.
KORVA_DB_EXPORT void reopen(QSqlDatabase &db);

// One run at a time of a named job over a database, across processes and machines that share
// it: a PostgreSQL advisory lock of the session, or on SQLite an exclusive lock of a file in
// the database folder. The system takes it back when the holder dies, so a crashed run never
// leaves it behind.
class KORVA_DB_EXPORT RunLock
{
public:
    RunLock(QSqlDatabase &db, const QString &job);
    ~RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;
    // false when another run holds it
    bool acquired() const { return m_acquired; }

private:
    QSqlDatabase m_db;
    qint64 m_key = 0;
    int m_fd = -1;
    bool m_acquired = false;
};

// Creates the function kit's own objects in an empty database (dual, sequences table, the
// PostgreSQL functions). Safe to run again.
KORVA_DB_EXPORT void installKit(QSqlDatabase &db);

// Creates a sequence on either engine (SQLite keeps sequences in a kit table).
KORVA_DB_EXPORT void createSequence(QSqlDatabase &db, const QString &qualifiedName,
                                    qint64 start = 1);

// Makes the next value of a sequence last + 1.
KORVA_DB_EXPORT void setSequence(QSqlDatabase &db, const QString &qualifiedName, qint64 last);

// Checks foreign keys at the end of the current transaction instead of at each statement (for
// loading related tables one after the other). PostgreSQL's keys must be DEFERRABLE.
KORVA_DB_EXPORT void deferForeignKeys(QSqlDatabase &db);

// Makes sure the session has one of the application's roles: on PostgreSQL the user must be a
// member that inherits it (the server checks membership, so the secret is not sent), otherwise the
// log-in fails with a message naming the role. SQLite has no roles: nothing to do.
KORVA_DB_EXPORT void enableRole(QSqlDatabase &db, const QStringList &roles, const QString &secret);

// What the database declares of each column of an executed query, beyond what Qt reports
// (SQLite reports a computed column by its first row's value, and NUMERIC columns as text).
enum class DeclaredType { Unknown, Integer, Float, Text, Date, DateTime, Blob };
KORVA_DB_EXPORT QList<DeclaredType> declaredTypes(const QSqlQuery &query);

// The positional marker for a bound value. PostgreSQL gives a parameter the type of what it is
// compared with, so a fraction meeting an integer column would be rounded (1.5 finding 2);
// such a value is marked as double precision. Anything else is a plain "?".
KORVA_DB_EXPORT QString parameterMarker(Kind kind, const QVariant &value);

// PostgreSQL: a password as the server stores it (SCRAM verifier, made by libpq on this side), so
// that the password itself never travels in a statement the server might log.
KORVA_DB_EXPORT QString encryptedPassword(const QSqlDatabase &db, const QString &user,
                                          const QString &password);

// Gathers the planner's statistics of the ERP's tables (after a bulk load, or when a table has
// grown much since it was last done).
KORVA_DB_EXPORT void updateStatistics(QSqlDatabase &db);

// Whether a table (or view) "schema.name" exists in the database.
KORVA_DB_EXPORT bool tableExists(QSqlDatabase &db, const QString &qualifiedName);

// Runs one statement and throws db::Error on failure.
KORVA_DB_EXPORT void exec(QSqlDatabase &db, const QString &sql);

// Runs a script of statements separated by lines holding only ";" or "/" (so bodies of
// PostgreSQL functions may contain semicolons). Lines starting with "--" at statement start
// are comments.
KORVA_DB_EXPORT void execScript(QSqlDatabase &db, const QString &script);

// SQLite session state kept by the registered functions of one connection (the current
// company, the user, settings of the kit).
struct KORVA_DB_EXPORT SqliteSession
{
    QString user;
    QHash<QString, QString> settings;
    QVariantHash state; // anything else a registered routine keeps for the session
};
using SqliteSessionPtr = std::shared_ptr<SqliteSession>;

// Extra C++ functions that must exist on every SQLite connection (the ERP's server routines
// register themselves here). Called right after the kit is registered.
using SqliteExtension = std::function<void(sqlite3 *, const SqliteSessionPtr &)>;
KORVA_DB_EXPORT void addSqliteExtension(const QString &name, SqliteExtension extension);

// Registers fn under name with the given number of arguments (-1: any) on a SQLite handle;
// the session travels with it. Throws db::Error when SQLite refuses.
using SqliteFunction = void (*)(::sqlite3_context *, int, ::sqlite3_value **);
KORVA_DB_EXPORT void registerSqliteFunction(sqlite3 *handle, const char *name, int args,
                                            SqliteFunction fn, const SqliteSessionPtr &session,
                                            bool deterministic = false);
KORVA_DB_EXPORT SqliteSession &sqliteSessionOf(::sqlite3_context *context);

KORVA_DB_EXPORT sqlite3 *sqliteHandle(const QSqlDatabase &db);

} // namespace korva::engines
