#pragma once

// A grid with two levels: the rows of a master query, and under each of them, as a nested grid,
// the captions of the detail columns, a "new row" line and the rows of a detail query whose key
// matches. Rows expand and collapse. Tab and Enter move from cell to cell of a detail row;
// leaving the row posts it.
#include "GridView.h"

#include <QAbstractItemModel>
#include <QTreeView>

namespace korva::ui {

class MasterDetailModel : public QAbstractItemModel, public GridColumnSource
{
    Q_OBJECT
public:
    explicit MasterDetailModel(QObject *parent = nullptr);

    void setMaster(db::Query *query, const QList<GridColumn> &columns, const QString &keyField);
    void setDetail(db::Query *query, const QList<GridColumn> &columns, const QString &keyField,
                   const QString &newRowText);
    db::Query *master() const { return m_master; }
    db::Query *detail() const { return m_detail; }
    const QList<GridColumn> &masterColumns() const { return m_masterColumns; }
    const QList<GridColumn> &detailColumns() const { return m_detailColumns; }
    QString detailKeyField() const { return m_detailKey; }
    const GridColumn *gridColumn(const QModelIndex &index) const override;

    // The lines under a master row: the detail captions, the "new row" line, the detail rows.
    static constexpr int CaptionsLine = 0;
    static constexpr int NewRowLine = 1;
    static constexpr int FirstDetailLine = 2;
    enum Position { MasterRow = -1, NewRow = -2, Captions = -3 };

    // the position of an index: master row, and detail row of the detail query (or a Position)
    int masterRowOf(const QModelIndex &index) const;
    int detailRowOf(const QModelIndex &index) const;
    QModelIndex indexOfDetail(int detailRow, int column) const;
    QModelIndex indexOfMaster(int masterRow, int column) const { return index(masterRow, column); }
    QVariant masterKey(int masterRow) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void rebuild();
    QPointer<db::Query> m_master;
    QPointer<db::Query> m_detail;
    QList<GridColumn> m_masterColumns;
    QList<GridColumn> m_detailColumns;
    QString m_masterKey;
    QString m_detailKey;
    QString m_newRowText;
    QHash<QString, QList<int>> m_children; // master key as text -> detail rows
};

class MasterDetailView : public QTreeView
{
    Q_OBJECT
public:
    explicit MasterDetailView(QWidget *parent = nullptr);

    MasterDetailModel *detailModel() const { return m_model; }
    void setMaster(DataSource *source, const QList<GridColumn> &columns, const QString &keyField);
    void setDetail(DataSource *source, const QList<GridColumn> &columns, const QString &keyField,
                   const QString &newRowText);
    // the names of the two levels' views (cxGrid2DBTableView1, cxGrid2DBTableView2): the views
    // and their columns become named objects
    void setViewNames(const QString &masterView, const QString &detailView);

    int focusedMasterRow() const;
    // -1 when the focus is on a master row, the captions or the "new row" line
    int focusedDetailRow() const;
    void setMasterExpanded(int masterRow, bool expanded);
    bool isMasterExpanded(int masterRow) const;
    // a new detail row under the focused master row, focused and ready to be typed in
    void insertDetail();
    // writes what an open cell editor holds and closes it (before a window closes, say)
    void finishEditing();

    // keys pressed in the view, before its own handling; true when the key was handled
    std::function<bool(QKeyEvent *)> onKeyDown;

signals:
    void focusedMasterChanged(int masterRow);
    // a master row took the focus (also when the view moved the cursor to it itself)
    void masterRowFocused(int masterRow);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void spanNewRowLines();
    void moveWithinDetailRow(const QModelIndex &from, int step);
    MasterDetailModel *m_model;
    GridViewObject *m_masterView = nullptr;
    GridViewObject *m_detailView = nullptr;
    bool m_syncing = false;
};

} // namespace korva::ui
