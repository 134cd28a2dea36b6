#pragma once

// A banded report: what it prints, band by band, over the rows of a query. The definition is
// plain data; Layout turns it into pages of primitives and paint() draws a page on any device
// (the preview, a PDF file, a printer). Positions and sizes are millimetres.
#include <QColor>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace korva::db {
class Query;
}

namespace korva::report {

// Liberation Sans stands for Arial: the same widths, so a report lays out the same everywhere.
struct Font
{
    double pointSize = 8;
    bool bold = false;
    bool italic = false;
    QString family = QStringLiteral("Liberation Sans");
};

enum class Align { Left, Center, Right };

struct Report;

// One printable thing of a band.
struct Element
{
    enum class Kind {
        Label,      // fixed text
        Field,      // a field of the current row, in its display pattern
        Expression, // text worked out when printed (compute)
        Sum,        // running sum of a field over a scope
        Count,      // running count of rows over a scope
        PageNumber, // the page's number
        PrintedAt,  // the printing date and time (format: a QDateTime format, default dd/MM/yyyy
                    // HH:mm)
        Line,       // from the rect's top-left to its bottom-right (a horizontal line has height 0)
        Box,        // a filled or framed rectangle
        Image,      // a picture stretched over the rect
        CheckBox,   // a ticked or empty box and its caption
        SubReport,  // another report over its own rows, fed when its band prints
    };
    Kind kind = Kind::Label;
    QRectF rect;  // within the band
    QString name; // the component name a window finds it by (QRLabel1)
    QString text;
    QString field;
    QString format; // number pattern of Format.h, or the date-time format of PrintedAt
    Font font;
    Align align = Align::Left;
    bool visible = true;
    bool wordWrap = false;         // a multi-line text that stretches its band
    bool clip = false;             // a text cut at its box instead of running over
    bool suppressRepeated = false; // a value equal to the one above in its group prints blank
    int scope = -1;                // Sum and Count: -1 the whole report, else the group index
    QColor color;                  // text, line or box colour (default black)
    QColor fill;                   // Box: fill colour
    double lineWidth = 0.2;        // mm
    std::function<QString(int row)> compute; // Expression (row: the row printing, or -1)
    std::function<bool()> checked;           // CheckBox
    std::function<QImage()> image;           // Image: asked once per report
    std::shared_ptr<Report> subReport;       // SubReport
    // SubReport: opens the sub-report's rows for the row its band prints (-1: none); asked again
    // when a page in the middle of the sub-report is laid out anew
    std::function<void(int row)> feedSubReport;
};

struct Band
{
    QString name;
    double height = 0; // the least height; word-wrapped texts make it taller
    QList<Element> elements;
    bool visible = true;
    QColor background;
    bool frameTop = false;                // a line across the top of the band
    std::function<bool(int row)> printIf; // asked each time the band would print
};

// A group breaks when the value of its field changes from one row to the next.
struct Group
{
    QString field;
    Band header;
    Band footer;
    bool keepTogether = true; // starts on a new page when it does not fit the rest of this one
};

struct Report
{
    QString name;    // the component name a window finds it by (ppRelSintetico)
    QString caption; // what the reader knows it by: the preview's title, the print job's name
    // the caption, or the name when it has none
    QString displayTitle() const { return caption.isEmpty() ? name : caption; }
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{6.35, 6.35, 6.35, 19.05}; // left, top, right, bottom (mm); A4 paper
    db::Query *data = nullptr;                  // the rows; none: the detail band prints once
    Band title;                                 // first page, under the page header
    Band pageHeader;
    Band columnHeader; // every page, under the page header (and the title)
    Band detail;
    Band summary;                      // after the last row
    Band pageFooter;                   // at the bottom of every page
    QList<Group> groups;               // outermost first
    std::function<void()> beforePrint; // once, before the first page

    // the bands in printing order of their kinds (title, page header, column header, detail,
    // summary, page footer, then each group's header and footer)
    QList<Band *> bands();
    // the element or band of that name in this report (not in its sub-reports); null when none
    Element *element(const QString &name);
    Band *band(const QString &name);

    QSizeF pageSize() const; // mm
    double printableWidth() const;
    double printableHeight() const;
};

} // namespace korva::report
