/*
 * Keeps a Layout, one saved Layout::State per produced page and a small cache of pages, most
 * recent first. produceNext always continues from m_frontier and page() lays a page out again from
 * its saved start, so the two can be called in any order.
 */
#include "Document.h"

namespace korva::report {

namespace {
constexpr int cachedPages = 6;
}

Document::Document(Report &report, const QDateTime &printedAt)
    : m_report(report), m_layout(report, printedAt), m_frontier(m_layout.state())
{}

bool Document::produceNext()
{
    if (m_complete)
        return false;
    Layout::State start = m_frontier;
    // page() may have left the layout at another page, so the frontier is restored first.
    m_layout.restore(m_frontier);
    Page page;
    if (!m_layout.nextPage(page)) {
        m_complete = true;
        return false;
    }
    m_starts.append(std::move(start));
    m_frontier = m_layout.state();
    m_complete = m_layout.finished();
    m_cache.prepend(std::move(page));
    if (m_cache.size() > cachedPages)
        m_cache.removeLast();
    return true;
}

void Document::produceAll()
{
    while (produceNext()) {
    }
}

Page Document::page(int number)
{
    for (int i = 0; i < m_cache.size(); ++i)
        if (m_cache[i].number == number) {
            m_cache.move(i, 0);
            return m_cache.first();
        }
    if (number < 1 || number > m_starts.size())
        return Page();
    // Restoring a start also rewinds the page number, so the page comes back with the same number.
    m_layout.restore(m_starts[number - 1]);
    Page page;
    m_layout.nextPage(page);
    m_cache.prepend(page);
    if (m_cache.size() > cachedPages)
        m_cache.removeLast();
    return page;
}

} // namespace korva::report
