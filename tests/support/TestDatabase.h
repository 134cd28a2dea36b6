#pragma once

#include "QtPrinters.h"
#include "platform/db/Connection.h"
#include "platform/engines/Engine.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace korva::test {

// "sqlite" always; "postgresql" too when KORVA_TEST_PG holds a connection URL.
std::vector<std::string> testEngines();
QStringList enginesUsed();
void finishTestDatabases();

// How a fresh database of a test binary is filled before each test (the kit is always there;
// the schema tests add the ERP schema). Runs once per process on PostgreSQL (into a template).
void setDatabaseInitializer(std::function<void(QSqlDatabase &)> init);

// A database of its own for one test, on one engine.
class TestDatabase
{
public:
    // empty: a database with nothing in it (no kit, no schema), not opened until open() is
    // called (a test loads it from outside first)
    explicit TestDatabase(const std::string &engine, bool empty = false);
    ~TestDatabase();

    // Who a connection logs in as. On PostgreSQL each but the owner is a login of the test
    // program, a member of the roles the schema made (a buyer: korva_user and the order roles),
    // so that the server's rules hold in every window and command test; the owner builds and
    // checks the rows. SQLite has one connection and no users.
    enum class Login { Owner, Buyer, Reminders, ReadOnly };

    void open();
    // the owner's connection: the tests build and check their rows through it
    QSqlDatabase &db() { return m_db; }
    QSqlDatabase &loginDb(Login login);
    QSqlDatabase &buyerDb() { return loginDb(Login::Buyer); }
    // a login's user name, as db_user() tells it (PostgreSQL)
    static QString loginName(Login login);
    // PostgreSQL: a new connection of the login through another port of this machine (a proxy
    // that stands for the network), in plain text so that the proxy sees the statements
    QSqlDatabase openLoginThrough(Login login, int port, const QString &connectionName);
    // the database's address for a command run as a login: without the password, which goes in
    // env
    QString commandAddress(Login login = Login::Owner);
    void addPassword(QProcessEnvironment &env, Login login = Login::Owner);

    engines::Kind kind() const { return m_kind; }
    QString spec() const { return m_spec; }
    QString connectionName() const { return m_connectionName; }

    // runs a statement and returns the first column of its first row
    QVariant scalar(const QString &sql);
    void exec(const QString &sql);

private:
    engines::Kind m_kind;
    QString m_spec;
    QString m_connectionName;
    QString m_pgDatabase;
    std::unique_ptr<QTemporaryDir> m_dir;
    QSqlDatabase m_db;
    QHash<int, QSqlDatabase> m_logins;
};

// Base of the tests that run once per engine: a fresh database and the connection
// "Data_Base" attached to it, as the host hands it to the module.
class DbTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override;
    void TearDown() override;

    TestDatabase &database() { return *m_database; }
    db::Connection &connection() { return *m_connection; }
    bool isPostgres() const { return m_database->kind() == engines::Kind::PostgreSQL; }

    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<db::Connection> m_connection;
};

std::string engineName(const ::testing::TestParamInfo<std::string> &info);

} // namespace korva::test

#define KORVA_DB_TEST_SUITE(Suite)                                                                 \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(korva::test::testEngines()),      \
                             korva::test::engineName)
