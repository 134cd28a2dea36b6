#pragma once

// Grids over a query: the plain data grid of the lookup dialogs and the component grid with
// table and banded views, check-box columns, a per-cell colour hook and footers. A grid's view
// and columns, and a window's styles, are named objects (findChild finds them by the names the
// windows give them).
#include "DataControls.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>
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

// A style of a window's style repository (cxStyle18 and the like).
class Style : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QColor textColor MEMBER textColor)
public:
    Style(const QString &name, const QColor &background, const QColor &text, QObject *parent);
    QColor color;
    QColor textColor;
};

// A grid's view (cxGrid3DBTableView1): a named object whose children are its columns.
class GridViewObject : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

// A column of a grid's view as a named object: what it shows, and whether it is shown.
class GridColumnObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption)
    Q_PROPERTY(QString fieldName READ fieldName)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible)
public:
    GridColumnObject(QAbstractItemView *view, int index, const GridColumn &column, QObject *parent);
    QString caption() const { return m_caption; }
    QString fieldName() const { return m_fieldName; }
    int index() const { return m_index; }
    bool isVisible() const;
    void setVisible(bool visible);

private:
    QAbstractItemView *m_view;
    int m_index;
    QString m_caption;
    QString m_fieldName;
};

// What a grid's model tells its delegate about the column of a cell.
class GridColumnSource
{
public:
    virtual ~GridColumnSource() = default;
    virtual const GridColumn *gridColumn(const QModelIndex &index) const = 0;
};

// The cell editors of every grid: text, a date that may be left empty, and a memo. Only what
// the user typed is written back. Enter and Tab finish a cell (Ctrl+Enter breaks a memo's
// line); Esc drops what was typed.
class EditorDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // enterHint: where Enter goes after the cell is written (NoHint stays, EditNextItem moves on)
    explicit EditorDelegate(QAbstractItemView *view,
                            EndEditHint enterHint = QAbstractItemDelegate::NoHint);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    EndEditHint m_enterHint;
};

// Rows of a query as a table. Reads straight from the query's rows, so 100,000 rows cost
// nothing until they are shown.
class QueryModel : public QAbstractTableModel, public GridColumnSource
{
    Q_OBJECT
public:
    explicit QueryModel(QObject *parent = nullptr);

    void setQuery(db::Query *query);
    db::Query *query() const { return m_query; }
    // no columns: every field of the query, as it comes
    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const;
    GridColumn *column(const QString &name);
    const GridColumn *gridColumn(const QModelIndex &index) const override;
    int fieldIndexOf(int column) const;
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

    // the colours of one cell: (row, column, selected, style in/out); for a selected cell the
    // style comes in with the grid's selection colours
    std::function<void(int, int, bool, CellStyle &)> customDraw;
    QColor rowBackground;
    QColor selectionBackground;
    QColor selectionForeground;
    bool selectionBold = false;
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
    void labelFields();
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
    // the view's name (cxGrid1DBBandedTableView1): the view and its columns become named objects
    void setViewName(const QString &name);
    GridViewObject *viewObject() const { return m_viewObject; }
    void setColumns(const QList<GridColumn> &columns);
    GridColumn *column(const QString &name) { return m_model->column(name); }
    void setBanded(bool on);
    bool banded() const { return m_banded; }
    void setReadOnly(bool on);
    bool isReadOnly() const;

    // footer: per column name, "count" or "sum", shown by a display pattern
    struct FooterItem
    {
        QString columnName;
        enum class Kind { Count, Sum } kind;
        QString format;
    };
    void setFooter(const QList<FooterItem> &items);
    QString footerText(const QString &columnName) const;

    // the selected row's colours; every cell of it, coloured columns included
    void setSelectionStyle(const QColor &background, const QColor &foreground, bool bold);

    int focusedRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
    // writes what an open cell editor holds and closes it (before a window closes, say)
    void finishEditing();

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
    void nameColumns();
    QueryModel *m_model;
    QPointer<DataSource> m_source;
    GridViewObject *m_viewObject = nullptr;
    bool m_banded = false;
    bool m_syncing = false;
    QList<FooterItem> m_footer;
    class FooterBar *m_footerBar = nullptr;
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

// Names the columns of a view as children of its view object.
void nameGridColumns(QAbstractItemView *view, GridViewObject *viewObject,
                     const QList<GridColumn> &columns);

} // namespace korva::ui
