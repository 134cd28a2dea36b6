#pragma once

// Base of the module's tests: a fresh ERP database per engine, the module started and
// synchronised to it as the host does, and message boxes answered and recorded.
#include "support/ErpFixture.h"

#include "ErpDatabase.h"
#include "module/ModuleGlobals.h"
#include "module/U_Datamodule_Library.h"
#include "platform/ui/MessageBox.h"

#include <QSqlQuery>

namespace korva::test {

class ModuleTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        database = std::make_unique<TestDatabase>(GetParam());
        fixture = std::make_unique<ErpFixture>(database->db());
        ui::setMessageResponder([this](const ui::MessageRecord &r) {
            boxes << r;
            return answer;
        });
        module::startUp();
    }
    void TearDown() override
    {
        module::finish();
        module::setLocalClock({});
        ui::setMessageResponder({});
        fixture.reset();
        database.reset();
    }
    // the module works on a buyer's connection (see TestDatabase::Login), unless a test of the
    // framework's machinery borrows the schema's tables as their owner, or a test of the
    // reminders works as their login
    virtual TestDatabase::Login login() const { return TestDatabase::Login::Buyer; }
    QSqlDatabase &sessionDb() { return database->loginDb(login()); }
    void synchronise() { module::synchronise(&sessionDb()); }
    // the session set up as the host does for a company (never the fallback, 1, so that a test
    // can tell a company lost on the way), then synchronised
    void startSessionWithCompany(int company)
    {
        sessionScalar(QStringLiteral("SELECT pkg_korva_set_empresa(%1) FROM dual").arg(company));
        erpdb::handOverSession(sessionDb(), company, 1);
        synchronise();
    }
    // the first column of a statement run in the module's own session
    QVariant sessionScalar(const QString &sql)
    {
        QSqlQuery q(sessionDb());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    // the session's user of the module, as db_user() tells it
    QString sessionUser()
    {
        return sessionScalar(QStringLiteral("SELECT db_user() FROM dual")).toString();
    }
    bool isPostgres() const { return database->kind() == engines::Kind::PostgreSQL; }

    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<ErpFixture> fixture;
    QList<ui::MessageRecord> boxes;
    ui::Button answer = ui::Button::Ok;
};

} // namespace korva::test
