// korva-sql: runs SQL statements on an ERP database through the data access layer, on either
// engine, and prints the rows. For support staff and for trying the function kit.
//   korva-sql --db sqlite:DIR|postgresql://user@host:port/db "SELECT ..." ["SELECT ..." ...]
// The PostgreSQL password comes from KORVA_DB_PASSWORD or the installation file, never from
// the command line.
#include "ErpDatabase.h"
#include "platform/CommandLine.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Settings.h"
#include "platform/engines/Engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace korva;

int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs SQL on the ERP database and prints the rows.\n"
        "Example: korva-sql --db sqlite:demo-db \"SELECT sysdate() FROM dual\"");
    parser.addOption({"db",
                      "The database: sqlite:DIR or postgresql://user@host:port/db (the password "
                      "comes from KORVA_DB_PASSWORD or the installation file).",
                      "spec"});
    parser.addPositionalArgument("sql", "Statements to run.");
    if (const int done = cli::parse(parser, argc, argv, "korva-sql", true); done >= 0)
        return done;
    if (parser.value("db").trimmed().isEmpty())
        return cli::refuse("korva-sql", QStringLiteral("--db is required"));
    if (parser.positionalArguments().isEmpty())
        return cli::refuse("korva-sql", QStringLiteral("no statement to run"));
    QCoreApplication app(argc, argv);
    erpdb::ensureRoutinesRegistered();
    try {
        const engines::Target target = db::commandLineTarget(parser.value("db"));
        engines::requireExisting(target);
        QSqlDatabase db = engines::open(target, "korva-sql");
        // a support tool: it goes on with a database of another schema version, saying so
        try {
            erpdb::checkSchemaVersion(db);
        } catch (const erpdb::SchemaVersionError &e) {
            std::fprintf(stderr, "korva-sql: warning: %s\n",
                         qPrintable(e.commandText(parser.value("db"))));
        }
        db::Connection connection("Data_Base");
        connection.attach(&db);
        for (const QString &sql : parser.positionalArguments()) {
            db::Query q;
            q.setSql(sql);
            if (!sql.trimmed().startsWith("select", Qt::CaseInsensitive) &&
                !sql.trimmed().startsWith("with", Qt::CaseInsensitive)) {
                std::printf("%d row(s) changed\n", q.exec());
                continue;
            }
            q.open();
            std::printf("%s\n", q.fieldNames().join(" | ").toUtf8().constData());
            for (q.first(); !q.eof(); q.next()) {
                QStringList cells;
                for (int i = 0; i < q.fieldCount(); ++i)
                    cells << q.field(i).displayText();
                std::printf("%s\n", cells.join(" | ").toUtf8().constData());
            }
            std::printf("(%d row(s))\n", q.recordCount());
        }
        connection.detach();
    } catch (const db::Error &e) {
        std::fprintf(stderr, "korva-sql: %s\n", e.technicalText().toUtf8().constData());
        return 1;
    }
    return 0;
}
