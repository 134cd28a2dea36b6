/*
 * Shows one page of a report's Document at a time in a scroll area, scaled by a zoom mode. Pages
 * are produced in timed slices of about 40 ms, chained through zero-delay single-shot timers, so
 * events such as painting and cancelling are handled between slices. Several pieces of state
 * cooperate here. m_producing marks a running chain, m_target holds a page asked for before it
 * exists, and m_cancelled keeps the cancellation message from being replaced. The page picture is
 * cached and redrawn only when the page or the scale changes.
 */
#include "Viewer.h"

#include "Output.h"
#include "Paint.h"

#include "platform/ui/Guard.h"

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <limits>
#include <utility>

namespace korva::report {

namespace {
constexpr int stepMilliseconds = 40; // producing pages this long between two looks at events
constexpr int scrollStep = 20;       // pixels per arrow key or scroll-bar arrow
} // namespace

Viewer::Viewer(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("Viewer"));
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(scrollStep);
    horizontalScrollBar()->setSingleStep(scrollStep);
    setFocusPolicy(Qt::StrongFocus);
}

Viewer::~Viewer() = default;

// Any running production is stopped before the document is dropped, and the next produce() starts
// a new document from the first page.
void Viewer::setReport(Report *report)
{
    cancel();
    m_report = report;
    m_document.reset();
    m_page = 0;
    m_cancelled = false;
    invalidate();
}

bool Viewer::complete() const
{
    return m_document && m_document->complete();
}

int Viewer::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

// The first page is made at once, so something shows right away. The rest follows in slices,
// unless the document is already complete.
void Viewer::produce()
{
    if (!m_report || m_producing)
        return;
    m_cancelled = false;
    // failed stays true unless the guarded work runs to its end.
    bool failed = true;
    ui::runGuarded([&] {
        if (!m_document)
            m_document = std::make_unique<Document>(*m_report);
        if (m_document->pageCount() == 0)
            m_document->produceNext();
        failed = false;
    });
    if (!m_document)
        return;
    if (failed) {
        // told once: producing on would only fail on the same page again
        showPageStatus();
        emit productionFinished();
        return;
    }
    // Page 1 is shown only when no page has been shown yet.
    if (m_page == 0 && pageCount() > 0)
        gotoPage(1);
    if (m_document->complete()) {
        showPageStatus();
        emit productionFinished();
        return;
    }
    m_producing = true;
    QTimer::singleShot(0, this, &Viewer::produceStep);
}

// A pending step also returns at once when production was cancelled or finished synchronously in
// the meantime.
void Viewer::produceStep()
{
    if (!m_producing || !m_document)
        return;
    QElapsedTimer clock;
    clock.start();
    bool failed = true;
    ui::runGuarded([&] {
        while (!m_document->complete() && clock.elapsed() < stepMilliseconds)
            m_document->produceNext();
        failed = false;
    });
    // A page asked for beyond the produced ones is shown once enough pages exist, or at the last
    // produced page when production ends first. lastPage's target of INT_MAX is thus met at the
    // final page.
    if (m_target > 0 && (pageCount() >= m_target || failed || m_document->complete())) {
        const int target = std::exchange(m_target, 0);
        showPage(std::min(target, pageCount()));
    }
    if (failed || m_document->complete()) {
        m_producing = false;
        showPageStatus();
        emit productionFinished();
        return;
    }
    // The status names the page being produced, one past the pages done.
    setStatus(QStringLiteral("Gerando página %1...").arg(pageCount() + 1));
    QTimer::singleShot(0, this, &Viewer::produceStep);
}

// Produces every remaining page synchronously. Clearing m_producing makes any pending step return
// at once, and productionFinished is emitted only when a sliced production was running.
void Viewer::produceAll()
{
    if (!m_report)
        return;
    if (!m_document)
        produce();
    m_cancelled = false;
    if (m_document && !m_document->complete()) {
        m_document->produceAll();
        const bool was = m_producing;
        m_producing = false;
        showPageStatus();
        if (was)
            emit productionFinished();
    }
}

// Cancelling does nothing when no production is running. m_cancelled keeps the message set here
// until a later production clears it.
void Viewer::cancel()
{
    if (!m_producing)
        return;
    m_target = 0;
    m_producing = false;
    m_cancelled = true;
    setStatus(QStringLiteral("Geração cancelada: %1 página(s) gerada(s)").arg(pageCount()));
    emit productionFinished();
}

void Viewer::lastPage()
{
    gotoPage(std::numeric_limits<int>::max());
}

// A page past those produced, while the document is incomplete, becomes the target. Production
// starts only if no chain is already running.
void Viewer::gotoPage(int number)
{
    if (m_document && number > pageCount() && !m_document->complete()) {
        // the pages up to it are produced first, between events
        m_target = number;
        m_cancelled = false;
        if (!m_producing) {
            m_producing = true;
            QTimer::singleShot(0, this, &Viewer::produceStep);
        }
        return;
    }
    m_target = 0;
    showPage(number);
}

void Viewer::showPage(int number)
{
    if (pageCount() == 0)
        return;
    // Numbers out of range are clamped. Asking again for the current page causes no repaint and no
    // signal.
    number = std::clamp(number, 1, pageCount());
    if (number == m_page)
        return;
    m_page = number;
    invalidate();
    // While producing, the status keeps showing progress instead of the page number.
    if (!m_producing)
        showPageStatus();
    emit pageChanged(m_page);
}

void Viewer::setZoomMode(ZoomMode mode)
{
    m_zoomMode = mode;
    invalidate();
}

// The scale relative to the screen's own pixels per millimetre. A scale equal to the screen's
// gives 100.
int Viewer::zoomPercent() const
{
    const double screenDpm = logicalDpiX() / 25.4;
    return qRound(dotsPerMm() / screenDpm * 100);
}

void Viewer::setZoomPercent(int percent)
{
    // The percentage is limited to 10..800, and setting it switches to the fixed-percentage mode.
    m_percent = std::clamp(percent, 10, 800);
    m_zoomMode = ZoomMode::Percentage;
    invalidate();
}

QSizeF Viewer::pageSizeMm() const
{
    return m_report ? m_report->pageSize() : QSizeF(210, 297);
}

// Uses the viewport less the margins, never under 50 px a side. For an A4 page in an 800 × 600
// area, the page width gives 800/210 ≈ 3.81 px/mm, while the whole page takes the smaller 600/297
// ≈ 2.02.
double Viewer::dotsPerMm() const
{
    const QSizeF page = pageSizeMm();
    const QSize area = viewport()->size() - QSize(2 * pageMargin, 2 * pageMargin);
    const double byWidth = std::max(area.width(), 50) / page.width();
    switch (m_zoomMode) {
    case ZoomMode::PageWidth:
        return byWidth;
    case ZoomMode::WholePage:
        return std::min(byWidth, std::max(area.height(), 50) / page.height());
    default:
        return m_percent / 100.0 * logicalDpiX() / 25.4;
    }
}

void Viewer::setStatus(const QString &text)
{
    // An unchanged text emits nothing.
    if (text == m_status)
        return;
    m_status = text;
    emit statusChanged(text);
}

void Viewer::showPageStatus()
{
    if (m_cancelled)
        return;
    setStatus(pageCount() == 0 ? QString()
                               : QStringLiteral("Página %1 de %2").arg(m_page).arg(pageCount()));
}

// Dropping the cached image makes the next paint render the page again at the current scale.
void Viewer::invalidate()
{
    m_image = QImage();
    updateScrollBars();
    viewport()->update();
}

void Viewer::updateScrollBars()
{
    const QSizeF page = pageSizeMm();
    const double dpm = dotsPerMm();
    // The ranges let the page plus its margins be scrolled through, and they are zero when it fits
    // in the viewport.
    const QSize content(qRound(page.width() * dpm) + 2 * pageMargin,
                        qRound(page.height() * dpm) + 2 * pageMargin);
    const QSize area = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - area.height()));
    verticalScrollBar()->setPageStep(area.height());
}

QImage Viewer::pageImage()
{
    const double dpm = dotsPerMm();
    // Rendering happens only for a new page or a changed scale, so repaints from scrolling reuse
    // the picture.
    if (m_document && m_page > 0 &&
        (m_image.isNull() || m_imagePage != m_page || !qFuzzyCompare(m_imageDpm, dpm))) {
        ui::runGuarded([&] { m_image = report::render(m_document->page(m_page), dpm); });
        m_imagePage = m_page;
        m_imageDpm = dpm;
    }
    return m_image;
}

void Viewer::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QImage image = pageImage();
    if (image.isNull())
        return;
    const int contentWidth = image.width() + 2 * pageMargin;
    // A page narrower than the viewport is centred, and the horizontal scroll value then has no
    // effect.
    const int x = contentWidth < viewport()->width() ? (viewport()->width() - image.width()) / 2
                                                     : pageMargin - horizontalScrollBar()->value();
    const int y = pageMargin - verticalScrollBar()->value();
    // A translucent shadow offset by 4 px is drawn under the page.
    painter.fillRect(QRect(x + 4, y + 4, image.width(), image.height()), QColor(0, 0, 0, 60));
    painter.drawImage(x, y, image);
}

void Viewer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Both fitting modes depend on the viewport size, so the scale and the scroll ranges are
    // worked out again.
    invalidate();
}

int Viewer::print(QPrinter &printer, int fromPage, int toPage)
{
    if (!m_report)
        return 0;
    // All pages are produced first, so the requested range can be printed from the document.
    produceAll();
    return report::print(*m_document, printer, fromPage, toPage);
}

} // namespace korva::report
