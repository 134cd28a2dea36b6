/*
 * Builds printable listings from a grid's columns. columnsOf reads each grid column into a
 * ListingColumn holding its caption, field, width and alignments. layOutListing turns each of
 * these into a bold label in the column header band and a field element in the detail band, placed
 * left to right. The page turns to landscape once a column overruns portrait, and a column that
 * still overruns is dropped. TF_Listagem handles data grids and TF_Listagem5 other grid views,
 * both preparing the bands in their constructors; createGridListing picks one and titles it, and
 * previewGridListing shows it.
 */
#include "U_Listagem.h"

#include "platform/db/Query.h"
#include "platform/ui/GridView.h"

namespace korva {

namespace {

// Runs from each listing constructor, before CriaRelatorio adds any elements. Template lines in
// the page header and footer are hidden, and the column header and detail bands get their names,
// heights and backgrounds.
void prepareListingBands(TF_Relatorio_Default &listing)
{
    report::Report &r = listing.QuickRep1;
    // the template's lines give way to a line across the top of the page footer
    for (report::Band *band : {&r.pageHeader, &r.pageFooter})
        for (report::Element &e : band->elements)
            if (e.kind == report::Element::Kind::Line)
                e.visible = false;
    r.pageFooter.frameTop = true;
    r.columnHeader.name = QStringLiteral("ColumnHeaderBand1");
    r.columnHeader.height = 6;
    r.columnHeader.background = QColor(192, 192, 192); // silver
    r.detail.name = QStringLiteral("DetailBand1");
    r.detail.height = 4.5;
    r.detail.background = Qt::white;
}

// An invalid variant, meaning the header supplies no alignment, gives the fallback. Right is
// tested before HCenter, so AlignRight|AlignHCenter gives Right, and AlignVCenter alone gives
// Left.
report::Align alignOf(const QVariant &qtAlignment, report::Align fallback)
{
    if (!qtAlignment.isValid())
        return fallback;
    const int a = qtAlignment.toInt();
    if (a & Qt::AlignRight)
        return report::Align::Right;
    if (a & Qt::AlignHCenter)
        return report::Align::Center;
    return report::Align::Left;
}

// The columns of a grid as they stand: caption, field, width in pixels.
QList<ListingColumn> columnsOf(ui::GridView *grid, bool visibleOnly,
                               const std::function<bool(db::FieldType)> &rightAligned,
                               bool alignFromGrid)
{
    QList<ListingColumn> out;
    ui::QueryModel *model = grid->queryModel();
    db::Query *query = model->query();
    const QList<ui::GridColumn> &columns = model->columns();
    // The same index c addresses the model's column list and the grid view itself, through
    // isColumnHidden and columnWidth.
    for (int c = 0; c < columns.size(); ++c) {
        const ui::GridColumn &column = columns[c];
        // With visibleOnly set, a column is skipped if either the model's column marks it
        // invisible or the view hides it.
        if (visibleOnly && (!column.visible || grid->isColumnHidden(c)))
            continue;
        const int fieldIndex = model->fieldIndexOf(c);
        // A column bound to no field, or a model without a query, gets Unknown, and the predicate
        // then decides its alignment; numericField gives Left for it.
        const db::FieldType type =
            query && fieldIndex >= 0 ? query->field(fieldIndex).dataType() : db::FieldType::Unknown;
        ListingColumn l;
        l.caption = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        l.field = column.fieldName;
        // Takes the view's current width if it is positive, else the configured width, else 64. A
        // column the view reports as 0 wide, with no configured width, gets 64.
        l.width = grid->columnWidth(c) > 0 ? grid->columnWidth(c)
                                           : (column.width > 0 ? column.width : 64);
        const report::Align byType =
            rightAligned(type) ? report::Align::Right : report::Align::Left;
        // When alignFromGrid is set, only the title follows the grid header's alignment; the
        // detail text always follows the field type.
        if (alignFromGrid) {
            l.titleAlign = alignOf(model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole),
                                   report::Align::Left);
            l.textAlign = byType;
        } else {
            l.titleAlign = byType;
            l.textAlign = byType;
        }
        out << l;
    }
    return out;
}

bool numericField(db::FieldType type)
{
    return type == db::FieldType::Integer || type == db::FieldType::Float;
}

} // namespace

// Each column's left edge is the rightmost right edge already in the header band, in units, plus
// 10, or 1 when the band is empty. For example, widths 80 and 50 give lefts 1 and 91, so the
// second column ends at 141. Labels the template already put in the header also count when finding
// the rightmost edge.
void layOutListing(TF_Relatorio_Default &listing, report::Band &header, report::Band &detail,
                   const QList<ListingColumn> &columns, const report::Font &detailFont)
{
    using report::Element;
    report::Report &r = listing.QuickRep1;
    const double unit = TF_Relatorio_Default::unitMm;
    int n = 0;
    for (const ListingColumn &column : columns) {
        double rightmost = 0;
        for (const Element &e : std::as_const(header.elements))
            rightmost = std::max(rightmost, e.rect.right() / unit);
        const double left = header.elements.isEmpty() ? 1 : rightmost + 10;
        // The counter grows even for a column that is later dropped, so names can skip numbers, as
        // in Titulo1 followed by Titulo3.
        ++n;
        Element title;
        title.kind = Element::Kind::Label;
        title.name = QStringLiteral("Titulo%1").arg(n);
        title.text = column.caption;
        title.rect = QRectF(left * unit, 1, column.width * unit, 4.5);
        title.font.bold = true;
        title.align = column.titleAlign;
        title.clip = true;
        Element text;
        text.kind = Element::Kind::Field;
        text.name = QStringLiteral("Campo%1").arg(n);
        text.field = column.field;
        text.rect = QRectF(left * unit, 0.5, column.width * unit, 4);
        text.font = detailFont;
        text.align = column.textAlign;
        text.clip = true;
        const double end = left + column.width;
        // This fires at most once, because the orientation is then Landscape. stretchToWidth
        // receives both the portrait and the landscape printable widths.
        if (end > r.printableWidth() / unit && r.orientation == QPageLayout::Portrait) {
            const double portrait = r.printableWidth();
            r.orientation = QPageLayout::Landscape;
            listing.stretchToWidth(portrait, r.printableWidth());
        }
        // Left edges come only from elements actually added, so a narrower column after a dropped
        // one can still be placed.
        if (end > r.printableWidth() / unit)
            continue; // does not fit even in landscape: left out
        header.elements << title;
        detail.elements << text;
    }
}

TF_Listagem::TF_Listagem(QObject *parent) : TF_Relatorio_Default(parent)
{
    setObjectName(QStringLiteral("F_Listagem"));
    prepareListingBands(*this);
}

// Returns before touching the report when the grid, its model or its query is missing. Otherwise
// it lists only visible columns, takes title alignment from the grid, and uses a 9-point detail
// font.
void TF_Listagem::CriaRelatorio(ui::DBGrid *Grid)
{
    db::Query *query = Grid && Grid->queryModel() ? Grid->queryModel()->query() : nullptr;
    if (!query)
        return;
    QuickRep1.data = query;
    report::Font font;
    font.pointSize = 9;
    layOutListing(*this, ColumnHeaderBand1(), DetailBand1(),
                  columnsOf(Grid, true, numericField, true), font);
}

TF_Listagem5::TF_Listagem5(QObject *parent) : TF_Relatorio_Default5(parent)
{
    setObjectName(QStringLiteral("F_Listagem5"));
    prepareListingBands(*this);
}

// For a data grid this variant lists every column, hidden ones included, aligns titles and texts
// by field type, and uses the default font.
void TF_Listagem5::CriaRelatorio(ui::DBGrid *Grid)
{
    db::Query *query = Grid && Grid->queryModel() ? Grid->queryModel()->query() : nullptr;
    if (!query)
        return;
    QuickRep1.data = query;
    layOutListing(*this, ColumnHeaderBand1(), DetailBand1(),
                  columnsOf(Grid, false, numericField, false), report::Font());
}

// A DBGrid goes to the overload above. For any other view, a banded view lists only its visible
// columns and a table view lists all of them.
void TF_Listagem5::CriaRelatorio(ui::GridView *View)
{
    if (auto *grid = qobject_cast<ui::DBGrid *>(View)) {
        CriaRelatorio(grid);
        return;
    }
    db::Query *query = View && View->queryModel() ? View->queryModel()->query() : nullptr;
    if (!query)
        return;
    QuickRep1.data = query;
    // in the column grids texts and dates line up at the right as numbers do
    const auto right = [](db::FieldType type) {
        return numericField(type) || type == db::FieldType::String ||
               type == db::FieldType::DateTime;
    };
    layOutListing(*this, ColumnHeaderBand1(), DetailBand1(),
                  columnsOf(View, View->banded(), right, false), report::Font());
}

// A DBGrid becomes a TF_Listagem; anything else, null included, becomes a TF_Listagem5, whose
// CriaRelatorio returns early on null. The window must not be null, since its title is read. The
// report caption is copied from the QRLabel1 text so that the two match.
std::unique_ptr<TF_Relatorio_Default> createGridListing(QWidget *window, ui::GridView *grid)
{
    std::unique_ptr<TF_Relatorio_Default> listing;
    if (auto *data = qobject_cast<ui::DBGrid *>(grid)) {
        auto one = std::make_unique<TF_Listagem>();
        one->CriaRelatorio(data);
        listing = std::move(one);
    } else {
        auto five = std::make_unique<TF_Listagem5>();
        five->CriaRelatorio(grid);
        listing = std::move(five);
    }
    listing->element(QStringLiteral("QRLabel1")).text =
        QStringLiteral("Listagem ") + window->windowTitle();
    listing->QuickRep1.caption = listing->element(QStringLiteral("QRLabel1")).text;
    return listing;
}

void previewGridListing(QWidget *window, ui::GridView *grid)
{
    // The listing is a temporary and is destroyed at the end of this statement, after Preview
    // returns.
    createGridListing(window, grid)->Preview(window);
}

} // namespace korva
