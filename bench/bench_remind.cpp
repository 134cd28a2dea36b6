// The reminders of overdue deliveries at the size of a real company: the selection of every
// reminder due (a dry run) on demo databases of the given scales, and one reminder's PDF.
//
//   bench_remind [--engine sqlite|postgresql] [--scales 10,100] [--cache DIR] [--url URL]
//                [--explain]
//
// Targets: the selection of every supplier under 10 s at scale 100 (PDFs excluded); one PDF
// about as long as the detail window's for the same orders (it is the same report).
#include "BenchSupport.h"

#include "followup/Reminders.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Error.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>

using namespace korva;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    bench::addDatabaseOptions(parser);
    parser.addOption({"explain", "Prints the selection's plan."});
    parser.process(app);
    const bench::Databases databases = bench::databaseOptions(parser, "bench_remind");
    if (!databases.ok)
        return 2;
    std::printf("engine %s\n", qPrintable(databases.engine));
    double first = 0, last = 0;
    for (int scale : databases.scales) {
        try {
            const QString name = QStringLiteral("bench_remind_%1").arg(scale);
            QSqlDatabase db = bench::demoDatabase(databases, scale, name);
            module::startUp();
            module::synchronise(&db);
            if (parser.isSet("explain")) {
                QSqlQuery q(db);
                const QString statement = followup::Reminders::dueStatement()
                                              .replace(QStringLiteral(":EMPRESA"), "0")
                                              .replace(QStringLiteral(":FORNECEDOR"), "0");
                q.exec((databases.engine == QStringLiteral("sqlite")
                            ? QStringLiteral("EXPLAIN QUERY PLAN ")
                            : QStringLiteral("EXPLAIN ")) +
                       statement);
                while (q.next()) {
                    QStringList cells;
                    for (int c = 0; c < q.record().count(); ++c)
                        cells << q.value(c).toString();
                    std::printf("  %s\n", qPrintable(cells.join(u' ')));
                }
            }
            followup::Reminders reminders({});
            QList<followup::ReminderGroup> due;
            const double ms = bench::best(3, [&] { due = reminders.due(); });
            int orders = 0;
            for (const followup::ReminderGroup &g : due)
                orders += int(g.orders.size());
            double pdf = 0;
            if (!due.isEmpty()) {
                // the largest reminder's PDF
                const followup::ReminderGroup *largest = &due.first();
                for (const followup::ReminderGroup &g : due)
                    if (g.orders.size() > largest->orders.size())
                        largest = &g;
                QTemporaryDir folder;
                pdf = bench::best(3, [&] { reminders.renderPdf(*largest, folder.path()); });
                std::printf("scale %d: largest reminder %d orders, its PDF %.0f ms\n", scale,
                            int(largest->orders.size()), pdf);
            }
            std::printf("scale %d: selection of %d reminders (%d orders) in %.0f ms\n", scale,
                        int(due.size()), orders, ms);
            if (first == 0)
                first = ms;
            last = ms;
            module::finish();
        } catch (const db::Error &e) {
            std::fprintf(stderr, "bench_remind: %s\n", qPrintable(e.technicalText()));
            return 1;
        }
    }
    if (databases.scales.size() > 1 && first > 0)
        std::printf("largest / smallest scale: %.1f\n", last / first);
    return 0;
}
