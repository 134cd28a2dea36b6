// A database of the first installed schema (version 1, demo data), upgraded, is worked as any
// other: the follow-up lists its suppliers on F9, the delivery score reads its summary, and the
// reminders find what is due.
#include "ErpDatabase.h"
#include "support/SchemaCatalog.h"

#include "followup/Otif.h"
#include "followup/Reminders.h"
#include "followup/U_Follow_Up.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/MessageBox.h"

#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using namespace korva;

namespace {

class UpgradedDatabaseTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        database = std::make_unique<test::TestDatabase>(GetParam(), true);
        test::loadVersionOne(*database);
        ASSERT_EQ(erpdb::upgradeSchema(database->db()), erpdb::schemaVersion());
        // the session's user may see every company, as the demo's buyers do
        QSqlQuery q(database->db());
        ASSERT_TRUE(q.exec("INSERT INTO korva.usuario (username, nome) SELECT db_user(), 'x' "
                           "FROM dual WHERE NOT EXISTS (SELECT 1 FROM korva.usuario WHERE "
                           "username = db_user())"));
        ASSERT_TRUE(q.exec("INSERT INTO korva.usuario_empresa (username, codigo_empresa) SELECT "
                           "db_user(), e.codigo_empresa FROM korva_fis.empresa e WHERE NOT EXISTS "
                           "(SELECT 1 FROM korva.usuario_empresa u WHERE u.username = db_user() "
                           "AND u.codigo_empresa = e.codigo_empresa)"));
        ui::setMessageResponder([this](const ui::MessageRecord &r) {
            boxes << r.text;
            return ui::Button::Ok;
        });
        module::startUp();
        module::synchronise(&database->db());
    }
    void TearDown() override
    {
        module::finish();
        ui::setMessageResponder({});
        database.reset();
    }

    std::unique_ptr<test::TestDatabase> database;
    QStringList boxes;
};

TEST_P(UpgradedDatabaseTest, TheFollowUpTheScoreAndTheRemindersWorkOnIt)
{
    TF_Follow_Up window;
    F_Follow_Up = &window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.DBLookupComboBox1->setKeyValue(0); // <Todos>
    QTest::keyClick(&window, Qt::Key_F9);
    EXPECT_GT(window.Q_Principal->recordCount(), 10) << "the demo's suppliers that owe deliveries";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    F_Follow_Up = nullptr;

    // the score sums the summary the version-1 triggers kept, over the demo's year
    const QDate today = database->scalar("SELECT trunc_date(sysdate()) FROM dual").toDate();
    const auto scores = followup::otif::scores({QDate(2025, 12, 1), QDate(2026, 12, 15)}, {});
    EXPECT_FALSE(scores.isEmpty());
    int due = 0;
    for (const auto &s : scores)
        due += s.original.due;
    EXPECT_GT(due, 100);

    followup::ReminderOptions options;
    options.dryRun = true;
    followup::Reminders reminders(options);
    EXPECT_FALSE(reminders.due().isEmpty()) << today.toString().toStdString();
}

KORVA_DB_TEST_SUITE(UpgradedDatabaseTest);

} // namespace
