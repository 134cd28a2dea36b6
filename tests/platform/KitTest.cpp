/*
 * Tests the SQL functions the platform supplies on every engine, so that shared statements behave
 * alike: dual, sysdate, trunc_date, days_between, to_char, nextval, text functions, trunc, round
 * and the kit_get and kit_set session settings. It also tests the file-based RunLock used on
 * SQLite. The helpers evaluate one expression against dual through db::Query and expect exactly
 * one row back.
 */
#include "support/TestDatabase.h"

#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/engines/Engine.h"

#include <QFileInfo>
#include <sys/stat.h>

using namespace korva::db;
using korva::test::DbTest;

namespace {

class KitTest : public DbTest
{
protected:
    // Wraps the expression as "SELECT ... AS v FROM dual" and returns the first field. The row
    // count is checked so a misbehaving dual shows up at the expression that hit it.
    QVariant value(const QString &expression)
    {
        Query q;
        q.setSql("SELECT " + expression + " AS v FROM dual");
        q.open();
        EXPECT_EQ(q.recordCount(), 1) << expression.toStdString();
        return q.field(0).value();
    }
    QString text(const QString &expression) { return value(expression).toString(); }
};

TEST_P(KitTest, DualHasOneRow)
{
    Query q;
    q.setSql("SELECT dummy FROM dual");
    q.open();
    EXPECT_EQ(q.recordCount(), 1);
}

TEST_P(KitTest, DatesAndDays)
{
    Query q;
    q.setSql("SELECT sysdate() now_, trunc_date(sysdate()) today_ FROM dual");
    q.declareField("now_", FieldType::DateTime);
    q.declareField("today_", FieldType::DateTime);
    q.open();
    const QDateTime now = q.fieldByName("now_").asDateTime();
    // sysdate must lie within five minutes of the local clock. trunc_date keeps the day and sets
    // the time to midnight.
    EXPECT_LE(qAbs(now.secsTo(QDateTime::currentDateTime())), 5 * 60);
    EXPECT_EQ(q.fieldByName("today_").asDateTime().time(), QTime(0, 0));

    // days_between returns fractional days: four whole days give 4.0, noon against midnight of the
    // same day gives 0.5, and a NULL argument gives NULL.
    EXPECT_DOUBLE_EQ(value("days_between(to_date('05/03/2024', 'DD/MM/YYYY'), "
                           "to_date('01/03/2024', 'DD/MM/YYYY'))")
                         .toDouble(),
                     4.0);
    EXPECT_DOUBLE_EQ(value("days_between(to_date('01/03/2024 12:00', 'DD/MM/YYYY HH24:MI'), "
                           "to_date('01/03/2024', 'DD/MM/YYYY'))")
                         .toDouble(),
                     0.5);
    EXPECT_TRUE(value("days_between(NULL, sysdate())").isNull());

    Query typed;
    typed.setSql("SELECT to_date(:d, 'DD-MM-YYYY') d FROM dual");
    typed.declareField("d", FieldType::Date);
    // A date typed with slashes is still read by a dash format, giving the fifth of March.
    typed.paramByName("d").setAsString("5/3/2024");
    typed.open();
    EXPECT_EQ(typed.field(0).asDate(), QDate(2024, 3, 5));
}

TEST_P(KitTest, NumberFormatsOfToChar)
{
    // The '09' format keeps a sign position, so 1 shows as " 01". The value 100 does not fit two
    // digits and comes out as "###".
    EXPECT_EQ(text("to_char(1, '09')"), " 01");
    EXPECT_EQ(text("to_char(42, '09')"), " 42");
    EXPECT_EQ(text("to_char(100, '09')"), "###");
    // 'NLS_NUMERIC_CHARACTERS=,.' makes ',' the decimal and '.' the group character, while FM
    // drops the padding.
    EXPECT_EQ(text("to_char(1234.5, 'FM999G999G990D00', 'NLS_NUMERIC_CHARACTERS=,.')"), "1.234,50");
    EXPECT_EQ(text("to_char(0, 'FM999G999G990D00', 'NLS_NUMERIC_CHARACTERS=,.')"), "0,00");
}

TEST_P(KitTest, SequencesCount)
{
    // The sequence starts at 10. Its name is matched without regard to case, and a sequence that
    // does not exist makes open() throw.
    korva::engines::createSequence(database().db(), "korva_mat.sq_teste", 10);
    EXPECT_EQ(value("nextval('korva_mat.sq_teste')").toLongLong(), 10);
    EXPECT_EQ(value("nextval('KORVA_MAT.SQ_TESTE')").toLongLong(), 11);
    Query q;
    q.setSql("SELECT nextval('korva_mat.nao_existe') FROM dual");
    EXPECT_THROW(q.open(), Error);
}

TEST_P(KitTest, TextFunctions)
{
    // upper and lower handle accented letters, and a number passed to upper is treated as text.
    EXPECT_EQ(text("upper('ação índio')"), "AÇÃO ÍNDIO");
    EXPECT_EQ(text("lower('AÇÃO')"), "ação");
    EXPECT_EQ(text("upper(123)"), "123");
    EXPECT_FALSE(text("db_user()").isEmpty());
    // db_user() must be non-empty and already upper case.
    EXPECT_EQ(text("db_user()"), text("db_user()").toUpper());
    EXPECT_EQ(value("CASE WHEN 'abc' LIKE 'A%' THEN 1 ELSE 0 END").toInt(), 0)
        << "LIKE is case-sensitive";
    EXPECT_EQ(value("CASE WHEN 12345 LIKE '%234%' THEN 1 ELSE 0 END").toInt(), 1)
        << "a number can be searched as text";
}

TEST_P(KitTest, TruncAndRound)
{
    // trunc cuts toward zero in both signs. round takes 2.345 up to 2.35 and 2.5 up to 3.
    EXPECT_DOUBLE_EQ(value("trunc(2.7)").toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(value("trunc(-2.7)").toDouble(), -2.0);
    EXPECT_DOUBLE_EQ(value("trunc(2.789, 2)").toDouble(), 2.78);
    EXPECT_DOUBLE_EQ(value("round(2.345, 2)").toDouble(), 2.35);
    EXPECT_DOUBLE_EQ(value("round(CAST(2.5 AS DOUBLE PRECISION) * 1, 0)").toDouble(), 3.0);
}

TEST_P(KitTest, SessionSettingsBelongToTheSession)
{
    // A fresh session has no setting. The key is matched without regard to case, so 'EMPRESA'
    // reads what 'empresa' stored.
    EXPECT_TRUE(value("kit_get('empresa')").isNull());
    value("kit_set('empresa', '3')");
    EXPECT_EQ(text("kit_get('EMPRESA')"), "3");
}

// One run at a time, across users: whoever takes the lock first (a buyer's dry run, the
// scheduled service) leaves a file the others of the folder's group can lock too.
TEST_P(KitTest, ARunLockFileDoesNotKeepAnotherUserOut)
{
    // Only SQLite keeps a lock file, and other engines skip the test.
    if (database().kind() != korva::engines::Kind::SQLite)
        GTEST_SKIP() << "a server's lock has no file";
    // The first seven characters of the spec are dropped to leave the database folder, where the
    // lock file is expected.
    const QString folder = database().spec().mid(7);
    // A 077 umask strips group and other bits from new files. The group read-write check below
    // shows that RunLock gives the file those bits itself.
    const mode_t saved = ::umask(077); // a service's UMask=0077
    {
        korva::engines::RunLock first(database().db(), QStringLiteral("korva-remind"));
        ASSERT_TRUE(first.acquired());
        // While the first lock is alive, a second lock on the same name is refused.
        korva::engines::RunLock second(database().db(), QStringLiteral("korva-remind"));
        EXPECT_FALSE(second.acquired()) << "one run at a time";
    }
    ::umask(saved);
    const QString file = folder + QStringLiteral("/korva-remind.lock");
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::WriteGroup),
              QFile::ReadGroup | QFile::WriteGroup);
    // a file this user may only read still takes the lock
    QFile(file).setPermissions(QFile::ReadOwner | QFile::ReadGroup);
    // With the file made read-only for its owner, the lock can still be taken.
    korva::engines::RunLock again(database().db(), QStringLiteral("korva-remind"));
    EXPECT_TRUE(again.acquired());
}

KORVA_DB_TEST_SUITE(KitTest);

} // namespace
