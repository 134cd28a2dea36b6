// The module's commands as an installer or a scheduled job meets them: each explains itself
// without a display or a database and refuses a bad option in one line, and korva-demo-db never
// overwrites a database that holds the ERP's tables unless told to.
#include "support/Commands.h"
#include "ErpTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

using namespace korva;
using korva::test::CommandRun;
using korva::test::ErpTest;
using korva::test::runCommand;

namespace {

TEST(Commands, EachExplainsItselfWithoutADisplayAndRefusesABadOptionInOneLine)
{
    // Starts from the caller's environment and drops the variables a Qt program uses to find a
    // display or to pick a platform plugin. A command that needed a display just to print its help
    // would then fail here.
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(QString::fromLatin1(name));
    // All seven commands go through the same help, version and bad-option checks. SCOPED_TRACE
    // tags every failure inside the loop with the program's name.
    for (const QString program : {"korva-host", "korva-sql", "korva-report", "korva-remind",
                                  "korva-demo-db", "korva-screens", "korva-admin"}) {
        SCOPED_TRACE(program.toStdString());
        const CommandRun help = runCommand(program, {"--help"}, bare);
        EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.contains("Example:")) << help.out.toStdString();
        const CommandRun version = runCommand(program, {"--version"}, bare);
        EXPECT_EQ(version.exitCode, 0);
        // Standard output must be exactly the program name, one space, the build's KORVA_VERSION
        // and one newline, with nothing before or after it.
        EXPECT_EQ(version.out, program + QStringLiteral(" " KORVA_VERSION "\n"));
        // An unknown option must end with exit code 2, which is kept apart from the 1 that a
        // failure during work gives in the demo-database test below. It must also write one line
        // to standard error that starts with the program's name and a colon.
        const CommandRun bad = runCommand(program, {"--opcao-que-nao-existe"}, bare);
        EXPECT_EQ(bad.exitCode, 2);
        // Counting newlines checks for exactly one terminated line: a message without a final
        // newline would count zero, and a usage dump would count more.
        EXPECT_EQ(bad.err.count(u'\n'), 1) << bad.err.toStdString();
        EXPECT_TRUE(bad.err.startsWith(program + QStringLiteral(": ")));
    }
    // the host tells what is missing, still without a display
    const CommandRun host = runCommand("korva-host", {"--company", "um"}, bare);
    EXPECT_EQ(host.exitCode, 2);
    EXPECT_TRUE(host.err.contains("--company must be a whole number")) << host.err.toStdString();
    // a language the windows have no texts for (the print window would look them up at -1)
    for (const char *language : {"0", "4"}) {
        const CommandRun r = runCommand("korva-host", {"--language", language}, bare);
        EXPECT_EQ(r.exitCode, 2) << language;
        EXPECT_TRUE(r.err.contains("--language must be 1 (Portuguese), 2 (Spanish) or 3"))
            << r.err.toStdString();
    }
}

class DemoDatabaseCommandTest : public ErpTest
{
};

TEST_P(DemoDatabaseCommandTest, ADatabaseWithTheErpsTablesIsReplacedOnlyWhenAskedTo)
{
    // the test's database holds the ERP's tables (empty): a mark tells whether they survive
    fixture->company(9, "Empresa a preservar");
    // For PostgreSQL the password leaves the URL and travels in KORVA_DB_PASSWORD, so the command
    // line carries only the address. For SQLite the first seven characters of the spec are
    // dropped, leaving what is passed to --path.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QStringList target;
    if (isPostgres()) {
        QUrl url(database().spec());
        env.insert("KORVA_DB_PASSWORD", url.password());
        url.setPassword(QString());
        target = {"--engine", "postgresql", "--url", url.toString()};
    } else {
        target = {"--engine", "sqlite", "--path", database().spec().mid(7)};
    }
    // Without --replace the command must refuse with exit code 2, name the option that would allow
    // it, and leave company 9 as the only company.
    const CommandRun refused = runCommand("korva-demo-db", target, env);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("--replace")) << refused.err.toStdString();
    EXPECT_EQ(fixture->scalar("SELECT COUNT(*) FROM korva_fis.empresa").toInt(), 1)
        << "nothing was touched";
    const CommandRun replaced = runCommand("korva-demo-db", target + QStringList{"--replace"}, env);
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    EXPECT_TRUE(replaced.out.contains("demo data:")) << replaced.out.toStdString();
    // The result is read over a second, separately named connection, because the command wrote
    // from another process. The query is finished and the handle cleared before engines::close, so
    // nothing still refers to the connection when it is closed.
    const QString name = database().connectionName() + "-again";
    QSqlDatabase again = engines::open(engines::parseTarget(database().spec()), name);
    QSqlQuery q(again);
    ASSERT_TRUE(q.exec("SELECT COUNT(*), SUM(CASE WHEN codigo_empresa = 9 THEN 1 ELSE 0 END) "
                       "FROM korva_fis.empresa"));
    ASSERT_TRUE(q.next());
    // The count must be the four demo companies, and the CASE sum, which counts rows with code 9,
    // must be zero.
    EXPECT_EQ(q.value(0).toInt(), 4) << "the demo's companies";
    EXPECT_EQ(q.value(1).toInt(), 0) << "the old rows are gone";
    q.finish();
    again = QSqlDatabase();
    engines::close(name);
}

// Here the old tables are already dropped when the fill fails. The command must exit 1, not the 2
// of a refusal, and the database must still hold the old table with its one row.
TEST_P(DemoDatabaseCommandTest, AReplacementThatFailsWhileFillingLeavesTheOldDatabaseWhole)
{
    fixture->company(9, "Empresa a preservar");
    const QStringList target =
        isPostgres() ? QStringList{"--engine", "postgresql", "--url", database().commandAddress()}
                     : QStringList{"--engine", "sqlite", "--path", database().spec().mid(7)};
    // a user name longer than its column fails the demo data after the old tables were dropped
    const CommandRun failed =
        runCommand("korva-demo-db", target + QStringList{"--replace", "--user", QString(40, u'X')},
                   test::commandEnvironment(database()));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_FALSE(failed.err.isEmpty());
    const QString name = database().connectionName() + "-again";
    {
        QSqlDatabase again = engines::open(engines::parseTarget(database().spec()), name);
        QSqlQuery q(again);
        ASSERT_TRUE(q.exec("SELECT razao_social FROM korva_fis.empresa")) << "the old tables";
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "Empresa a preservar") << "and their rows";
        EXPECT_FALSE(q.next());
    }
    engines::close(name);
}

// korva-screens must refuse a database that holds ERP tables but no demo data, in one line with
// exit code 2, without writing any picture and without changing the existing company row.
TEST_P(DemoDatabaseCommandTest, ThePicturesToolRefusesADatabaseTheDemoDidNotMake)
{
    fixture->company(9, "Empresa a preservar");
    QTemporaryDir pictures;
    const CommandRun refused =
        runCommand("korva-screens", {pictures.path(), "--db", database().commandAddress()},
                   test::commandEnvironment(database()));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("not a demo database")) << refused.err.toStdString();
    EXPECT_EQ(refused.err.count(u'\n'), 1);
    EXPECT_TRUE(QDir(pictures.path()).isEmpty());
    EXPECT_EQ(fixture->scalar("SELECT razao_social FROM korva_fis.empresa").toString(),
              "Empresa a preservar");
}

KORVA_DB_TEST_SUITE(DemoDatabaseCommandTest);

} // namespace
