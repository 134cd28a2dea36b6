#pragma once

// A grid with two levels: the rows of a master query, and under each of them the rows of a
// detail query whose key matches, with a "new row" line on top. Rows expand and collapse.
#include "GridView.h"

#include <QAbstractItemModel>
#include <QTreeView>

namespace korva::ui {

class MasterDetailModel : public QAbstractItemModel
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

    // the position of an index: master row, and detail row of the detail query (-1: the master
    // row itself, -2: the "new row" line)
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

    int focusedMasterRow() const;
    // -1 when the focus is on a master row or on the "new row" line
    int focusedDetailRow() const;
    void setMasterExpanded(int masterRow, bool expanded);
    bool isMasterExpanded(int masterRow) const;
    // a new detail row under the focused master row, focused and ready to be typed in
    void insertDetail();

signals:
    void focusedMasterChanged(int masterRow);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    MasterDetailModel *m_model;
    bool m_syncing = false;
};

} // namespace korva::ui
