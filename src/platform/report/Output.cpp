/*
 * Writes a report's laid-out pages to a PDF file or to a printer. Each route gets pages one at a
 * time, from a Layout or from a Document's produced pages, and draws each with paint() through a
 * QPainter shifted to the paper's corner. The painter begins only once a first page exists, and
 * every later page calls newPage first. A progress callback that returns false stops the output at
 * once: the PDF is then not committed, and a print job is aborted.
 */
#include "Output.h"
#include "ReplacingFile.h"

#include "Document.h"
#include "Paint.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace korva::report {

namespace {

QPageLayout pageLayoutOf(const Report &report)
{
    // The paper is A4 with zero margins in millimetres, and only the orientation comes from the
    // report.
    return QPageLayout(QPageSize(QPageSize::A4), report.orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// The paint engines draw from the printable area's corner; the report's pages are laid out from
// the paper's corner.
void toPaperCorner(QPainter &painter, QPagedPaintDevice &device)
{
    const QRectF paper = device.pageLayout().fullRectPixels(device.logicalDpiX());
    const QRectF printable = device.pageLayout().paintRectPixels(device.logicalDpiX());
    // The shift is the paper's corner minus the printable corner: if the printable area starts at
    // (50, 50) pixels, the painter moves by (-50, -50), so page coordinates count from the paper's
    // edge.
    painter.translate(paper.topLeft() - printable.topLeft());
}

} // namespace

int writePdf(Report &report, const QString &path, const Progress &progress)
{
    return writePdf(QList<Report *>{&report}, path, progress);
}

int writePdf(const QList<Report *> &reports, const QString &path, const Progress &progress)
{
    // The PDF goes to this file's device and replaces `path` only at commit(), so an open or
    // commit failure throws with the absolute path and the file's error.
    ReplacingFile file(path);
    if (!file.open())
        throw OutputError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                              .arg(QFileInfo(path).absoluteFilePath(), file.errorString())
                              .toStdString());
    int pages = 0;
    {
        QPdfWriter writer(&file.device());
        // The first report sets the document's title and first page layout; each later page sets
        // its own report's layout before newPage.
        if (!reports.isEmpty()) {
            writer.setPageLayout(pageLayoutOf(*reports.first()));
            writer.setTitle(reports.first()->displayTitle());
        }
        writer.setCreator(QStringLiteral("Korva"));
        QPainter painter;
        for (Report *report : reports) {
            Layout layout(*report);
            Page page;
            while (layout.nextPage(page)) {
                if (pages == 0) {
                    // The painter begins on the first page, after the writer's page layout is set,
                    // so that page takes the first report's orientation.
                    if (!painter.begin(&writer))
                        throw OutputError("Não foi possível iniciar o arquivo PDF.");
                    toPaperCorner(painter, writer);
                } else {
                    // The layout is set before newPage so that the new page takes this report's
                    // orientation.
                    writer.setPageLayout(pageLayoutOf(*report));
                    writer.newPage();
                }
                paint(page, painter);
                ++pages;
                if (progress && !progress(pages)) {
                    painter.end();
                    return 0; // the new file goes, the old one stays
                }
            }
        }
        if (pages == 0) {
            // a report always has a page; keep the writer from leaving an empty file
            painter.begin(&writer);
        }
        painter.end();
    }
    if (!file.commit())
        throw OutputError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                              .arg(QFileInfo(path).absoluteFilePath(), file.errorString())
                              .toStdString());
    return pages;
}

void preparePrinter(const Report &report, QPrinter &printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(report));
    printer.setDocName(report.displayTitle());
}

namespace {

// Prints pages one by one from a source that lays out page n on demand.
int printPages(QPrinter &printer, int fromPage, int toPage,
               const std::function<bool(int number, Page &page)> &pageAt, const Progress &progress)
{
    QPainter painter;
    int printed = 0;
    Page page;
    // A fromPage below 1 starts at page 1, and a toPage of 0 or less sets no end; the loop stops
    // when the source has no page. Example: from 3 to 0 prints page 3 onward until pages run out.
    for (int number = std::max(fromPage, 1); toPage <= 0 || number <= toPage; ++number) {
        if (!pageAt(number, page))
            break;
        if (printed == 0) {
            if (!painter.begin(&printer))
                throw OutputError("Não foi possível iniciar a impressão.");
            toPaperCorner(painter, printer);
        } else {
            printer.newPage();
        }
        paint(page, painter);
        ++printed;
        if (progress && !progress(printed)) {
            // The job is aborted without ending the painter, and the caller gets 0 however many
            // pages were drawn.
            printer.abort();
            return 0;
        }
    }
    // The painter began only if a page was printed, so it is ended only then.
    if (printed > 0)
        painter.end();
    return printed;
}

} // namespace

int print(Report &report, QPrinter &printer, int fromPage, int toPage, const Progress &progress)
{
    preparePrinter(report, printer);
    Layout layout(report);
    return printPages(
        printer, fromPage, toPage,
        [&](int number, Page &page) {
            // the pages before the range are laid out (their sums count) but not painted
            while (layout.pagesDone() < number)
                if (!layout.nextPage(page))
                    return false;
            return true;
        },
        progress);
}

int print(Document &document, QPrinter &printer, int fromPage, int toPage)
{
    preparePrinter(document.report(), printer);
    // Every page is produced first, so pageCount is final before the range is checked against it.
    document.produceAll();
    return printPages(printer, fromPage, toPage,
                      [&](int number, Page &page) {
                          if (number > document.pageCount())
                              return false;
                          page = document.page(number);
                          return true;
                      },
                      {});
}

} // namespace korva::report
