#include "TestDatabase.h"

#include "platform/db/Error.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <set>

namespace korva::test {

namespace {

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

QString pgTemplateName;
QAtomicInt counter;

QString pgUrlFor(const QString &database)
{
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
    if (!pgTemplateName.isEmpty())
        return;
    const QString name = QStringLiteral("korva_tpl_%1").arg(QCoreApplication::applicationPid());
    withAdmin([&](QSqlDatabase &admin) {
        engines::exec(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + name);
        engines::exec(admin, QStringLiteral("CREATE DATABASE ") + name);
    });
    const QString conn = QStringLiteral("korva-test-template");
    {
        QSqlDatabase db = engines::open(engines::parseTarget(pgUrlFor(name)), conn);
        engines::installKit(db);
        if (initializer())
            initializer()(db);
    }
    engines::close(conn);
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
    if (pgTemplateName.isEmpty())
        return;
    try {
        withAdmin([](QSqlDatabase &admin) {
            engines::exec(admin, QStringLiteral("DROP DATABASE IF EXISTS ") + pgTemplateName);
        });
    } catch (const std::exception &) {
        // a leftover template only costs disk space in a throwaway server
    }
    pgTemplateName.clear();
}

TestDatabase::TestDatabase(const std::string &engine, bool empty)
{
    const int n = counter.fetchAndAddRelaxed(1);
    m_connectionName = QStringLiteral("korva-test-%1").arg(n);
    if (engine == "postgresql") {
        m_kind = engines::Kind::PostgreSQL;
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
        m_spec = QStringLiteral("sqlite:") + m_dir->path();
    }
    usedEngines().insert(QString::fromStdString(engine));
    if (empty)
        return;
    open();
    if (m_kind == engines::Kind::SQLite && initializer())
        initializer()(m_db);
}

void TestDatabase::open()
{
    m_db = engines::open(engines::parseTarget(m_spec), m_connectionName);
}

QString TestDatabase::commandAddress() const
{
    if (m_kind == engines::Kind::SQLite)
        return m_spec;
    QUrl url(m_spec);
    url.setPassword(QString());
    return url.toString();
}

void TestDatabase::addPassword(QProcessEnvironment &env) const
{
    if (m_kind == engines::Kind::PostgreSQL)
        env.insert(QStringLiteral("KORVA_DB_PASSWORD"), QUrl(m_spec).password());
}

TestDatabase::~TestDatabase()
{
    m_db = QSqlDatabase();
    engines::close(m_connectionName);
    if (!m_pgDatabase.isEmpty()) {
        try {
            withAdmin([&](QSqlDatabase &admin) {
                engines::exec(
                    admin,
                    QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase));
            });
        } catch (const std::exception &) {
        }
    }
}

QVariant TestDatabase::scalar(const QString &sql)
{
    QSqlQuery query(m_db);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!query.exec(sql))
        throw db::Error(query.lastError().databaseText(), sql);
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
    m_database = std::make_unique<TestDatabase>(GetParam());
    m_connection = std::make_unique<db::Connection>(QStringLiteral("Data_Base"));
    m_connection->attach(&m_database->db());
}

void DbTest::TearDown()
{
    m_connection.reset();
    m_database.reset();
}

std::string engineName(const ::testing::TestParamInfo<std::string> &info)
{
    return info.param;
}

} // namespace korva::test
