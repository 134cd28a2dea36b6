/*
 * Creates one database of its own per test, on SQLite or on PostgreSQL, and removes it afterwards.
 * On SQLite each database is a temporary directory into which the initializer runs. On PostgreSQL
 * the first non-empty database builds a per-process template (kit plus initializer), and each test
 * database is a copy of it, created and dropped through a short admin connection. Logins other
 * than the owner are server roles made once per process, kept with their passwords in
 * loginPasswords and granted each database's prefixed roles. finishTestDatabases, run after all
 * tests, drops those logins, the template and its roles.
 */
#include "TestDatabase.h"

#include "platform/db/Error.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <set>

namespace korva::test {

namespace {

// A function-local static, so the set is built on first use whatever the order of static
// initialisation across files.
std::set<QString> &usedEngines()
{
    static std::set<QString> s;
    return s;
}

std::function<void(QSqlDatabase &)> &initializer()
{
    static std::function<void(QSqlDatabase &)> init;
    return init;
}

// Empty until ensurePgTemplate succeeds; it is both the "already built" flag and the name
// finishTestDatabases drops.
QString pgTemplateName;
// Numbers every TestDatabase of the process, so the third one made in process 4321 is connection
// korva-test-2 and PostgreSQL database korva_t_4321_2.
QAtomicInt counter;
// the test program's logins made on the server so far, by name, with their passwords
QHash<QString, QString> loginPasswords;

// the roles each login is a member of (their names without the database's prefix)
QStringList rolesOf(TestDatabase::Login login)
{
    switch (login) {
    case TestDatabase::Login::Buyer:
        return {QStringLiteral("user"),
                QStringLiteral("order_insert"),
                QStringLiteral("order_update"),
                QStringLiteral("order_delete"),
                QStringLiteral("forma_pagamento_insert"),
                QStringLiteral("forma_pagamento_update"),
                QStringLiteral("forma_pagamento_delete")};
    case TestDatabase::Login::Reminders:
        return {QStringLiteral("remind")};
    case TestDatabase::Login::ReadOnly:
        return {QStringLiteral("readonly")};
    case TestDatabase::Login::Owner:
        // The owner is the database's own user and gets no extra roles, so it falls through to the
        // empty list.
        break;
    }
    return {};
}

// The prefix of a database's roles (its own name when it made them itself, the template's when
// it is a copy of it); empty for a database without the ERP's schema.
QString rolePrefixOf(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // A missing table or an empty one yields an empty prefix, which loginDb reads as "no schema"
    // and so grants nothing.
    if (!q.exec(QStringLiteral("SELECT prefixo_papeis FROM korva.instalacao")) || !q.next())
        return QString();
    return q.value(0).toString();
}

// Roles are the server's: those a database of the tests made for itself go with it.
void dropRolesOf(QSqlDatabase &admin, const QString &prefix)
{
    QSqlQuery q(admin);
    // Only non-login roles starting with prefix_ are candidates, and the loop keeps only those
    // whose suffix is one of the known role names. For example, korva_t_4321_2_order_insert has
    // the suffix order_insert and is dropped, while the test program's LOGIN roles are never
    // touched.
    q.prepare(QStringLiteral("SELECT rolname FROM pg_catalog.pg_roles WHERE NOT rolcanlogin AND "
                             "starts_with(rolname, ?)"));
    q.addBindValue(prefix + u'_');
    QStringList names;
    if (q.exec())
        while (q.next())
            names << q.value(0).toString();
    for (const QString &name : std::as_const(names)) {
        if (!rolesOf(TestDatabase::Login::Buyer).contains(name.mid(prefix.size() + 1)) &&
            !QStringList{QStringLiteral("readonly"), QStringLiteral("remind")}.contains(
                name.mid(prefix.size() + 1)))
            continue; // not one of the database's roles
        QSqlQuery(admin).exec(QStringLiteral("DROP ROLE IF EXISTS ") + name);
    }
}

QString pgUrlFor(const QString &database)
{
    // Keeps the scheme, user, password, host and port of KORVA_TEST_PG and replaces only the path
    // with the database name.
    QUrl url(qEnvironmentVariable("KORVA_TEST_PG"));
    url.setPath(u'/' + database);
    return url.toString();
}

// A short-lived connection to the server's own database, for CREATE and DROP DATABASE.
template <typename Fn> void withAdmin(Fn fn)
{
    const QString name = QStringLiteral("korva-test-admin");
    {
        QSqlDatabase admin =
            engines::open(engines::parseTarget(qEnvironmentVariable("KORVA_TEST_PG")), name);
        fn(admin);
    }
    engines::close(name);
}

void ensurePgTemplate()
{
    // The template is built once per process; every later call returns here.
    if (!pgTemplateName.isEmpty())
        return;
    // The process id keeps concurrent test programs on one server apart, and the DROP clears a
    // leftover from an earlier process that had the same id.
    const QString name = QStringLiteral("korva_tpl_%1").arg(QCoreApplication::applicationPid());
    withAdmin([&](QSqlDatabase &admin) {
        engines::exec(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + name);
        engines::exec(admin, QStringLiteral("CREATE DATABASE ") + name);
    });
    const QString conn = QStringLiteral("korva-test-template");
    // a template left open by a failed set-up could be neither dropped nor copied by the next try
    try {
        {
            QSqlDatabase db = engines::open(engines::parseTarget(pgUrlFor(name)), conn);
            // The kit and the initializer go into the template so that every copy starts with
            // them; this is why the initializer runs only once on PostgreSQL.
            engines::installKit(db);
            if (initializer())
                initializer()(db);
        }
        engines::close(conn);
    } catch (...) {
        engines::close(conn);
        throw;
    }
    // Set only after the set-up succeeded, so a throwing set-up is tried again by the next
    // database.
    pgTemplateName = name;
}

} // namespace

std::vector<std::string> testEngines()
{
    std::vector<std::string> engines{"sqlite"};
    if (!qEnvironmentVariableIsEmpty("KORVA_TEST_PG"))
        engines.push_back("postgresql");
    return engines;
}

QStringList enginesUsed()
{
    QStringList list;
    for (const QString &e : usedEngines())
        list << e;
    return list;
}

void setDatabaseInitializer(std::function<void(QSqlDatabase &)> init)
{
    initializer() = std::move(init);
}

void finishTestDatabases()
{
    // The test program's logins are dropped first, ignoring failures; then the template and the
    // roles it made.
    if (!loginPasswords.isEmpty()) {
        try {
            withAdmin([](QSqlDatabase &admin) {
                for (auto it = loginPasswords.cbegin(); it != loginPasswords.cend(); ++it)
                    engines::exec(admin, QStringLiteral("DROP ROLE IF EXISTS ") + it.key());
            });
        } catch (const std::exception &) {
            // a leftover login of a throwaway server
        }
        loginPasswords.clear();
    }
    if (pgTemplateName.isEmpty())
        return;
    try {
        withAdmin([](QSqlDatabase &admin) {
            engines::exec(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + pgTemplateName);
            dropRolesOf(admin, pgTemplateName);
        });
    } catch (const std::exception &) {
        // a leftover template only costs disk space in a throwaway server
    }
    pgTemplateName.clear();
}

TestDatabase::TestDatabase(const std::string &engine, bool empty)
{
    // fetchAndAddRelaxed returns the value before the increment, so the first database is number
    // 0.
    const int n = counter.fetchAndAddRelaxed(1);
    m_connectionName = QStringLiteral("korva-test-%1").arg(n);
    if (engine == "postgresql") {
        m_kind = engines::Kind::PostgreSQL;
        // An empty database skips the template and is created bare.
        if (!empty)
            ensurePgTemplate();
        m_pgDatabase =
            QStringLiteral("korva_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
        withAdmin([&](QSqlDatabase &admin) {
            engines::exec(admin, empty ? QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase)
                                       : QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                                             .arg(m_pgDatabase, pgTemplateName));
        });
        m_spec = pgUrlFor(m_pgDatabase);
    } else {
        m_kind = engines::Kind::SQLite;
        m_dir = std::make_unique<QTemporaryDir>();
        // On SQLite the target is the temporary directory itself, which is removed with m_dir.
        m_spec = QStringLiteral("sqlite:") + m_dir->path();
    }
    usedEngines().insert(QString::fromStdString(engine));
    // An empty database stays closed until the caller has loaded it and called open().
    if (empty)
        return;
    open();
    // SQLite has no template, so the initializer runs into every database; a PostgreSQL copy
    // already has it from the template.
    if (m_kind == engines::Kind::SQLite && initializer())
        initializer()(m_db);
}

void TestDatabase::open()
{
    m_db = engines::open(engines::parseTarget(m_spec), m_connectionName);
}

QString TestDatabase::loginName(Login login)
{
    // Indexed by the enum's value, with slot 0 unused by the owner. For example, Buyer in process
    // 4321 gives KORVA_T_BUYER_4321, which callers lower-case to the role name korva_t_buyer_4321.
    static const char *const names[] = {"", "BUYER", "REMIND", "READ"};
    if (login == Login::Owner)
        return QString();
    return QStringLiteral("KORVA_T_%1_%2")
        .arg(QLatin1String(names[int(login)]))
        .arg(QCoreApplication::applicationPid());
}

QSqlDatabase &TestDatabase::loginDb(Login login)
{
    if (m_kind == engines::Kind::SQLite || login == Login::Owner)
        return m_db;
    // Each login's connection is opened once per database and then reused.
    auto found = m_logins.find(int(login));
    if (found != m_logins.end())
        return *found;
    const QString name = loginName(login).toLower();
    if (!loginPasswords.contains(name)) {
        // one login of each kind for the test program; its owner may end its sessions (the
        // tests of a session the server ends)
        const QString password = QUuid::createUuid().toString(QUuid::Id128);
        withAdmin([&](QSqlDatabase &admin) {
            engines::exec(admin, QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
            engines::exec(admin,
                          QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(name, password));
            engines::exec(admin, QStringLiteral("GRANT %1 TO CURRENT_USER").arg(name));
        });
        loginPasswords.insert(name, password);
    }
    // the roles of this database (a copy of the template shares the template's; a database
    // upgraded from an old one made its own)
    const QString prefix = rolePrefixOf(m_db);
    // The grant is made on every new connection of a login, because each database may have its own
    // role prefix. For example, prefix korva_t_4321_2 and Reminders give GRANT
    // korva_t_4321_2_remind TO korva_t_remind_4321.
    if (!prefix.isEmpty()) {
        QStringList roles;
        for (const QString &role : rolesOf(login))
            roles << prefix + u'_' + role;
        engines::exec(m_db, QStringLiteral("GRANT %1 TO %2").arg(roles.join(u','), name));
    }
    engines::Target target = engines::parseTarget(m_spec);
    target.user = name;
    target.password = loginPasswords.value(name);
    // The connection name carries the login's number, for example korva-test-3-login-1 for Buyer,
    // so it stays apart from the owner's connection.
    return *m_logins.insert(
        int(login),
        engines::open(target, QStringLiteral("%1-login-%2").arg(m_connectionName).arg(int(login))));
}

QSqlDatabase TestDatabase::openLoginThrough(Login login, int port, const QString &connectionName)
{
    // Called only for its effects: the role, its grants and its password all exist after it.
    loginDb(login); // the login exists from here on
    engines::Target target = engines::parseTarget(m_spec);
    if (login != Login::Owner) {
        target.user = loginName(login).toLower();
        target.password = loginPasswords.value(target.user);
    }
    target.host = QStringLiteral("127.0.0.1");
    target.port = port;
    // Any sslmode option from KORVA_TEST_PG is replaced by sslmode=disable.
    target.options.removeIf(
        [](const QString &o) { return o.startsWith(QStringLiteral("sslmode")); });
    target.options << QStringLiteral("sslmode=disable");
    return engines::open(target, connectionName);
}

QString TestDatabase::commandAddress(Login login)
{
    // SQLite has no users, so the plain spec serves every login.
    if (m_kind == engines::Kind::SQLite)
        return m_spec;
    QUrl url(m_spec);
    // The password is left out of the address; addPassword passes it through KORVA_DB_PASSWORD
    // instead.
    url.setPassword(QString());
    if (login != Login::Owner) {
        loginDb(login); // the login exists from here on
        url.setUserName(loginName(login).toLower());
    }
    return url.toString();
}

void TestDatabase::addPassword(QProcessEnvironment &env, Login login)
{
    if (m_kind != engines::Kind::PostgreSQL)
        return;
    if (login == Login::Owner) {
        // The owner's password is the one in KORVA_TEST_PG, carried over into m_spec.
        env.insert(QStringLiteral("KORVA_DB_PASSWORD"), QUrl(m_spec).password());
        return;
    }
    loginDb(login);
    env.insert(QStringLiteral("KORVA_DB_PASSWORD"),
               loginPasswords.value(loginName(login).toLower()));
}

TestDatabase::~TestDatabase()
{
    // Each handle is reset before its connection is closed, login connections first and then the
    // owner's.
    for (auto it = m_logins.begin(); it != m_logins.end(); ++it) {
        const QString name = it->connectionName();
        *it = QSqlDatabase();
        engines::close(name);
    }
    m_logins.clear();
    m_db = QSqlDatabase();
    engines::close(m_connectionName);
    if (!m_pgDatabase.isEmpty()) {
        try {
            // WITH (FORCE) ends any session still on the database. Errors are swallowed so that
            // the destructor never throws.
            withAdmin([&](QSqlDatabase &admin) {
                engines::exec(
                    admin,
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
                dropRolesOf(admin, m_pgDatabase);
            });
        } catch (const std::exception &) {
        }
    }
}

QVariant TestDatabase::scalar(const QString &sql)
{
    QSqlQuery query(m_db);
    // Numeric columns come back as double, so the tests compare plain numbers.
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!query.exec(sql))
        throw db::Error(query.lastError().databaseText(), sql);
    // Both "no row" and a NULL first column give an invalid QVariant.
    if (!query.next())
        return QVariant();
    return query.isNull(0) ? QVariant() : query.value(0);
}

void TestDatabase::exec(const QString &sql)
{
    engines::exec(m_db, sql);
}

void DbTest::SetUp()
{
    // GetParam() is the engine name from testEngines(); the database is filled, not empty.
    m_database = std::make_unique<TestDatabase>(GetParam());
    m_connection = std::make_unique<db::Connection>(QStringLiteral("Data_Base"));
    m_connection->attach(&m_database->db());
}

void DbTest::TearDown()
{
    // The connection is attached to m_database's QSqlDatabase, so it goes before the database.
    m_connection.reset();
    m_database.reset();
}

std::string engineName(const ::testing::TestParamInfo<std::string> &info)
{
    // The engine name becomes the test's suffix, for example Engines/Suite.Name/postgresql.
    return info.param;
}

} // namespace korva::test
