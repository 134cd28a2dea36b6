// Upgrades that keep every row: a database of the first installed schema (version 1, with the
// demo data) is refused by the programs, brought to this program's version by korva-admin
// upgrade with every row and sequence kept (alike payment lines made one, paying the same), left
// alone by a second upgrade, and then has the same catalog as a database made new. A step that
// fails leaves the database at the last step done.
#include "ErpDatabase.h"
#include "support/Commands.h"
#include "support/SchemaCatalog.h"

#include "platform/db/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

using namespace korva;
using korva::test::CommandRun;
using korva::test::runCommand;

namespace {

class UpgradeTest : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        old = std::make_unique<test::TestDatabase>(GetParam(), true);
        test::loadVersionOne(*old);
    }
    bool isPostgres() const { return old->kind() == engines::Kind::PostgreSQL; }
    CommandRun admin(const QStringList &arguments)
    {
        return runCommand(
            QStringLiteral("korva-admin"),
            QStringList{QStringLiteral("upgrade"), QStringLiteral("--db"), old->commandAddress()} +
                arguments,
            test::commandEnvironment(*old));
    }
    QString copyFolder() const { return old->spec().mid(7) + QStringLiteral(".before-v1"); }

    std::unique_ptr<test::TestDatabase> old;
};

// What the payment lines pay, per order, form and due date: alike lines an older version let in
// become one line of their sum when the lines get their key, which pays the same.
QStringList paymentsOwed(QSqlDatabase &db)
{
    QSqlQuery q(db);
    EXPECT_TRUE(
        q.exec("SELECT ano_ordem_compra, numero_ordem_compra, codigo_forma_pagamento, "
               "data, ROUND(SUM(percentual_pagamento), 4), CASE WHEN COUNT(*) > 1 THEN 'lines' "
               "ELSE 'line' END FROM korva_mat.pagamento_ordem GROUP BY "
               "ano_ordem_compra, numero_ordem_compra, codigo_forma_pagamento, data "
               "ORDER BY 1, 2, 3, 4"));
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1/%2 %3 %4 %5 %6")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString(), QString::number(q.value(4).toDouble()),
                        q.value(5).toString());
    return out;
}

// Lines of one catalog missing from the other, for a readable failure.
QString difference(const QStringList &a, const QStringList &b)
{
    QStringList out;
    for (const QString &line : a)
        if (!b.contains(line))
            out << QStringLiteral("- ") + line;
    for (const QString &line : b)
        if (!a.contains(line))
            out << QStringLiteral("+ ") + line;
    return out.join(u'\n');
}

TEST_P(UpgradeTest, AVersionOneDatabaseIsRefusedThenUpgradedKeepingEveryRowAndMatchesANewOne)
{
    QSqlDatabase &db = old->db();
    ASSERT_EQ(erpdb::databaseSchemaVersion(db), 1);
    const test::TableColumns columns = test::tableColumns(db);
    const auto before = test::tableContents(db, columns);
    ASSERT_GT(before.size(), 40);
    ASSERT_TRUE(before.value("korva_mat.item_compra").startsWith("10319 rows"))
        << before.value("korva_mat.item_compra").toStdString();
    QStringList owed = paymentsOwed(db);
    const QRegularExpression alike(QStringLiteral(" lines$"));
    ASSERT_FALSE(owed.filter(alike).isEmpty()) << "no alike payment lines to make one";
    owed.replaceInStrings(alike, QStringLiteral(" line"));

    // the report refuses it in one line that names the upgrade, and writes nothing
    const QString pdf = QDir::temp().filePath(
        QStringLiteral("korva-upgrade-test-%1.pdf").arg(QString::fromStdString(GetParam())));
    QFile::remove(pdf);
    const CommandRun report = runCommand(
        "korva-report", {"--db", old->commandAddress(), "--user", "KORVA", "--output", pdf},
        test::commandEnvironment(*old));
    EXPECT_EQ(report.exitCode, 2) << report.err.toStdString();
    EXPECT_TRUE(
        report.err.contains(QStringLiteral("korva-admin upgrade --db ") + old->commandAddress()))
        << report.err.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(test::tableContents(db, columns), before) << "the refusal wrote nothing";

    // a dry run lists the steps and changes nothing
    const CommandRun dry = admin({"--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains("would apply 1 -> 2")) << dry.out.toStdString();
    EXPECT_EQ(erpdb::databaseSchemaVersion(db), 1);

    const CommandRun upgraded = admin({});
    ASSERT_EQ(upgraded.exitCode, 0) << upgraded.out.toStdString() << upgraded.err.toStdString();
    EXPECT_TRUE(upgraded.out.contains(
        QStringLiteral("schema version %1 reached").arg(erpdb::schemaVersion())));
    EXPECT_EQ(erpdb::databaseSchemaVersion(db), erpdb::schemaVersion());
    if (!isPostgres()) {
        EXPECT_FALSE(QFileInfo::exists(copyFolder())) << "the copy goes once the upgrade is done";
    }
    // every row kept; the programs gain the payment forms' (whose rights give them)
    auto after = test::tableContents(db, columns);
    EXPECT_EQ(old->scalar("SELECT descricao FROM korva.programa WHERE programa = 1508").toString(),
              "Formas de pagamento");
    engines::exec(db, QStringLiteral("DELETE FROM korva.programa WHERE programa = 1508"));
    after = test::tableContents(db, columns);
    QStringList changed;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key()) != it.value() && it.key() != "korva_mat.pagamento_ordem")
            changed << it.key();
    EXPECT_EQ(changed, QStringList()) << "tables whose rows the upgrade changed";
    EXPECT_EQ(paymentsOwed(db), owed);
    engines::exec(db, QStringLiteral("INSERT INTO korva.programa (programa, descricao) VALUES "
                                     "(1508, 'Formas de pagamento')"));

    // the same schema as a database made new
    test::TestDatabase fresh(GetParam()); // made new by the ERP's schema builder
    const QStringList made = test::schemaCatalog(fresh.db());
    const QStringList reached = test::schemaCatalog(db);
    EXPECT_TRUE(made == reached) << difference(made, reached).toStdString();

    // a second upgrade is a no-op
    const auto history = test::tableContents(db, test::tableColumns(db));
    const CommandRun again = admin({});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains("nothing to do")) << again.out.toStdString();
    EXPECT_EQ(test::tableContents(db, test::tableColumns(db)), history);
    EXPECT_EQ(test::schemaCatalog(db), reached);

    // the programs take it now
    const CommandRun works = runCommand(
        "korva-report", {"--db", old->commandAddress(), "--user", "KORVA", "--output", pdf},
        test::commandEnvironment(*old));
    EXPECT_EQ(works.exitCode, 0) << works.err.toStdString();
    QFile::remove(pdf);
}

TEST_P(UpgradeTest, AFailingStepIsUndoneAndLeavesTheDatabaseAtTheLastStepDone)
{
    QSqlDatabase &db = old->db();
    // something already holding the name of what the first step makes
    engines::exec(db, isPostgres()
                          ? QStringLiteral("CREATE SEQUENCE korva.pk_versao_esquema")
                          : QStringLiteral("CREATE INDEX korva.versao_esquema ON usuario (nome)"));
    const auto before = test::tableContents(db, test::tableColumns(db));
    const CommandRun failed = admin({});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(failed.err.contains("1 → 2")) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains("ficou na versão 1")) << failed.err.toStdString();
    EXPECT_EQ(erpdb::databaseSchemaVersion(db), 1);
    EXPECT_EQ(test::tableContents(db, test::tableColumns(db)), before);
    if (!isPostgres()) {
        EXPECT_TRUE(failed.err.contains(copyFolder())) << failed.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(copyFolder() + QStringLiteral("/korva_mat.db")));
    }
    // the cause taken away, the upgrade goes through and the copy goes
    engines::exec(db, isPostgres() ? QStringLiteral("DROP SEQUENCE korva.pk_versao_esquema")
                                   : QStringLiteral("DROP INDEX korva.versao_esquema"));
    const CommandRun done = admin({});
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    EXPECT_EQ(erpdb::databaseSchemaVersion(db), erpdb::schemaVersion());
    if (!isPostgres()) {
        EXPECT_FALSE(QFileInfo::exists(copyFolder()));
    }
}

// Everything an upgraded database holds that tells one upgrade from another: its catalog, every
// row of every table (what it keeps by itself and what the steps owe included), and the steps
// recorded; not when they ran or how long they took, nor the prefix of its roles (its name).
QStringList upgradedState(QSqlDatabase &db)
{
    QStringList out = test::schemaCatalog(db);
    test::TableColumns columns = test::tableColumns(db);
    columns.remove(QStringLiteral("korva.versao_esquema"));
    columns.remove(QStringLiteral("korva.instalacao"));
    const auto contents = test::tableContents(db, columns);
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        out << it.key() + u' ' + it.value();
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT versao_anterior, versao, descricao FROM korva.versao_esquema "
                          "ORDER BY versao"));
    while (q.next())
        out << QStringLiteral("step %1 -> %2 %3")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    return out;
}

// An upgrade stopped anywhere and run again, as the README says, ends exactly as one that never
// stopped: at every step boundary (run a step at a time), inside every step (a statement that
// fails at its end), and killed while it waits; what a committed step owes (the code, the kept
// data made again) is done by the run that reaches the last step. On SQLite the copy kept is the
// first attempt's, said by every run, and goes with the last step.
TEST_P(UpgradeTest, AnUpgradeStoppedAnywhereAndRunAgainEndsAsOneThatNeverStopped)
{
    ASSERT_EQ(admin({}).exitCode, 0);
    const QStringList reference = upgradedState(old->db());
    const int last = erpdb::schemaVersion();
    auto fresh = [&] {
        auto db = std::make_unique<test::TestDatabase>(GetParam(), true);
        test::loadVersionOne(*db);
        return db;
    };
    auto upgrade = [&](test::TestDatabase &db, const QStringList &arguments = {}) {
        return runCommand("korva-admin",
                          QStringList{"upgrade", "--db", db.commandAddress()} + arguments,
                          test::commandEnvironment(db));
    };
    auto copies = [](test::TestDatabase &db) {
        const QFileInfo folder(db.spec().mid(7));
        return folder.absoluteDir().entryList({folder.fileName() + ".before-v*"},
                                              QDir::Dirs | QDir::NoDotAndDotDot);
    };

    {
        SCOPED_TRACE("a step at a time");
        auto db = fresh();
        for (int to = 2; to < last; ++to) {
            const CommandRun step = upgrade(*db, {"--to", QString::number(to)});
            ASSERT_EQ(step.exitCode, 0) << step.err.toStdString();
            ASSERT_EQ(erpdb::databaseSchemaVersion(db->db()), to);
            if (!isPostgres()) {
                EXPECT_TRUE(step.out.contains(".before-v1")) << step.out.toStdString();
            }
        }
        const CommandRun done = upgrade(*db);
        ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
        EXPECT_TRUE(done.out.contains("nothing differs")) << done.out.toStdString();
        const QStringList reached = upgradedState(db->db());
        EXPECT_TRUE(reached == reference) << difference(reference, reached).toStdString();
        EXPECT_EQ(copies(*db), QStringList());
    }
    {
        SCOPED_TRACE("a statement failing inside each step");
        auto db = fresh();
        ASSERT_EQ(upgrade(*db, {"--to", "2"}).exitCode, 0);
        for (int step = 3; step <= last; ++step) {
            SCOPED_TRACE(step);
            if (isPostgres()) {
                db->exec(QStringLiteral("CREATE FUNCTION korva.parar() RETURNS trigger LANGUAGE "
                                        "plpgsql AS $$ BEGIN IF NEW.versao = %1 THEN RAISE "
                                        "EXCEPTION 'parado no passo %1'; END IF; RETURN NEW; END "
                                        "$$")
                             .arg(step));
                db->exec("CREATE TRIGGER parar BEFORE INSERT ON korva.versao_esquema FOR EACH "
                         "ROW EXECUTE FUNCTION korva.parar()");
            } else {
                db->exec(QStringLiteral("CREATE TRIGGER korva.parar BEFORE INSERT ON "
                                        "versao_esquema WHEN NEW.versao = %1 BEGIN SELECT "
                                        "RAISE(ABORT, 'parado no passo %1'); END")
                             .arg(step));
            }
            const CommandRun stopped = upgrade(*db);
            EXPECT_EQ(stopped.exitCode, 1);
            EXPECT_TRUE(stopped.err.contains(QStringLiteral("parado no passo %1").arg(step)))
                << stopped.err.toStdString();
            EXPECT_EQ(erpdb::databaseSchemaVersion(db->db()), step - 1);
            db->exec(isPostgres() ? QStringLiteral("DROP TRIGGER parar ON korva.versao_esquema")
                                  : QStringLiteral("DROP TRIGGER korva.parar"));
            if (isPostgres())
                db->exec("DROP FUNCTION korva.parar()");
        }
        const CommandRun done = upgrade(*db);
        ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
        const QStringList reached = upgradedState(db->db());
        EXPECT_TRUE(reached == reference) << difference(reference, reached).toStdString();
        EXPECT_EQ(copies(*db), QStringList());
    }
    {
        SCOPED_TRACE("killed while it waits");
        auto db = fresh();
        ASSERT_EQ(upgrade(*db, {"--to", QString::number(last - 2)}).exitCode, 0);
        // another session keeps what the next step needs: the upgrade waits, and is killed
        QSqlDatabase &holder = db->db();
        engines::exec(holder,
                      isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        if (isPostgres())
            engines::exec(holder, "LOCK TABLE korva_mat.ordem_compra IN ROW EXCLUSIVE MODE");
        QProcess running;
        running.setProcessEnvironment(test::commandEnvironment(*db));
        running.start(QCoreApplication::applicationDirPath() + "/korva-admin",
                      {"upgrade", "--db", db->commandAddress()});
        ASSERT_TRUE(running.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        bool waiting = false;
        while (!waiting && waited.elapsed() < 8000) {
            QThread::msleep(100);
            waiting =
                isPostgres()
                    ? db->scalar("SELECT count(*) FROM pg_locks WHERE NOT granted").toInt() > 0
                    : waited.elapsed() > 1500; // SQLite: at its step's BEGIN
        }
        EXPECT_TRUE(waiting);
        running.kill();
        running.waitForFinished();
        engines::exec(holder, "ROLLBACK");
        EXPECT_LE(erpdb::databaseSchemaVersion(db->db()), last - 1);
        const CommandRun done = upgrade(*db);
        ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
        const QStringList reached = upgradedState(db->db());
        EXPECT_TRUE(reached == reference) << difference(reference, reached).toStdString();
        EXPECT_EQ(copies(*db), QStringList());
    }
}

TEST_P(UpgradeTest, ADatabaseNewerThanTheProgramIsRefusedByEveryProgram)
{
    ASSERT_EQ(admin({}).exitCode, 0);
    engines::exec(
        old->db(),
        QStringLiteral("INSERT INTO korva.versao_esquema (versao_anterior, versao, "
                       "descricao, data, usuario) VALUES (%1, %2, 'futura', '2030-01-01', "
                       "'X')")
            .arg(erpdb::schemaVersion())
            .arg(erpdb::schemaVersion() + 1));
    const QProcessEnvironment env = test::commandEnvironment(*old);
    for (const QStringList &run : QList<QStringList>{{"korva-report", "--output", "/dev/null"},
                                                     {"korva-remind", "--dry-run"},
                                                     {"korva-host", "--quit-after", "100"},
                                                     {"korva-admin", "upgrade"}}) {
        SCOPED_TRACE(run.first().toStdString());
        const CommandRun r =
            runCommand(run.first(), run.mid(1) + QStringList{"--db", old->commandAddress()}, env);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("newer than this program")) << r.err.toStdString();
        EXPECT_EQ(r.err.count(u'\n'), 1) << r.err.toStdString();
    }
    // the support tool goes on, with a warning
    const CommandRun sql = runCommand(
        "korva-sql", {"--db", old->commandAddress(), "SELECT COUNT(*) FROM korva_mat.ordem_compra"},
        env);
    EXPECT_EQ(sql.exitCode, 0) << sql.err.toStdString();
    EXPECT_TRUE(sql.err.contains("warning")) << sql.err.toStdString();
    EXPECT_TRUE(sql.out.contains("1000")) << sql.out.toStdString();
}

KORVA_DB_TEST_SUITE(UpgradeTest);

} // namespace
