// korva-report: the pending purchase orders report rendered to a PDF file without a window, for
// scheduled runs and for support. The session is opened as the host opens it.
//   korva-report --db sqlite:DIR|postgresql://... [--user NAME] [--company N]
//                [--format sintetico|analitico] [--empresa N] [--fornecedor N]
//                [--situacao vencidas|abertas|ambas] --output FILE.pdf
#include "ErpDatabase.h"

#include "followup/PendingOrdersReports.h"
#include "module/ModuleGlobals.h"
#include "platform/CommandLine.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Settings.h"
#include "platform/report/Output.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

using namespace korva;

// Everything is checked before the window system and the database: bad input and a database that
// cannot be opened end with 2. Errors after the session opens end with 1, and success prints one
// line with the row and page counts and the two timings.
int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Renders the pending purchase orders report to a PDF file.\n"
        "Example: korva-report --db sqlite:demo-db --format analitico --empresa 1 "
        "--fornecedor 100 --situacao vencidas --output vencidas.pdf");
    parser.addOption({"db",
                      "The database: sqlite:DIR or postgresql://user@host:port/db (the password "
                      "comes from KORVA_DB_PASSWORD or the installation file).",
                      "spec"});
    parser.addOption({"user", "SQLite: the database user of the session.", "name", "COMPRADOR"});
    parser.addOption({"company", "The session's company (DEFAULT COMPANY).", "n", "1"});
    parser.addOption(
        {"format", "sintetico (one line per order) or analitico (per item).", "name", "sintetico"});
    parser.addOption({"empresa", "The report's company; 0: every company allowed.", "n", "0"});
    parser.addOption({"fornecedor", "The supplier's code; 0: every supplier.", "n", "0"});
    parser.addOption({"situacao", "vencidas, abertas or ambas.", "name", "ambas"});
    parser.addOption({"output", "The PDF file to write.", "file"});
    // read before anything needs a display or a database
    if (const int done = cli::parse(parser, argc, argv, "korva-report"); done >= 0)
        return done;
    const auto refuse = [](const QString &why) { return cli::refuse("korva-report", why); };
    // Both --db and --output must be given; a value of only spaces counts as missing. There is no
    // fallback to the installation's database here.
    for (const char *required : {"db", "output"})
        if (parser.value(required).trimmed().isEmpty())
            return refuse(QStringLiteral("--%1 is required").arg(QLatin1String(required)));
    // numbers holds, in order, the session's company, the report's company and the supplier. Each
    // starts from its option's default (1, 0, 0) when not given.
    qint64 numbers[3] = {};
    if (const int bad = cli::wholeNumbers(
            parser, "korva-report",
            {{"company", &numbers[0]}, {"empresa", &numbers[1]}, {"fornecedor", &numbers[2]}});
        bad >= 0)
        return bad;
    // Both values are lower-cased before they are checked, so "Analitico" and "AMBAS" are taken.
    // The situation is its index in the list: vencidas 0, abertas 1, ambas 2; anything else gives
    // -1 and is refused.
    const QString format = parser.value("format").toLower();
    const QStringList situations{"vencidas", "abertas", "ambas"};
    const int situation = int(situations.indexOf(parser.value("situacao").toLower()));
    if (format != "sintetico" && format != "analitico")
        return refuse(QStringLiteral("--format is sintetico or analitico, not \"%1\"")
                          .arg(parser.value("format")));
    if (situation < 0)
        return refuse(QStringLiteral("--situacao is vencidas, abertas or ambas, not \"%1\"")
                          .arg(parser.value("situacao")));

    // Set only when the caller left it unset. The report is drawn offscreen, so no display is
    // needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no window is shown
    QApplication app(argc, argv);
    QApplication::setApplicationName("korva-report");

    erpdb::ensureRoutinesRegistered();
    // a database that cannot be opened is bad input, as for every command
    QSqlDatabase db;
    try {
        engines::Target target = db::commandLineTarget(parser.value("db"));
        if (target.kind == engines::Kind::SQLite)
            target.user = parser.value("user");
        // The session's company comes from --company, while the report's own company filter comes
        // from --empresa and is passed separately to open.
        db = erpdb::openSession(target, "korva-report", int(numbers[0]), 1);
    } catch (const erpdb::SchemaVersionError &e) {
        std::fprintf(stderr, "korva-report: %s\n", qPrintable(e.commandText(parser.value("db"))));
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korva-report: %s\n", e.what());
        return 2;
    }
    // the run's value lists and hand-over go with it
    const erpdb::SessionEnd sessionEnd(db);
    // sessionEnd, built just above, ends the session on every return from here on, including the
    // error returns with 1.
    try {
        module::startUp();
        module::synchronise(&db);
        // The first figure is the time to open the report and count its rows. The second is the
        // time spent writing the PDF, taken as total elapsed minus the first.
        QElapsedTimer clock;
        clock.start();
        int pages = 0;
        int rows = 0;
        {
            // Kept in an inner block so the reports object is destroyed before module::finish is
            // called.
            followup::PendingOrdersReports reports;
            // The report returned is a reference into reports and is only used inside this block.
            // The company and the supplier are passed as doubles; 0 means every one.
            report::Report &report = reports.open(format == "analitico", double(numbers[1]),
                                                  double(numbers[2]), situation);
            // The row count is read from the query that matches the chosen format.
            rows =
                (format == "analitico" ? reports.Q_Analitico : reports.Q_Sintetico)->recordCount();
            const qint64 queried = clock.elapsed();
            // writePdf returns the page count, which is printed together with the absolute path of
            // the file.
            pages = report::writePdf(report, parser.value("output"));
            std::printf("korva-report: %d rows (%lld ms), %d pages in %s (%lld ms)\n", rows,
                        queried, pages,
                        qPrintable(QFileInfo(parser.value("output")).absoluteFilePath()),
                        clock.elapsed() - queried);
        }
        module::finish();
    } catch (const db::Error &e) {
        std::fprintf(stderr, "korva-report: %s\n", qPrintable(e.technicalText()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korva-report: %s\n", e.what());
        return 1;
    }
    return 0;
}
