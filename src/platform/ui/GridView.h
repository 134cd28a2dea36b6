#pragma once

// Grids over a query: the plain data grid of the lookup dialogs and the component grid with
// table and banded views, check-box columns, a per-cell colour hook and footers.
#include "DataControls.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QTableView>

namespace korva::ui {

struct GridColumn
{
    GridColumn(QString columnName = {}, QString field = {}, QString title = {},
               QString bandName = {})
        : name(std::move(columnName)), fieldName(std::move(field)), caption(std::move(title)),
          band(std::move(bandName))
    {}
    QString name; // component name, e.g. "cxGrid3DBTableView1PrevEntrega"
    QString fieldName;
    QString caption;
    QString band; // banded views: the band the column stands under
    bool visible = true;
    bool editable = false;
    bool postImmediately = false;
    bool checkBox = false; // shows and stores checkedValue / uncheckedValue
    QVariant checkedValue = 1;
    QVariant uncheckedValue = 0;
    enum class Editor { Text, Date, Memo } editor = Editor::Text;
    QString displayFormat; // overrides the field's
    QColor background;     // the column's style
    QColor foreground;
    int width = 0;
};

struct CellStyle
{
    QColor background;
    QColor foreground;
    bool bold = false;
};

// Rows of a query as a table. Reads straight from the query's rows, so 100,000 rows cost
// nothing until they are shown.
class QueryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit QueryModel(QObject *parent = nullptr);

    void setQuery(db::Query *query);
    db::Query *query() const { return m_query; }
    // no columns: every field of the query, as it comes
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    GridColumn *column(const QString &name);
    int fieldIndexOf(int column) const;
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

    // the colours of one cell: (row, column, selected, style in/out)
    std::function<void(int, int, bool, CellStyle &)> customDraw;
    QColor rowBackground;
    bool headerBold = false;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    CellStyle styleOf(int row, int column, bool selected) const;

private:
    void reset();
    QPointer<db::Query> m_query;
    QList<GridColumn> m_columns;
    QList<GridColumn> m_automatic;
    bool m_readOnly = false;
    QList<QMetaObject::Connection> m_connections;
};

// The component grid (table or banded view).
class GridView : public QTableView
{
    Q_OBJECT
public:
    explicit GridView(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    QueryModel *queryModel() const { return m_model; }
    void setColumns(const QList<GridColumn> &columns);
    GridColumn *column(const QString &name) { return m_model->column(name); }
    void setBanded(bool on);
    bool banded() const { return m_banded; }
    void setReadOnly(bool on);

    // footer: per column name, "count" or "sum", shown by a display pattern
    struct FooterItem
    {
        QString columnName;
        enum class Kind { Count, Sum } kind;
        QString format;
    };
    void setFooter(const QList<FooterItem> &items);
    QString footerText(const QString &columnName) const;

    void setSelectionStyle(const QColor &background, const QColor &foreground, bool bold);
    QColor selectionBackground() const { return m_selectionBackground; }
    QColor selectionForeground() const { return m_selectionForeground; }
    bool selectionBold() const { return m_selectionBold; }

    int focusedRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

signals:
    void focusedRecordChanged(int row);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void syncFromQuery();
    void placeFooter();
    QueryModel *m_model;
    QPointer<DataSource> m_source;
    bool m_banded = false;
    bool m_syncing = false;
    QList<FooterItem> m_footer;
    class FooterBar *m_footerBar = nullptr;
    QColor m_selectionBackground;
    QColor m_selectionForeground;
    bool m_selectionBold = false;
    QList<QMetaObject::Connection> m_queryConnections;
};

// The plain data grid: every field a column, title clicks, a selected column that Enter moves.
class DBGrid : public GridView
{
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    int selectedIndex() const { return currentIndex().column(); }
    void setSelectedIndex(int column);

signals:
    void titleClick(int column, const QString &fieldName);
};

} // namespace korva::ui
