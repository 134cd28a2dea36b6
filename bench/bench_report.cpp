// The pending purchase orders reports at the size of a real company: the synthetic and the
// analytic report of every company and supplier rendered to PDF by the report engine, against a
// bare QPdfWriter loop that draws the same texts at the same places (and nothing else), on demo
// databases of the given scales.
//
//   bench_report [--engine sqlite|postgresql] [--scales 10,100] [--cache DIR] [--url URL]
//                [--out DIR]
//
// Targets: bare time / engine time >= 0.5 for each report; the resident memory at the last page
// no more than a few MiB above the memory at the first (pages are laid out and painted one
// after another, never held together). The PDF files stay in --out (default: a temporary
// folder) for looking at.
#include "BenchSupport.h"

#include "followup/PendingOrdersReports.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/engines/Engine.h"
#include "platform/report/Layout.h"
#include "platform/report/Output.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>

using namespace korva;

namespace {

// The same texts as the report's pages, drawn at the same places by a bare QPdfWriter loop:
// no lines, boxes, pictures or clipping, and the layout's own time left out (each page is laid
// out before the clock runs for it). Returns milliseconds.
double bareRender(report::Report &report, const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), report.orientation,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter;
    const double dpm = writer.logicalDpiX() / 25.4;
    report::Layout layout(report);
    report::Page page;
    qint64 nanoseconds = 0;
    QElapsedTimer clock;
    bool first = true;
    while (layout.nextPage(page)) {
        clock.start();
        if (first) {
            painter.begin(&writer);
            first = false;
        } else {
            writer.newPage();
        }
        for (const report::Primitive &p : page.items) {
            if (p.kind != report::Primitive::Kind::Text)
                continue;
            painter.setFont(report::qfont(p.font));
            const double step = report::lineHeight(p.font) * dpm;
            const Qt::Alignment align =
                p.align == report::Align::Right ? Qt::AlignRight : Qt::AlignLeft;
            for (int i = 0; i < p.lines.size(); ++i)
                painter.drawText(QRectF(p.rect.x() * dpm, p.rect.y() * dpm + i * step,
                                        p.rect.width() * dpm, step),
                                 align | Qt::AlignTop, p.lines[i]);
        }
        nanoseconds += clock.nsecsElapsed();
    }
    clock.start();
    painter.end();
    nanoseconds += clock.nsecsElapsed();
    return nanoseconds / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The pending purchase orders reports at real sizes.");
    parser.addHelpOption();
    bench::addDatabaseOptions(parser);
    parser.addOption({"out", "Folder for the PDF files (default: a temporary one).", "dir"});
    parser.process(app);
    const bench::Databases databases = bench::databaseOptions(parser, "bench_report");
    if (!databases.ok)
        return 2;
    QTemporaryDir temporary;
    const QString out = parser.isSet("out") ? parser.value("out") : temporary.path();
    QDir().mkpath(out);

    std::printf("%-28s %8s %6s %9s %9s %8s %9s %6s %13s\n", "", "rows", "pages", "query ms",
                "engine ms", "pages/s", "bare ms", "ratio", "RSS MiB");
    try {
        for (const int scale : databases.scales) {
            const QString name = QString("bench-report-%1").arg(scale);
            {
                QSqlDatabase db = bench::demoDatabase(databases, scale, name);
                engines::exec(db, "SELECT pkg_korva_set_empresa(1) FROM dual");
                module::startUp();
                module::synchronise(&db);
                {
                    followup::PendingOrdersReports reports;
                    for (const bool analytic : {false, true}) {
                        const QString label = QString("%1 scale %2 %3")
                                                  .arg(databases.engine)
                                                  .arg(scale)
                                                  .arg(analytic ? "analytic" : "synthetic");
                        QElapsedTimer clock;
                        clock.start();
                        report::Report &report =
                            reports.open(analytic, 0, 0, followup::PendingOrdersReports::Ambas);
                        const double queried = clock.nsecsElapsed() / 1e6;
                        const int rows = report.data->recordCount();
                        const QString file =
                            QDir(out).filePath(QString("%1-s%2-%3.pdf")
                                                   .arg(databases.engine)
                                                   .arg(scale)
                                                   .arg(analytic ? "analitico" : "sintetico"));
                        double firstPageMiB = 0;
                        double lastPageMiB = 0;
                        clock.restart();
                        const int pages = report::writePdf(report, file, [&](int done) {
                            lastPageMiB = bench::residentMiB();
                            if (done == 1)
                                firstPageMiB = lastPageMiB;
                            return true;
                        });
                        const double engine = clock.nsecsElapsed() / 1e6;
                        const double bare = bareRender(report, QDir(out).filePath("bare.pdf"));
                        std::printf("%-28s %8d %6d %9.0f %9.0f %8.0f %9.0f %6.2f %6.0f->%-6.0f\n",
                                    qPrintable(label), rows, pages, queried, engine,
                                    pages / (engine / 1000.0), bare, bare / engine, firstPageMiB,
                                    lastPageMiB);
                        std::fflush(stdout);
                    }
                    reports.close();
                }
                module::finish();
            }
            engines::close(name);
        }
    } catch (const db::Error &e) {
        std::fprintf(stderr, "bench_report: %s\n", qPrintable(e.technicalText().left(2000)));
        return 1;
    }
    QFile::remove(QDir(out).filePath("bare.pdf"));
    std::printf("\nratio: bare QPdfWriter time / engine time (target >= 0.5); RSS: at the first "
                "page -> at the last\n");
    if (parser.isSet("out"))
        std::printf("PDF files in %s\n", qPrintable(QDir(out).absolutePath()));
    return 0;
}
