#pragma once

// The report viewer control: one page at a time on a shadowed surface, zoomed to the page's
// width, the whole page or a percentage. Pages are produced in steps between events, so the
// first page shows at once, the status line tells how far a long report has come, and the
// production can be cancelled.
#include "Document.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <memory>

class QPrinter;

namespace korva::report {

class Viewer : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class ZoomMode { PageWidth, WholePage, Percentage };

    explicit Viewer(QWidget *parent = nullptr);
    ~Viewer() override;

    // The report to show; its query stays open while the viewer shows it.
    void setReport(Report *report);
    Report *report() const { return m_report; }

    // Produces the pages: the first at once, the others in steps between events.
    void produce();
    // Produces every page that is left before returning.
    void produceAll();
    void cancel();
    bool producing() const { return m_producing; }
    // every page of the report is produced
    bool complete() const;
    bool cancelled() const { return m_cancelled; }
    Document *document() const { return m_document.get(); }

    int pageCount() const;
    int currentPage() const { return m_page; }
    // A page not produced yet is produced first (between events, with the progress line, and
    // cancellable); the last page is the report's last.
    void gotoPage(int number);
    void firstPage() { gotoPage(1); }
    void priorPage() { gotoPage(m_page - 1); }
    void nextPage() { gotoPage(m_page + 1); }
    void lastPage();

    ZoomMode zoomMode() const { return m_zoomMode; }
    void setZoomMode(ZoomMode mode);
    // the zoom in per cent of the page's real size; setting it selects the Percentage mode
    int zoomPercent() const;
    void setZoomPercent(int percent);

    QString status() const { return m_status; }
    // the margin around the page, in pixels
    static constexpr int pageMargin = 30;

    // Prints pages from..to (0: to the last); the pages not yet produced are produced first.
    int print(QPrinter &printer, int fromPage = 1, int toPage = 0);

    // The page as currently shown (for tests and pictures).
    QImage pageImage();

signals:
    void pageChanged(int page);
    void statusChanged(const QString &text);
    void productionFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void produceStep();
    void showPage(int number);
    void setStatus(const QString &text);
    void showPageStatus();
    double dotsPerMm() const;
    QSizeF pageSizeMm() const;
    void updateScrollBars();
    void invalidate();

    QPointer<QObject> m_guard;
    Report *m_report = nullptr;
    std::unique_ptr<Document> m_document;
    int m_page = 0;
    int m_target = 0; // a page asked for before it was produced
    bool m_producing = false;
    bool m_cancelled = false;
    ZoomMode m_zoomMode = ZoomMode::PageWidth;
    int m_percent = 100;
    QString m_status;
    QImage m_image; // the current page at the current zoom
    int m_imagePage = 0;
    double m_imageDpm = 0;
};

} // namespace korva::report
