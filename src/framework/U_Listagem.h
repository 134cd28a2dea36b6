#pragma once

// Listings built at run time from the columns of a grid: a title per column in a silver column
// header, the column's field in the detail, side by side; a page turns to landscape when the
// columns need it, and a column that fits neither is left out.
#include "U_Relatorio_Default.h"

#include <memory>

class QWidget;

namespace korva {

namespace ui {
class GridView;
class DBGrid;
} // namespace ui

// One column as a listing lays it out.
struct ListingColumn
{
    QString caption;
    QString field;
    int width = 0; // units
    report::Align titleAlign = report::Align::Left;
    report::Align textAlign = report::Align::Left;
};

// Lays the columns out on a template: labels in `header`, texts in `detail`. Shared by both
// listings.
void layOutListing(TF_Relatorio_Default &listing, report::Band &header, report::Band &detail,
                   const QList<ListingColumn> &columns, const report::Font &detailFont);

class TF_Listagem : public TF_Relatorio_Default
{
    Q_OBJECT
public:
    explicit TF_Listagem(QObject *parent = nullptr);

    report::Band &ColumnHeaderBand1() { return QuickRep1.columnHeader; }
    report::Band &DetailBand1() { return QuickRep1.detail; }

    void CriaRelatorio(ui::DBGrid *Grid);
};

class TF_Listagem5 : public TF_Relatorio_Default5
{
    Q_OBJECT
public:
    explicit TF_Listagem5(QObject *parent = nullptr);

    report::Band &ColumnHeaderBand1() { return QuickRep1.columnHeader; }
    report::Band &DetailBand1() { return QuickRep1.detail; }

    // a data grid: every column
    void CriaRelatorio(ui::DBGrid *Grid);
    // a column grid's table view (every column) or banded view (visible columns)
    void CriaRelatorio(ui::GridView *View);
};

// The listing of a grid window's grid (TF_Listagem for a data grid, TF_Listagem5 for the column
// grid's views), titled "Listagem " and the window's caption.
std::unique_ptr<TF_Relatorio_Default> createGridListing(QWidget *window, ui::GridView *grid);
// What a grid window's print button does: that listing in the listing engine's preview, freed
// afterwards.
void previewGridListing(QWidget *window, ui::GridView *grid);

} // namespace korva
