// Which suppliers can be trusted, at the size of a real company: the delivery score (on time, in
// full) of every supplier over the last twelve months, one supplier's, the orders that lowered
// it, one order's history of promised dates, and the follow-up's OTIF columns and chart, on
// demo databases of the given scales.
//
//   bench_score [--engine sqlite|postgresql] [--scales 10,100] [--cache DIR] [--url URL]
//               [--explain]
//
// Targets at scale 100: every supplier's score under 0.5 s; one order's history under 0.05 s;
// the chart of every company's follow-up drawn under 0.3 s.
#include "BenchSupport.h"

#include "followup/Otif.h"
#include "followup/U_Follow_Up.h"
#include "followup/U_Grafico_Follow_Up.h"
#include "followup/U_Historico_Previsao.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/ui/DataControls.h"

#include <QApplication>
#include <QChartView>
#include <QCommandLineParser>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>

using namespace korva;
namespace otif = korva::followup::otif;

namespace {

// Runs the supplier-score statement unprepared under EXPLAIN by putting literals in place of its
// named parameters: both dates as quoted ISO text (cast to timestamp on PostgreSQL), and 0 for
// both company and supplier. Each plan row is printed with its columns joined by spaces.
void explain(QSqlDatabase &db, bool sqlite, const otif::Period &period)
{
    QString sql = otif::suppliersSql();
    const QString from = u'\'' + period.from.toString(Qt::ISODate) + u'\'';
    const QString to = u'\'' + period.to.toString(Qt::ISODate) + u'\'';
    // The four replacements are plain text substitutions over the whole statement, in this order;
    // each replaces every occurrence of its parameter name.
    sql.replace(QStringLiteral(":DE"), sqlite ? from : from + QStringLiteral("::timestamp"))
        .replace(QStringLiteral(":ATE"), sqlite ? to : to + QStringLiteral("::timestamp"))
        .replace(QStringLiteral(":EMPRESA"), QStringLiteral("0"))
        .replace(QStringLiteral(":FORNECEDOR"), QStringLiteral("0"));
    QSqlQuery q(db);
    // SQLite only describes its plan, while PostgreSQL's ANALYZE actually runs the statement, so
    // buffer counts and timings are real. A failed exec prints the error.
    if (!q.exec((sqlite ? QStringLiteral("EXPLAIN QUERY PLAN ")
                        : QStringLiteral("EXPLAIN (ANALYZE, BUFFERS) ")) +
                sql))
        std::printf("  (no plan: %s)\n", qPrintable(q.lastError().text()));
    // After a failed exec next() returns false, so nothing follows the error line.
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << q.value(c).toString();
        std::printf("  %s\n", qPrintable(cells.join(u' ')));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets are created below without a display; an explicit platform from the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    bench::addDatabaseOptions(parser);
    parser.addOption({"explain", "Prints the plan of every supplier's score."});
    parser.process(app);
    const bench::Databases databases = bench::databaseOptions(parser, "bench_score");
    // Exit codes: 2 for bad options, 1 for a database error, 0 when every scale ran.
    if (!databases.ok)
        return 2;
    std::printf("engine %s\n", qPrintable(databases.engine));
    // Each scale gets its own connection name, e.g. scale 100 uses bench_score_100.
    for (int scale : databases.scales) {
        try {
            const QString name = QStringLiteral("bench_score_%1").arg(scale);
            QSqlDatabase db = bench::demoDatabase(databases, scale, name);
            // startUp and synchronise must come before any score or window call; finish closes the
            // scale's run.
            module::startUp();
            module::synchronise(&db);
            // The period ends at the server's date, not the local clock.
            const otif::Period period = otif::lastTwelveMonths(GetServerDateTime().date());
            if (parser.isSet("explain"))
                explain(db, databases.engine == QStringLiteral("sqlite"), period);

            QHash<int, otif::Score> all;
            // Each measured lambda runs three times and prints the time bench::best reports. The
            // last run's result is what gets printed.
            const double every = bench::best(3, [&] { all = otif::scores(period, {}); });
            otif::Counts total;
            // largestDue starts at -1 so the first supplier is taken even with 0 lines due. Ties
            // keep the first met in hash order. With no suppliers, largest stays 0.
            int largest = 0, largestDue = -1;
            for (auto it = all.begin(); it != all.end(); ++it) {
                // Totals add up the counts against the original promise only.
                const otif::Counts &c = it->original;
                total.due += c.due;
                total.onTime += c.onTime;
                total.late += c.late;
                total.shortLines += c.shortLines;
                total.openOverdue += c.openOverdue;
                total.unknown += c.unknown;
                if (c.due > largestDue) {
                    largestDue = c.due;
                    largest = it.key();
                }
            }
            std::printf("scale %d: every supplier's score (%d suppliers, %d lines due: %d on "
                        "time, %d late, %d short, %d overdue, %d unknown; %s) in %.0f ms\n",
                        scale, int(all.size()), total.due, total.onTime, total.late,
                        total.shortLines, total.openOverdue, total.unknown,
                        qPrintable(otif::text(total)), every);

            otif::Score one;
            // The same key, company 0 and the busiest supplier, is used for its score and for its
            // lowering orders.
            const double single = bench::best(3, [&] { one = otif::score(period, {0, largest}); });
            int lowering = 0;
            // The order list is timed including opening the query; lowering is its row count.
            const double orders = bench::best(3, [&] {
                db::Query q;
                q.setSql(otif::ordersSql());
                otif::bindParameters(q, period, {0, largest});
                q.open();
                lowering = q.recordCount();
            });
            std::printf("scale %d: supplier %d (%d lines due, %s / %s): its score in %.0f ms, "
                        "the %d orders that lowered it in %.0f ms\n",
                        scale, largest, one.original.due, qPrintable(otif::text(one.original)),
                        qPrintable(otif::text(one.current)), single, lowering, orders);

            // the order whose promise moved most often
            QSqlQuery most(db);
            // The order with the most history rows is chosen, ties going to the lowest year, then
            // number. An empty history table skips this step.
            most.exec(
                QStringLiteral("SELECT ano_ordem_compra, numero_ordem_compra, COUNT(*) FROM "
                               "korva_mat.ordem_compra_previsao_hist GROUP BY ano_ordem_compra, "
                               "numero_ordem_compra ORDER BY 3 DESC, 1, 2 LIMIT 1"));
            if (most.next()) {
                const int year = most.value(0).toInt(), number = most.value(1).toInt();
                int rows = 0;
                const double history = bench::best(5, [&] {
                    // The window is built anew on each of five runs, so each time includes loading
                    // its history query.
                    TF_Historico_Previsao window(year, number);
                    rows = window.Q_Historico->recordCount();
                });
                std::printf("scale %d: the history of order %d/%d (%d changes) in %.1f ms\n", scale,
                            year, number, rows, history);
            }
            // the follow-up of every company: its OTIF columns filled, and its chart drawn
            {
                TF_Follow_Up window;
                // The window is published through F_Follow_Up only while it lives; the pointer is
                // cleared before the block ends and destroys it.
                F_Follow_Up = &window;
                // The company box is opened and set to 0 before b_executaClick, so the search
                // covers every company.
                window.Q_Empresa->open(); // the box offers "<Todos>" (0)
                window.DBLookupComboBox1->setKeyValue(0);
                window.b_executaClick();
                // Unchecking and rechecking makes each run fill the OTIF columns again.
                const double columns = bench::best(3, [&] {
                    window.ckOtif->setChecked(false);
                    window.ckOtif->setChecked(true);
                });
                const double chart = bench::best(3, [&] {
                    // Each run builds the chart's data from the window's current Q_Principal and
                    // draws it after show().
                    TF_Grafico_Follow_Up drawn(followup::owedChartData(*window.Q_Principal),
                                               &window);
                    drawn.show();
                    drawn.picture();
                });
                std::printf("scale %d: the follow-up of every company (%d suppliers): its OTIF "
                            "columns filled in %.0f ms, its chart drawn in %.0f ms\n",
                            scale, window.Q_Principal->recordCount(), columns, chart);
                F_Follow_Up = nullptr;
            }
            module::finish();
        } catch (const db::Error &e) {
            // A database error on any scale ends the whole run with its technical text.
            std::fprintf(stderr, "bench_score: %s\n", qPrintable(e.technicalText()));
            return 1;
        }
    }
    return 0;
}
