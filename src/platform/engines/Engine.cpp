#include "Engine.h"

#include "../db/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>
#include <QUrlQuery>
#include <cmath>
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korva::engines {

RunLock::RunLock(QSqlDatabase &db, const QString &job) : m_db(db)
{
    // one number per job, the same in every process (FNV-1a of its name)
    quint64 hash = 1469598103934665603ULL;
    for (const char c : job.toUtf8())
        hash = (hash ^ quint8(c)) * 1099511628211ULL;
    m_key = qint64(hash);
    if (kindOf(db) == Kind::PostgreSQL) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT pg_try_advisory_lock(?)"));
        q.addBindValue(m_key);
        m_acquired = q.exec() && q.next() && q.value(0).toBool();
        return;
    }
    // beside the database's files (its main file is kit.db in the database folder)
    const QString path =
        QFileInfo(db.databaseName()).absoluteDir().filePath(QStringLiteral("%1.lock").arg(job));
    // made writable by the folder's group (whoever runs first, a buyer's dry run or the
    // scheduled service, never keeps the others out); a lock needs no right to write, so a file
    // another made is opened for reading
    const QByteArray name = QFile::encodeName(path);
    m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (m_fd >= 0)
        ::fchmod(m_fd, 0660); // whatever the process's umask took away
    else
        m_fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    m_acquired = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

RunLock::~RunLock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // the lock goes with the descriptor
        return;
    }
    if (m_acquired && m_db.isOpen()) {
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("SELECT pg_advisory_unlock(?)"));
        q.addBindValue(m_key);
        q.exec();
    }
}

void registerSqliteKit(sqlite3 *handle, const SqliteSessionPtr &session); // SqliteKit.cpp

namespace {

struct Extensions
{
    QMutex mutex;
    QList<QPair<QString, SqliteExtension>> list;
};

Extensions &extensions()
{
    static Extensions e;
    return e;
}

db::Error sqlError(const QSqlError &error, const QString &statement, const QString &where)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return db::Error(text, statement, error.nativeErrorCode(), where);
}

void prepareSqlite(QSqlDatabase &db, const Target &target)
{
    exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    exec(db, QStringLiteral("PRAGMA case_sensitive_like = ON"));
    exec(db, QStringLiteral("PRAGMA main.journal_mode = DELETE"));
    const QDir dir(target.location);
    for (const QString &schema : schemaNames()) {
        QSqlQuery attach(db);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + schema);
        attach.addBindValue(dir.filePath(schema + QStringLiteral(".db")));
        if (!attach.exec())
            throw sqlError(attach.lastError(), attach.lastQuery(), QStringLiteral("ATTACH"));
        exec(db, QStringLiteral("PRAGMA %1.journal_mode = DELETE").arg(schema));
        // up to 32 MiB of each file's pages stay in the session (2 MiB by default): what the
        // buyer reads again and again, the orders still owed and their lines, is read once
        exec(db, QStringLiteral("PRAGMA %1.cache_size = -32768").arg(schema));
    }
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS main.dual (dummy TEXT)"));
    exec(
        db,
        QStringLiteral(
            "INSERT INTO main.dual (dummy) SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM main.dual)"));
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS main.kit_sequence ("
                            "name TEXT PRIMARY KEY, last_value INTEGER NOT NULL, "
                            "increment_by INTEGER NOT NULL DEFAULT 1)"));

    auto session = std::make_shared<SqliteSession>();
    session->user =
        target.user.isEmpty() ? qEnvironmentVariable("USER", QStringLiteral("KORVA")) : target.user;
    session->user = session->user.toUpper();
    sqlite3 *handle = sqliteHandle(db);
    registerSqliteKit(handle, session);
    QMutexLocker lock(&extensions().mutex);
    for (const auto &[name, extension] : std::as_const(extensions().list))
        extension(handle, session);
}

void preparePostgres(QSqlDatabase &db)
{
    // no schema another role may write is on the path (public least of all: a function or
    // operator planted there would be taken for the built-in one)
    exec(db, QStringLiteral("SET search_path TO ") + schemaNames().join(u',') +
                 QStringLiteral(",korva_kit,pg_catalog"));
    // the session's key, which its own work rows carry: its process id and random digits made
    // by the server, never sent by the client, so that no session can take another's
    exec(db, QStringLiteral(
                 "SELECT pg_catalog.set_config('korva.sessao', pg_catalog.pg_backend_pid()::text "
                 "|| '.' || pg_catalog.substr(pg_catalog.md5(pg_catalog.gen_random_uuid()::text "
                 "|| pg_catalog.gen_random_uuid()::text), 1, 24), false)"));
    // The statements' correlated subqueries make the planner's cost estimates large enough to
    // compile them with JIT, which costs more than a second each time and saves nothing here.
    exec(db, QStringLiteral("SET jit = off"));
    // The tables a buyer reads are the ones the server holds in memory: at the default cost of a
    // random read (a spinning disk's) the planner prefers reading every order ever placed to
    // looking up by key the few still owed, and the follow-up's cost grows with the years.
    exec(db, QStringLiteral("SET random_page_cost = 1.1"));
    // notices (an IF EXISTS that found nothing) are no news to a user or a log
    exec(db, QStringLiteral("SET client_min_messages = warning"));
    // a row another session keeps locked is waited for a few seconds, not for as long as that
    // session lives: the statement then fails, its transaction is rolled back and the buyer is
    // told who holds the row
    exec(db, QStringLiteral("SET lock_timeout = '%1s'").arg(lockTimeoutSeconds()));
}

} // namespace

Target parseTarget(const QString &spec)
{
    Target target;
    if (spec.startsWith(QStringLiteral("sqlite:"))) {
        target.kind = Kind::SQLite;
        target.location = spec.mid(7);
        if (target.location.isEmpty())
            throw db::Error(QStringLiteral("Pasta do banco SQLite não informada: ") + spec);
        return target;
    }
    if (spec.startsWith(QStringLiteral("postgresql://")) ||
        spec.startsWith(QStringLiteral("postgres://"))) {
        const QUrl url(spec);
        if (!url.isValid())
            throw db::Error(QStringLiteral("Endereço PostgreSQL inválido"));
        target.kind = Kind::PostgreSQL;
        target.location = spec;
        target.host = url.host();
        target.port = url.port(5432);
        target.database = url.path().mid(1);
        target.user = url.userName(QUrl::FullyDecoded);
        target.password = url.password(QUrl::FullyDecoded);
        // a socket folder may be given as ?host=/path; the connection's TLS, time-out and
        // keepalive settings go to libpq as they are
        static const QStringList settings{QStringLiteral("sslmode"),
                                          QStringLiteral("sslrootcert"),
                                          QStringLiteral("sslcert"),
                                          QStringLiteral("sslkey"),
                                          QStringLiteral("sslcrl"),
                                          QStringLiteral("connect_timeout"),
                                          QStringLiteral("keepalives"),
                                          QStringLiteral("keepalives_idle"),
                                          QStringLiteral("keepalives_interval"),
                                          QStringLiteral("keepalives_count"),
                                          QStringLiteral("tcp_user_timeout")};
        static const QRegularExpression plainValue(QStringLiteral("^[^\\s;'\"\\\\]+$"));
        const QUrlQuery query(url);
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (key == QStringLiteral("host")) {
                target.host = value;
            } else if (settings.contains(key) && plainValue.match(value).hasMatch()) {
                target.options << key + u'=' + value;
            } else {
                throw db::Error(QStringLiteral("Parâmetro de conexão não aceito no endereço do "
                                               "banco: %1 (use sslmode, sslrootcert, sslcert, "
                                               "sslkey, sslcrl, connect_timeout, keepalives, "
                                               "keepalives_idle, keepalives_interval, "
                                               "keepalives_count ou tcp_user_timeout, sem "
                                               "espaços)")
                                    .arg(key));
            }
        }
        // a server gone without a word (its machine off, the network cut) is found within a
        // minute, not after the system's two hours: unless the address says otherwise
        static const QList<std::pair<QString, QString>> keepalive{
            {QStringLiteral("keepalives"), QStringLiteral("1")},
            {QStringLiteral("keepalives_idle"), QStringLiteral("20")},
            {QStringLiteral("keepalives_interval"), QStringLiteral("10")},
            {QStringLiteral("keepalives_count"), QStringLiteral("3")},
            {QStringLiteral("tcp_user_timeout"), QStringLiteral("50000")}};
        for (const auto &[key, value] : keepalive)
            if (!query.hasQueryItem(key))
                target.options << key + u'=' + value;
        return target;
    }
    throw db::Error(QStringLiteral("Banco de dados desconhecido: use sqlite:PASTA ou "
                                   "postgresql://usuario@servidor:porta/banco"));
}

const QStringList &schemaNames()
{
    static const QStringList names{QStringLiteral("korva"),     QStringLiteral("korva_mat"),
                                   QStringLiteral("korva_fis"), QStringLiteral("korva_fin"),
                                   QStringLiteral("korva_ger"), QStringLiteral("korva_ven"),
                                   QStringLiteral("korva_rh")};
    return names;
}

QSqlDatabase open(const Target &target, const QString &connectionName)
{
    QSqlDatabase db;
    if (target.kind == Kind::SQLite) {
        if (!QDir().mkpath(target.location))
            throw db::Error(QStringLiteral("Não foi possível criar a pasta ") + target.location);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(QDir(target.location).filePath(QStringLiteral("kit.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        db.setHostName(target.host);
        db.setPort(target.port);
        db.setDatabaseName(target.database);
        db.setUserName(target.user);
        db.setPassword(target.password);
        db.setConnectOptions(target.options.join(u';'));
    }
    db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw sqlError(error, QString(), QStringLiteral("conexão"));
    }
    try {
        if (target.kind == Kind::SQLite)
            prepareSqlite(db, target);
        else
            preparePostgres(db);
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
    return db;
}

void requireExisting(const Target &target)
{
    if (target.kind == Kind::SQLite &&
        !QFileInfo::exists(QDir(target.location).filePath(QStringLiteral("korva_mat.db"))))
        throw db::Error(QStringLiteral("Não há banco de dados em ") +
                        QDir(target.location).absolutePath());
}

void close(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

Kind kindOf(const QSqlDatabase &db)
{
    return db.driverName() == QStringLiteral("QPSQL") ? Kind::PostgreSQL : Kind::SQLite;
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.data());
}

bool inTransaction(const QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    const QVariant v = db.driver()->handle();
    if (kindOf(db) == Kind::SQLite) {
        sqlite3 *handle = sqliteHandle(db);
        return handle && sqlite3_get_autocommit(handle) == 0;
    }
    if (!v.isValid() ||
        (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return false;
    PGconn *conn = *static_cast<PGconn *const *>(v.data());
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool connectionLost(const QSqlDatabase &db)
{
    if (kindOf(db) == Kind::SQLite)
        return false;
    // the driver closes a connection whose server went away
    return !db.isOpen() || connectionLost(db.driver());
}

bool connectionLost(const QSqlDriver *driver)
{
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return false;
    const QVariant v = driver->handle();
    if (!v.isValid() ||
        (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return false;
    PGconn *conn = *static_cast<PGconn *const *>(v.data());
    return conn && PQstatus(conn) == CONNECTION_BAD;
}

bool sessionEndedCode(const QString &sqlState)
{
    // the server ending the session (shutdown, crash, idle timeouts), or a connection failure;
    // a protocol violation is not cured by connecting again
    if (sqlState.startsWith(QStringLiteral("57P")) || sqlState == QStringLiteral("25P03"))
        return true;
    return sqlState.startsWith(QStringLiteral("08")) && sqlState != QStringLiteral("08P01");
}

int lockTimeoutSeconds()
{
    return 5;
}

bool databaseBusy(const QSqlDriver *driver, const QString &nativeCode)
{
    if (!driver)
        return false;
    if (driver->dbmsType() == QSqlDriver::PostgreSQL)
        return nativeCode == QStringLiteral("55P03") || nativeCode == QStringLiteral("40P01") ||
               nativeCode == QStringLiteral("40001");
    if (driver->dbmsType() != QSqlDriver::SQLite)
        return false;
    // SQLITE_BUSY or SQLITE_LOCKED, with or without an extended code
    const int primary = nativeCode.toInt() & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void reopen(QSqlDatabase &db)
{
    if (kindOf(db) == Kind::SQLite)
        return;
    db.close();
    if (!db.open())
        throw db::ConnectionLost(QStringLiteral("Não foi possível reconectar ao servidor: ") +
                                     sqlError(db.lastError(), QString(), QString()).message(),
                                 QString(), db.lastError().nativeErrorCode(),
                                 QStringLiteral("conexão"));
    preparePostgres(db);
}

QList<DeclaredType> declaredTypes(const QSqlQuery &query)
{
    const QSqlRecord record = query.record();
    QList<DeclaredType> types(record.count(), DeclaredType::Unknown);
    if (query.driver() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL) {
        // the column's type oid
        for (int c = 0; c < record.count(); ++c) {
            switch (record.field(c).typeID()) {
            case 16: // bool
            case 20: // int8
            case 21: // int2
            case 23: // int4
            case 26: // oid
                types[c] = DeclaredType::Integer;
                break;
            case 700:  // float4
            case 701:  // float8
            case 1700: // numeric
                types[c] = DeclaredType::Float;
                break;
            case 25:   // text
            case 1042: // bpchar
            case 1043: // varchar
                types[c] = DeclaredType::Text;
                break;
            case 1082:
                types[c] = DeclaredType::Date;
                break;
            case 1114: // timestamp
            case 1184: // timestamptz
                types[c] = DeclaredType::DateTime;
                break;
            case 17:
                types[c] = DeclaredType::Blob;
                break;
            default:
                break;
            }
        }
        return types;
    }
    const QSqlResult *result = query.result();
    const QVariant handle = result ? result->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return types;
    sqlite3_stmt *stmt = *static_cast<sqlite3_stmt *const *>(handle.data());
    if (!stmt)
        return types;
    for (int c = 0; c < record.count() && c < sqlite3_column_count(stmt); ++c) {
        const char *declared = sqlite3_column_decltype(stmt, c);
        if (!declared)
            continue; // an expression: its values tell
        const QByteArray t = QByteArray(declared).toUpper();
        if (t.contains("INT"))
            types[c] = DeclaredType::Integer;
        else if (t.contains("CHAR") || t.contains("TEXT") || t.contains("CLOB"))
            types[c] = DeclaredType::Text;
        else if (t.contains("BLOB"))
            types[c] = DeclaredType::Blob;
        else if (t.contains("DATE") || t.contains("TIME"))
            types[c] = DeclaredType::DateTime; // dates of the ERP may carry a time
        else if (t.contains("NUM") || t.contains("REAL") || t.contains("DOUB") ||
                 t.contains("FLOA") || t.contains("DEC"))
            types[c] = DeclaredType::Float;
    }
    return types;
}

QString parameterMarker(Kind kind, const QVariant &value)
{
    if (kind == Kind::PostgreSQL && value.typeId() == QMetaType::Double) {
        const double v = value.toDouble();
        if (std::isfinite(v) && v != std::trunc(v))
            return QStringLiteral("CAST(? AS double precision)");
    }
    return QStringLiteral("?");
}

QString encryptedPassword(const QSqlDatabase &db, const QString &user, const QString &password)
{
    const QVariant v = db.driver()->handle();
    if (kindOf(db) != Kind::PostgreSQL || !v.isValid() ||
        (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        throw db::Error(QStringLiteral("Senhas de usuários só existem no PostgreSQL"));
    PGconn *conn = *static_cast<PGconn *const *>(v.data());
    QByteArray plain = password.toUtf8();
    char *verifier =
        PQencryptPasswordConn(conn, plain.constData(), user.toUtf8().constData(), "scram-sha-256");
    plain.fill('\0');
    if (!verifier)
        throw db::Error(QStringLiteral("A senha não pôde ser cifrada: ") +
                        QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    const QString out = QString::fromLatin1(verifier);
    PQfreemem(verifier);
    return out;
}

void updateStatistics(QSqlDatabase &db)
{
    if (kindOf(db) == Kind::SQLite) {
        exec(db, QStringLiteral("ANALYZE")); // every attached schema
        return;
    }
    // the ERP's schemas only: the server's own catalogs are its administrator's business
    QSqlQuery tables(db);
    tables.prepare(
        QStringLiteral("SELECT quote_ident(table_schema) || '.' || quote_ident(table_name) "
                       "FROM information_schema.tables WHERE table_type = 'BASE TABLE' "
                       "AND table_schema = ANY (string_to_array(?, ','))"));
    tables.addBindValue(schemaNames().join(u','));
    if (!tables.exec())
        throw sqlError(tables.lastError(), tables.lastQuery(), QStringLiteral("statistics"));
    QStringList names;
    while (tables.next())
        names << tables.value(0).toString();
    tables.finish();
    for (const QString &name : std::as_const(names))
        exec(db, QStringLiteral("ANALYZE ") + name);
}

bool tableExists(QSqlDatabase &db, const QString &qualifiedName)
{
    const QString schema = qualifiedName.section(u'.', 0, 0).toLower();
    const QString name = qualifiedName.section(u'.', 1).toLower();
    QSqlQuery q(db);
    if (kindOf(db) == Kind::PostgreSQL) {
        q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"));
        q.addBindValue(schema + u'.' + name);
    } else {
        // the schema is an attached file's name, never a value: it cannot be bound
        if (!schemaNames().contains(schema) && schema != QStringLiteral("main"))
            return false;
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1.sqlite_master WHERE type IN ('table', "
                                 "'view') AND lower(name) = ?")
                      .arg(schema));
        q.addBindValue(name);
    }
    if (!q.exec())
        throw sqlError(q.lastError(), q.lastQuery(), QStringLiteral("catalog"));
    return q.next() && q.value(0).toBool();
}

void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw sqlError(query.lastError(), sql, QString());
}

void execScript(QSqlDatabase &db, const QString &script)
{
    QString statement;
    bool inDollar = false;
    const QStringList lines = script.split(u'\n');
    auto flush = [&]() {
        const QString text = statement.trimmed();
        statement.clear();
        if (!text.isEmpty())
            exec(db, text);
    };
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!inDollar && statement.trimmed().isEmpty() &&
            (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("--"))))
            continue;
        if (!inDollar && trimmed == QStringLiteral("/")) {
            flush();
            continue;
        }
        statement += line + u'\n';
        if (line.count(QStringLiteral("$$")) % 2 == 1)
            inDollar = !inDollar;
        // a SQLite trigger's body holds statements of its own: it ends at its END;
        static const QRegularExpression trigger(QStringLiteral("^\\s*CREATE\\s+(TEMP\\s+)?TRIGGER"),
                                                QRegularExpression::CaseInsensitiveOption);
        const bool inTrigger = trigger.match(statement).hasMatch() &&
                               trimmed.compare(QStringLiteral("END;"), Qt::CaseInsensitive) != 0;
        if (!inDollar && !inTrigger && trimmed.endsWith(u';'))
            flush();
    }
    flush();
}

void installKit(QSqlDatabase &db)
{
    if (kindOf(db) == Kind::SQLite)
        return; // the SQLite kit lives in C++ and its tables are made at every open
    QFile file(QStringLiteral(":/korva/engines/kit_postgresql.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("Roteiro do kit PostgreSQL ausente"));
    for (const QString &schema : schemaNames())
        exec(db, QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + schema);
    execScript(db, QString::fromUtf8(file.readAll()));
    preparePostgres(db);
}

void createSequence(QSqlDatabase &db, const QString &qualifiedName, qint64 start)
{
    if (kindOf(db) == Kind::PostgreSQL) {
        exec(db, QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1 START WITH %2")
                     .arg(qualifiedName.toLower())
                     .arg(start));
        return;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO main.kit_sequence (name, last_value, "
                                 "increment_by) VALUES (lower(?), ?, 1)"));
    query.addBindValue(qualifiedName.trimmed());
    query.addBindValue(start - 1);
    if (!query.exec())
        throw sqlError(query.lastError(), query.lastQuery(), QStringLiteral("sequence"));
}

void setSequence(QSqlDatabase &db, const QString &qualifiedName, qint64 last)
{
    QSqlQuery query(db);
    if (kindOf(db) == Kind::PostgreSQL)
        query.prepare(QStringLiteral("SELECT setval(lower(?), ?)"));
    else
        query.prepare(
            QStringLiteral("UPDATE main.kit_sequence SET last_value = ? WHERE name = lower(?)"));
    if (kindOf(db) == Kind::PostgreSQL) {
        query.addBindValue(qualifiedName.trimmed());
        query.addBindValue(last);
    } else {
        query.addBindValue(last);
        query.addBindValue(qualifiedName.trimmed());
    }
    if (!query.exec())
        throw sqlError(query.lastError(), query.lastQuery(), QStringLiteral("sequence"));
}

void deferForeignKeys(QSqlDatabase &db)
{
    exec(db, kindOf(db) == Kind::PostgreSQL ? QStringLiteral("SET CONSTRAINTS ALL DEFERRED")
                                            : QStringLiteral("PRAGMA defer_foreign_keys = ON"));
}

void enableRole(QSqlDatabase &db, const QStringList &roles, const QString &secret)
{
    Q_UNUSED(secret); // the server checks membership; the secret never travels
    if (kindOf(db) != Kind::PostgreSQL)
        return; // SQLite has no roles: every connection may do everything
    // A member that inherits one of the roles has its rights already, and so has the
    // database's owner; one that does not, or roles that do not exist, fail the log-in.
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = ANY (string_to_array(lower(?), ',')) "
        "AND pg_catalog.pg_has_role(session_user, rolname, 'USAGE') UNION ALL SELECT 1 FROM "
        "pg_catalog.pg_database d JOIN pg_catalog.pg_roles r ON r.oid = d.datdba WHERE "
        "d.datname = current_database() AND r.rolname = session_user"));
    query.addBindValue(roles.join(u','));
    if (!query.exec())
        throw sqlError(query.lastError(), query.lastQuery(), QStringLiteral("role"));
    if (!query.next())
        throw db::Error(
            QStringLiteral("O usuário do banco não tem o papel %1: peça ao "
                           "administrador do banco que o conceda (korva-admin "
                           "add-user, ou GRANT %2 TO ...).")
                .arg(roles.join(QStringLiteral(" ou ")).toUpper(), roles.value(0).toLower()),
            QString(), QString(), QStringLiteral("role"));
}

void addSqliteExtension(const QString &name, SqliteExtension extension)
{
    QMutexLocker lock(&extensions().mutex);
    for (auto &entry : extensions().list) {
        if (entry.first == name) {
            entry.second = std::move(extension);
            return;
        }
    }
    extensions().list.append({name, std::move(extension)});
}

} // namespace korva::engines
