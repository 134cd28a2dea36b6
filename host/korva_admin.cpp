// korva-admin: the database administrator's command, run as the database's owner.
//   korva-admin upgrade --db sqlite:DIR|postgresql://owner@host:port/db [--dry-run]
// The PostgreSQL password comes from KORVA_DB_PASSWORD or the installation file, never from the
// command line.
#include "ErpDatabase.h"

#include "platform/CommandLine.h"
#include "platform/db/Error.h"
#include "platform/db/Settings.h"
#include "platform/engines/Engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace korva;

namespace {

const char *const command = "korva-admin";

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int fail(const QString &why, int status)
{
    std::fprintf(stderr, "%s: %s\n", command, qPrintable(why));
    return status;
}

QString seconds(qint64 milliseconds)
{
    return QString::number(milliseconds / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// Brings the database to this program's schema version, telling each step.
int upgrade(QSqlDatabase &db, const QString &address, bool dryRun)
{
    const int found = erpdb::databaseSchemaVersion(db);
    const int wanted = erpdb::schemaVersion();
    if (found <= 0 || found > wanted)
        return fail(erpdb::SchemaVersionError(found, wanted).commandText(address), 2);
    const QList<erpdb::UpgradeStep> plan = erpdb::upgradePlan(found);
    if (plan.isEmpty()) {
        say(QStringLiteral("the database is at schema version %1 already: nothing to do")
                .arg(found));
        return 0;
    }
    say(QStringLiteral("the database is at schema version %1; this program's is %2")
            .arg(found)
            .arg(wanted));
    if (dryRun) {
        for (const erpdb::UpgradeStep &step : plan)
            say(QStringLiteral("would apply %1 -> %2: %3")
                    .arg(step.from)
                    .arg(step.to)
                    .arg(step.description));
        return 0;
    }
    erpdb::UpgradeObserver observer;
    QString copy;
    observer.copied = [&copy](const QString &folder) {
        copy = folder;
        say(QStringLiteral("the database as it was is kept in %1 until the upgrade is done")
                .arg(folder));
    };
    observer.starting = [](const erpdb::UpgradeStep &step) {
        std::printf("step %d -> %d: %s ... ", step.from, step.to, qPrintable(step.description));
        std::fflush(stdout);
    };
    observer.done = [](const erpdb::UpgradeStep &, qint64 ms) { say(seconds(ms)); };
    try {
        const int reached = erpdb::upgradeSchema(db, observer);
        say(QStringLiteral("schema version %1 reached").arg(reached));
        if (!copy.isEmpty())
            say(QStringLiteral("the copy %1 was removed").arg(copy));
    } catch (const db::Error &e) {
        say(QStringLiteral("failed"));
        QString why = e.message();
        if (!copy.isEmpty())
            why +=
                QStringLiteral(" (the database as it was before the upgrade is in %1)").arg(copy);
        return fail(why, 1);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The database administrator's command, run as the database's owner.\n"
        "  upgrade   brings the database's schema to this program's version, one step at a time\n"
        "            (SQLite: a copy DIR.before-vN is kept until it is done)\n"
        "Example: KORVA_DB_PASSWORD=... korva-admin upgrade --db "
        "postgresql://korva@127.0.0.1:5432/korva --dry-run");
    parser.addPositionalArgument("command", "upgrade");
    parser.addOption({"db",
                      "The database: sqlite:DIR or postgresql://owner@host:port/db (the password "
                      "comes from KORVA_DB_PASSWORD or the installation file).",
                      "spec"});
    parser.addOption({"dry-run", "upgrade: lists the steps and changes nothing."});
    if (const int done = cli::parse(parser, argc, argv, command, true); done >= 0)
        return done;
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return cli::refuse(command, QStringLiteral("no command given"));
    const QString verb = arguments.first();
    if (verb != QStringLiteral("upgrade"))
        return cli::refuse(command, QStringLiteral("unknown command \"%1\"").arg(verb));
    if (arguments.size() > 1)
        return cli::refuse(command, QStringLiteral("unexpected argument \"%1\"").arg(arguments[1]));
    const QString address = parser.value("db").trimmed();
    if (address.isEmpty())
        return cli::refuse(command, QStringLiteral("--db is required"));

    QCoreApplication app(argc, argv);
    erpdb::ensureRoutinesRegistered();
    QSqlDatabase db;
    try {
        const engines::Target target = db::commandLineTarget(address);
        engines::requireExisting(target);
        db = engines::open(target, QStringLiteral("korva-admin"));
    } catch (const db::Error &e) {
        return fail(e.message(), 2);
    }
    return upgrade(db, address, parser.isSet("dry-run"));
}
