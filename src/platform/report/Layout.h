#pragma once

// The layout of a report into pages of drawing primitives, one page after another: a page is
// made when it is asked for, so a report of any length is printed in the memory of one page.
#include "Report.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QStringList>
#include <deque>

namespace korva::report {

// Something drawn on a page, in millimetres from the page's top-left corner.
struct Primitive
{
    enum class Kind { Text, Line, Box, Image, CheckBox };
    Kind kind = Kind::Text;
    QRectF rect;
    QStringList lines; // Text: the lines as the layout broke them; CheckBox: its caption
    Font font;
    Align align = Align::Left;
    QColor color;
    QColor fill;
    double lineWidth = 0.2;
    QImage image;
    bool checked = false;
    bool clip = false; // Text: cut at the rectangle
};

struct Page
{
    int number = 0;
    QSizeF size; // mm
    QList<Primitive> items;
    // the texts of the page, in the order they were laid out (for tests and searches)
    QStringList texts() const;
};

// The Qt font of a report font; text measured as the PDF writer and the printer draw it.
const QFont &qfont(const Font &font);
double lineHeight(const Font &font);
double textWidth(const QString &text, const Font &font);
// The lines of a text in a width: its own line breaks kept, words moved to the next line when
// they do not fit, a word longer than the width cut.
QStringList wrapText(const QString &text, const Font &font, double width);

class Layout
{
    struct Instance
    {
        const Band *band = nullptr;
        int row = -1;        // the row its fields read; -1 none
        int groupStart = -1; // a group header: the group's index (for keeping it together)
        bool detail = false;
        double x = 0; // a sub-report's bands stand to the right by its element's left
        Report *report = nullptr;
        const Element *feeder = nullptr; // a sub-report's band: the element that fed its rows
        int feederRow = -1;
        // a band taller than the room left continues on the next page: where it goes on (mm
        // from the band's top), its sums and group start already counted
        double from = 0;
        bool continued = false;
    };

public:
    // Where the layout stands between two pages: enough to lay out the following pages again
    // without going through the earlier ones.
    struct State
    {
        std::deque<Instance> pending;
        QList<double> sums;
        QList<qint64> counts;
        int nextRow = 0;
        bool titleDone = false;
        bool rowsDone = false;
        bool finished = false;
        int pageNumber = 0;
        int lastDetailRow = -1; // for repeated values: the row printed just above
        const Report *lastDetailReport = nullptr;
    };

    // Runs the report's beforePrint; the report's query must be open (or absent).
    explicit Layout(Report &report, const QDateTime &printedAt = QDateTime::currentDateTime());

    // Lays out the next page into `page`; false when the report has no more pages.
    bool nextPage(Page &page);
    int pagesDone() const { return m_state.pageNumber; }
    bool finished() const { return m_state.finished; }

    State state() const;
    void restore(const State &state);

private:
    struct Accumulator
    {
        const Element *element;
        Report *report;
        int field;
        int scope;
    };

    void collectAccumulators(Report &report);
    bool refill();
    void pushRow(Report &report, int row, double x, std::deque<Instance> &into,
                 const Element *feeder = nullptr, int feederRow = -1);
    int breakLevel(Report &report, int row) const;
    bool sameValue(Report &report, const QString &field, int a, int b) const;
    double bandHeight(const Band &band, Report &report, int row) const;
    double groupHeight(Report &report, int group, int startRow, double limit) const;
    bool breaksBefore(int group, int row, double full) const;
    int currentRow() const;
    // places the band's part from instance.from to `to` (mm from the band's top) at y
    void place(const Instance &instance, Page &page, double y, double to = 1e9);
    // where a band taller than the room left is cut: at most `to`, never through a text line
    double cutOf(const Instance &instance, double to) const;
    void startPage(Page &page);
    void finishPage(Page &page);
    QString elementText(const Element &element, Report &report, int row, bool &blank) const;
    void accumulate(Report &report, int row);
    void resetScope(Report &report, int group);
    void resetReport(Report &report);
    QImage imageOf(const Element &element);
    void feedSubReports(const Instance &instance, std::deque<Instance> &into);

    Report &m_report;
    QDateTime m_printedAt;
    QList<Accumulator> m_accumulators;
    QHash<const Element *, QImage> m_images;
    State m_state;
    mutable QHash<QPair<const Band *, int>, double> m_heights; // this page's wrapped bands
    double m_y = 0;
    double m_bottom = 0;
};

// Every page of a report, laid out one after another and handed to `page` (false stops).
void forEachPage(Report &report, const std::function<bool(const Page &)> &page);

} // namespace korva::report
