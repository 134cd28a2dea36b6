// korva-demo-db: creates the ERP database on either engine and fills it with demo data.
//   korva-demo-db --engine sqlite --path DIR [--scale N] [--history-years Y] [--replace]
//   korva-demo-db --engine postgresql --url postgresql://user@host:port/db [--scale N]
//                 [--history-years Y] [--replace]
// The PostgreSQL password comes from KORVA_DB_PASSWORD or the installation file. A database
// that already holds the ERP's tables is refused unless --replace is given.
#include "ErpDatabase.h"

#include "platform/CommandLine.h"
#include "platform/db/Error.h"
#include "platform/db/Settings.h"
#include "platform/engines/Engine.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QUuid>
#include <cstdio>
#include <unistd.h>

using namespace korva;

namespace {

const char *const command = "korva-demo-db";

// Whether the PostgreSQL database already holds tables of the ERP's schemas.
bool holdsErpTables(QSqlDatabase &db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                             "table_schema = ANY(string_to_array(?, ','))"));
    q.addBindValue(engines::schemaNames().join(u','));
    return q.exec() && q.next() && q.value(0).toLongLong() > 0;
}

// The schema and the demo data into an open database; progress on a terminal.
void build(QSqlDatabase &db, const erpdb::DemoOptions &demo, bool schemaOnly, QElapsedTimer &timer)
{
    erpdb::createSchema(db);
    std::printf("schema created in %.1f s\n", timer.elapsed() / 1000.0);
    std::fflush(stdout);
    if (schemaOnly)
        return;
    const erpdb::DemoSummary s = erpdb::fillDemoData(db, demo);
    if (isatty(fileno(stderr)))
        std::fprintf(stderr, "\r%-60s\r", "");
    std::printf("demo data: %d companies, %d suppliers, %d materials, %d orders, %d item lines in "
                "%.1f s\n",
                s.companies, s.suppliers, s.materials, s.orders, s.items, timer.elapsed() / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Creates the ERP database with demo data.\n"
        "Example: korva-demo-db --engine sqlite --path demo-db --user COMPRADOR\n"
        "         KORVA_DB_PASSWORD=... korva-demo-db --engine postgresql --url "
        "postgresql://korva@127.0.0.1:5432/korva --scale 10");
    parser.addOption({"engine", "sqlite or postgresql.", "engine", "sqlite"});
    parser.addOption({"path", "SQLite: the database folder.", "dir"});
    parser.addOption({"url", "PostgreSQL: the database URL, without the password.", "url"});
    parser.addOption(
        {"scale", "Size: 1 is a small demo, 100 about a million item lines.", "n", "1"});
    parser.addOption({"history-years",
                      "Years of orders, all but the last months received or written off (0: two "
                      "years, two thirds still owed).",
                      "n", "0"});
    parser.addOption({"today", "Lay the dates around this day (yyyy-mm-dd).", "date"});
    parser.addOption({"user", "A database user who gets every company (repeatable).", "name"});
    parser.addOption({"schema-only", "Create the schema without demo data."});
    parser.addOption({"replace", "Replace the ERP's tables of a database that already has them "
                                 "(everything in them is lost): on PostgreSQL in one "
                                 "transaction, on SQLite as a new set of files."});
    if (const int done = cli::parse(parser, argc, argv, command); done >= 0)
        return done;
    const QString engine = parser.value("engine");
    if (engine != "sqlite" && engine != "postgresql")
        return cli::refuse(
            command, QStringLiteral("--engine is sqlite or postgresql, not \"%1\"").arg(engine));
    if (engine == "sqlite" && parser.value("path").isEmpty())
        return cli::refuse(command, QStringLiteral("--path is required for SQLite"));
    if (engine == "postgresql" && parser.value("url").isEmpty())
        return cli::refuse(command, QStringLiteral("--url is required for PostgreSQL"));
    qint64 scale = 1, years = 0;
    if (const int bad =
            cli::wholeNumbers(parser, command, {{"scale", &scale}, {"history-years", &years}});
        bad >= 0)
        return bad;
    if (parser.isSet("history-years") && (years < 1 || years > 50))
        return cli::refuse(command, QStringLiteral("--history-years is from 1 to 50"));
    erpdb::DemoOptions demo;
    demo.scale = int(std::max<qint64>(scale, 1));
    demo.historyYears = int(years);
    if (parser.isSet("today")) {
        demo.today = QDate::fromString(parser.value("today"), "yyyy-MM-dd");
        if (!demo.today.isValid())
            return cli::refuse(command, QStringLiteral("--today is a day as yyyy-mm-dd"));
    }
    demo.users = parser.values("user");
    // long work shows how far it has come, on a terminal
    if (isatty(fileno(stderr)))
        demo.progress = [](const QString &step, int percent) {
            std::fprintf(stderr, "\r%-60s",
                         qPrintable(QStringLiteral("demo data: %1 %2%").arg(step).arg(percent)));
            std::fflush(stderr);
        };
    const bool replace = parser.isSet("replace");
    const bool schemaOnly = parser.isSet("schema-only");

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // only images are drawn (company logos)
    QGuiApplication app(argc, argv);
    try {
        QElapsedTimer timer;
        timer.start();
        if (engine == "sqlite") {
            const QDir dir(parser.value("path"));
            const bool exists = dir.exists("korva_mat.db");
            if (exists && !replace) {
                std::fprintf(stderr,
                             "%s: %s already holds a database; give another folder, or "
                             "--replace to make a new one in its place (the old one is lost)\n",
                             command, qPrintable(dir.absolutePath()));
                return 2;
            }
            if (!exists) {
                QSqlDatabase db = engines::open(
                    engines::parseTarget("sqlite:" + dir.absolutePath()), "korva-demo-db");
                build(db, demo, schemaOnly, timer);
                return 0;
            }
            // a new set of files beside the old one takes its place once it is whole
            const QString fresh =
                dir.absolutePath() + ".new-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
            {
                QSqlDatabase db =
                    engines::open(engines::parseTarget("sqlite:" + fresh), "korva-demo-db");
                build(db, demo, schemaOnly, timer);
            }
            engines::close("korva-demo-db");
            const QString old =
                dir.absolutePath() + ".old-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
            if (!QDir().rename(dir.absolutePath(), old) ||
                !QDir().rename(fresh, dir.absolutePath()))
                throw db::Error(QStringLiteral("the new database in %1 could not take the place "
                                               "of %2")
                                    .arg(fresh, dir.absolutePath()));
            QDir(old).removeRecursively();
            return 0;
        }
        QSqlDatabase db = engines::open(db::commandLineTarget(parser.value("url")), command);
        if (holdsErpTables(db)) {
            if (!replace) {
                std::fprintf(stderr,
                             "%s: the database already holds the ERP's tables; give an empty "
                             "database, or --replace to drop and recreate them (everything in "
                             "them is lost)\n",
                             command);
                return 2;
            }
            // dropped and made again in one transaction, which the schema and the demo data
            // join: a failure anywhere rolls everything back, the old tables and rows included
            // the server's notices of what each drop takes with it are no news here
            engines::exec(db, QStringLiteral("SET client_min_messages = error"));
            engines::exec(db, QStringLiteral("BEGIN"));
            try {
                for (const QString &schema : engines::schemaNames())
                    engines::exec(db,
                                  QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
                build(db, demo, schemaOnly, timer);
                engines::exec(db, QStringLiteral("COMMIT"));
            } catch (...) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                throw;
            }
            return 0;
        }
        build(db, demo, schemaOnly, timer);
    } catch (const db::Error &e) {
        // the failing statement can be a whole batch of rows: its start is enough
        std::fprintf(stderr, "%s: %s\n", command,
                     e.technicalText().left(2000).toUtf8().constData());
        return 1;
    }
    return 0;
}
