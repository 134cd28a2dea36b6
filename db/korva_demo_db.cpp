// korva-demo-db: creates the ERP database on either engine and fills it with demo data.
//   korva-demo-db --engine sqlite --path DIR [--scale N]
//   korva-demo-db --engine postgresql --url postgresql://user@host:port/db [--scale N]
// The PostgreSQL password comes from KORVA_DB_PASSWORD or the installation file.
#include "ErpDatabase.h"

#include "platform/db/Error.h"
#include "platform/db/Settings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>

using namespace korva;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // only images are drawn (company logos)
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Creates the ERP database with demo data.");
    parser.addHelpOption();
    parser.addOption({"engine", "sqlite or postgresql.", "engine", "sqlite"});
    parser.addOption(
        {"path", "SQLite: the database folder (must not hold a database yet).", "dir"});
    parser.addOption(
        {"url", "PostgreSQL: the database URL, without the password (an empty database).", "url"});
    parser.addOption(
        {"scale", "Size: 1 is a small demo, 100 about a million item lines.", "n", "1"});
    parser.addOption({"today", "Lay the dates around this day (yyyy-mm-dd).", "date"});
    parser.addOption({"user", "A database user who gets every company (repeatable).", "name"});
    parser.addOption({"schema-only", "Create the schema without demo data."});
    parser.process(app);

    engines::Target target;
    try {
        if (parser.value("engine") == "sqlite") {
            if (!parser.isSet("path"))
                parser.showHelp(2);
            const QDir dir(parser.value("path"));
            if (dir.exists("korva_mat.db")) {
                std::fprintf(stderr, "korva-demo-db: %s already holds a database\n",
                             qPrintable(dir.absolutePath()));
                return 1;
            }
            target = engines::parseTarget("sqlite:" + dir.absolutePath());
        } else if (parser.value("engine") == "postgresql") {
            if (!parser.isSet("url"))
                parser.showHelp(2);
            target = db::commandLineTarget(parser.value("url"));
        } else {
            parser.showHelp(2);
        }
        QElapsedTimer timer;
        timer.start();
        QSqlDatabase db = engines::open(target, "korva-demo-db");
        erpdb::createSchema(db);
        std::printf("schema created in %.1f s\n", timer.elapsed() / 1000.0);
        if (!parser.isSet("schema-only")) {
            erpdb::DemoOptions options;
            options.scale = parser.value("scale").toInt();
            options.today = QDate::fromString(parser.value("today"), "yyyy-MM-dd");
            options.users = parser.values("user");
            const erpdb::DemoSummary s = erpdb::fillDemoData(db, options);
            std::printf("demo data: %d companies, %d suppliers, %d materials, %d orders, %d item "
                        "lines in %.1f s\n",
                        s.companies, s.suppliers, s.materials, s.orders, s.items,
                        timer.elapsed() / 1000.0);
        }
    } catch (const db::Error &e) {
        // the failing statement can be a whole batch of rows: its start is enough
        std::fprintf(stderr, "korva-demo-db: %s\n",
                     e.technicalText().left(2000).toUtf8().constData());
        return 1;
    }
    return 0;
}
