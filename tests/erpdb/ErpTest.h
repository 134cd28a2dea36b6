#pragma once

// Base of the tests that need the ERP schema: each test gets a fresh database with it.
#include "support/ErpFixture.h"

#include "ErpDatabase.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"

namespace korva::test {

class ErpTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        fixture = std::make_unique<ErpFixture>(database().db());
        user = fixture->scalar("SELECT db_user() FROM dual").toString();
    }
    void TearDown() override
    {
        fixture.reset();
        DbTest::TearDown();
    }
    // the first column of the first row of a statement run through the data access layer
    QVariant value(const QString &sql, const QVariantMap &params = {})
    {
        db::Query q;
        q.setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.paramByName(it.key()).setValue(it.value());
        q.open();
        return q.isEmpty() ? QVariant() : q.field(0).value();
    }
    // the message of the error a statement raises (empty when it runs)
    QString errorOf(const QString &sql)
    {
        try {
            db::Query q;
            q.setSql(sql);
            q.exec();
        } catch (const db::Error &e) {
            return e.message();
        }
        return QString();
    }
    QString wording(const QString &raw)
    {
        return value("SELECT pkg_erro_mensagem_erro(:1) m FROM dual", {{"1", raw}}).toString();
    }

    std::unique_ptr<ErpFixture> fixture;
    QString user;
};

} // namespace korva::test
