#pragma once

// A report whose pages can be visited in any order, as a preview does: the pages are laid out
// once, one after another, remembering only where each starts; a page asked for again is laid
// out anew from there. Memory stays small however many pages the report has.
#include "Layout.h"

#include <QDateTime>
#include <QList>

namespace korva::report {

class Document
{
public:
    explicit Document(Report &report, const QDateTime &printedAt = QDateTime::currentDateTime());

    Report &report() const { return m_report; }
    // Lays out one more page; false when every page is done.
    bool produceNext();
    void produceAll();
    bool complete() const { return m_complete; }
    int pageCount() const { return int(m_starts.size()); }

    // A page already produced (1-based).
    Page page(int number);

private:
    Report &m_report;
    Layout m_layout;
    QList<Layout::State> m_starts;
    Layout::State m_frontier; // where producing goes on
    bool m_complete = false;
    QList<Page> m_cache; // the pages seen last, most recent first
};

} // namespace korva::report
