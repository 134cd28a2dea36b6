/*
 * Presents a master query and a detail query as a two-level tree: each master record is a
 * top-level row, and under it sit a captions line, a "new row" line and the detail records whose
 * key text equals that master's key text. The model files detail record numbers by key text in a
 * hash that it rebuilds with a full reset when either query opens, closes, inserts or removes a
 * row. The view records which master rows were open before each reset and reopens them afterwards.
 * It keeps the focus and the queries' current records in step both ways, with m_syncing stopping
 * each side from echoing the other. It posts a detail record that is being edited once the focus
 * leaves it, and walks a detail row cell by cell on Tab, Enter and the editor's next/previous
 * hints.
 */
#include "MasterDetailView.h"

#include "Guard.h"

#include "platform/format/Format.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>

namespace korva::ui {

namespace {
// parent() and masterRowOf() decode the id by subtracting 1: a detail line under master row 3
// carries id 4.
constexpr quintptr masterId = 0; // internal id of master indexes; detail indexes hold row + 1
}

MasterDetailModel::MasterDetailModel(QObject *parent) : QAbstractItemModel(parent)
{}

void MasterDetailModel::setMaster(db::Query *query, const QList<GridColumn> &columns,
                                  const QString &keyField)
{
    // Cuts every connection from the old query, so its signals no longer rebuild this model.
    if (m_master)
        disconnect(m_master, nullptr, this, nullptr);
    m_master = query;
    m_masterColumns = columns;
    m_masterKey = keyField;
    if (query) {
        // Only signals that change which records exist or whether the query is open trigger a full
        // regrouping; the master's rowChanged is not connected.
        for (auto signal : {&db::Query::opened, &db::Query::closed})
            connect(query, signal, this, &MasterDetailModel::rebuild);
        connect(query, &db::Query::rowInserted, this, &MasterDetailModel::rebuild);
        connect(query, &db::Query::rowRemoved, this, &MasterDetailModel::rebuild);
    }
    // Runs even when query is null, so the tree empties or regroups under the new key field at
    // once.
    rebuild();
}

void MasterDetailModel::setDetail(db::Query *query, const QList<GridColumn> &columns,
                                  const QString &keyField, const QString &newRowText)
{
    if (m_detail)
        disconnect(m_detail, nullptr, this, nullptr);
    m_detail = query;
    m_detailColumns = columns;
    m_detailKey = keyField;
    m_newRowText = newRowText;
    if (query) {
        for (auto signal : {&db::Query::opened, &db::Query::closed})
            connect(query, signal, this, &MasterDetailModel::rebuild);
        connect(query, &db::Query::rowInserted, this, &MasterDetailModel::rebuild);
        connect(query, &db::Query::rowRemoved, this, &MasterDetailModel::rebuild);
        connect(query, &db::Query::rowChanged, this, [this](int row) {
            // a new row's key arrives after it was inserted: it may move under its master
            const QModelIndex i = indexOfDetail(row, 0);
            if (!i.isValid())
                rebuild();
            else
                emit dataChanged(i, index(i.row(), columnCount() - 1, i.parent()));
        });
    }
    rebuild();
}

// Groups every detail record under the text of its key value. For example, records 0 and 2 with
// key 7 and record 1 with key 9 give {"7": [0, 2], "9": [1]}. An inactive detail query, or a key
// field it lacks, leaves every master row with no detail lines.
void MasterDetailModel::rebuild()
{
    beginResetModel();
    m_children.clear();
    if (m_detail && m_detail->isActive()) {
        const db::Field *key = m_detail->findField(m_detailKey);
        for (int row = 0; key && row < m_detail->recordCount(); ++row)
            m_children[format::variantToText(m_detail->valueAt(row, key->index()))] << row;
    }
    endResetModel();
}

const GridColumn *MasterDetailModel::gridColumn(const QModelIndex &index) const
{
    // Picks the column list by level: the model has as many columns as the longer list, so the
    // shorter one yields nullptr beyond its end.
    if (!index.isValid())
        return nullptr;
    const QList<GridColumn> &columns =
        index.internalId() == masterId ? m_masterColumns : m_detailColumns;
    return index.column() < columns.size() ? &columns[index.column()] : nullptr;
}

QVariant MasterDetailModel::masterKey(int masterRow) const
{
    // An empty QVariant comes back when the master is missing, closed or lacks the key field;
    // callers turn it into text and look it up in m_children.
    if (!m_master || !m_master->isActive())
        return QVariant();
    const db::Field *key = m_master->findField(m_masterKey);
    return key ? m_master->valueAt(masterRow, key->index()) : QVariant();
}

int MasterDetailModel::masterRowOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    // For a detail line, this is the master row it sits under.
    return index.internalId() == masterId ? index.row() : int(index.internalId() - 1);
}

int MasterDetailModel::detailRowOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    // Gives a record number of the detail query, or a negative Position for master rows and the
    // two fixed lines.
    if (index.internalId() == masterId)
        return MasterRow;
    if (index.row() == CaptionsLine)
        return Captions;
    if (index.row() == NewRowLine)
        return NewRow;
    const QList<int> rows = m_children.value(format::variantToText(masterKey(masterRowOf(index))));
    return rows.value(index.row() - FirstDetailLine, -1);
}

QModelIndex MasterDetailModel::indexOfDetail(int detailRow, int column) const
{
    if (!m_master || !m_master->isActive() || detailRow < 0)
        return QModelIndex();
    // Scans every master row in turn, and the first group that holds the record wins. Record 2 in
    // group [0, 2] of master 3 yields row 3 with id 4.
    for (int m = 0; m < m_master->recordCount(); ++m) {
        const QList<int> rows = m_children.value(format::variantToText(masterKey(m)));
        const int at = int(rows.indexOf(detailRow));
        if (at >= 0)
            return createIndex(at + FirstDetailLine, column, quintptr(m + 1));
    }
    return QModelIndex();
}

QModelIndex MasterDetailModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex checks row and column against rowCount and columnCount for this parent.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, masterId);
    // Only master rows have children; a detail line's children are refused.
    if (parent.internalId() == masterId)
        return createIndex(row, column, quintptr(parent.row() + 1));
    return QModelIndex();
}

QModelIndex MasterDetailModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == masterId)
        return QModelIndex();
    // The parent is always column 0, the only master cell that rowCount gives children to.
    return createIndex(int(child.internalId() - 1), 0, masterId);
}

int MasterDetailModel::rowCount(const QModelIndex &parent) const
{
    if (!m_master || !m_master->isActive())
        return 0;
    if (!parent.isValid())
        return m_master->recordCount();
    // Detail lines exist only under column 0 of a master row, and only once a detail query is set.
    if (parent.internalId() != masterId || parent.column() != 0 || !m_detail)
        return 0;
    // There are always two fixed lines before the matching records: a group of 3 gives 5 lines,
    // and an empty group gives 2.
    return FirstDetailLine +
           int(m_children.value(format::variantToText(masterKey(parent.row()))).size());
}

int MasterDetailModel::columnCount(const QModelIndex &) const
{
    // Both levels share one column count, and cells past a level's own columns stay empty.
    return int(qMax(m_masterColumns.size(), m_detailColumns.size()));
}

QVariant MasterDetailModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const bool isMaster = index.internalId() == masterId;
    const QList<GridColumn> &columns = isMaster ? m_masterColumns : m_detailColumns;
    db::Query *q = isMaster ? m_master.data() : m_detail.data();
    // The captions and "new row" lines are answered before any query access, so they show even
    // when the detail query has no records.
    if (!isMaster && index.row() == CaptionsLine) {
        // the nested grid's own header: which cell of a detail row is which
        switch (role) {
        case Qt::DisplayRole:
            return index.column() < columns.size() ? columns[index.column()].caption : QString();
        case Qt::FontRole: {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        case Qt::BackgroundRole:
            return QColor(224, 224, 224);
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        default:
            return QVariant();
        }
    }
    if (!isMaster && index.row() == NewRowLine) {
        if (role == Qt::DisplayRole && index.column() == 0)
            return m_newRowText;
        if (role == Qt::ForegroundRole)
            return QColor(Qt::gray);
        return QVariant();
    }
    // Cells past the level's own column list, or with no query behind them, stay blank.
    if (!q || index.column() >= columns.size())
        return QVariant();
    // Master rows map one to one onto master records; detail lines go through their group.
    const int row = isMaster ? index.row() : detailRowOf(index);
    const db::Field *f = q->findField(columns[index.column()].fieldName);
    if (!f || row < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // With no displayFormat the query's own display text is used; otherwise the raw value is
        // formatted.
        return columns[index.column()].displayFormat.isEmpty()
                   ? q->displayTextAt(row, f->index())
                   : format::displayText(q->valueAt(row, f->index()),
                                         columns[index.column()].displayFormat);
    case Qt::EditRole:
        return q->valueAt(row, f->index());
    case Qt::TextAlignmentRole:
        return int((db::isNumeric(f->dataType()) ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return columns[index.column()].background.isValid()
                   ? QVariant(columns[index.column()].background)
                   : QVariant();
    default:
        return QVariant();
    }
}

bool MasterDetailModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only detail cells are written through the model; master cells are never edited here.
    if (role != Qt::EditRole || !index.isValid() || index.internalId() == masterId || !m_detail)
        return false;
    const int row = detailRowOf(index);
    if (row < 0 || index.column() >= m_detailColumns.size())
        return false;
    bool ok = false;
    // Any failure in moving, entering edit or setting the value is shown by the guard, and setData
    // then reports false.
    runGuarded([&] {
        m_detail->moveTo(row); // the row being typed in stays pending: staying is no move
        m_detail->edit();
        m_detail->fieldByName(m_detailColumns[index.column()].fieldName).setValue(value);
        ok = true;
    });
    return ok;
}

Qt::ItemFlags MasterDetailModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Returning no flags makes the captions line unselectable and unfocusable. The "new row" line
    // keeps the default flags but is never editable.
    if (index.internalId() != masterId && index.row() == CaptionsLine)
        return Qt::NoItemFlags; // the captions are no row to stand on
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    // Master cells never get ItemIsEditable; detail cells get it per column.
    if (index.internalId() != masterId && index.row() >= FirstDetailLine &&
        index.column() < m_detailColumns.size() && m_detailColumns[index.column()].editable)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant MasterDetailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The tree header shows only the master captions; the detail captions come from each captions
    // line.
    if (orientation != Qt::Horizontal || section >= m_masterColumns.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_masterColumns[section].caption;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QVariant();
}

// ---- view -----------------------------------------------------------------------------------

MasterDetailView::MasterDetailView(QWidget *parent)
    : QTreeView(parent), m_model(new MasterDetailModel(this))
{
    setProperty("korvaKind", QStringLiteral("grid"));
    setModel(m_model);
    setItemDelegate(new EditorDelegate(this, QAbstractItemDelegate::EditNextItem));
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // AnyKeyPressed lets typing on a cell open its editor directly.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    header()->setStretchLastSection(true);
    // a rebuilt model keeps the rows the user had opened
    auto expanded = std::make_shared<QSet<QString>>();
    // The state is read before the reset, while the old indexes are still valid. It is keyed by
    // master key text rather than by row, so a master whose row number shifts stays open.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this, expanded] {
        expanded->clear();
        for (int m = 0; m < m_model->rowCount(); ++m)
            if (isExpanded(m_model->indexOfMaster(m, 0)))
                expanded->insert(format::variantToText(m_model->masterKey(m)));
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this, expanded] {
        for (int m = 0; m < m_model->rowCount(); ++m)
            if (expanded->contains(format::variantToText(m_model->masterKey(m))))
                setExpanded(m_model->indexOfMaster(m, 0), true);
        // Spans are set again for every master row after each reset, so the "new row" text in
        // column 0 spans the line.
        spanNewRowLines();
    });
}

void MasterDetailView::spanNewRowLines()
{
    for (int m = 0; m < m_model->rowCount(); ++m)
        setFirstColumnSpanned(MasterDetailModel::NewRowLine, m_model->indexOfMaster(m, 0), true);
}

void MasterDetailView::setMaster(DataSource *source, const QList<GridColumn> &columns,
                                 const QString &keyField)
{
    db::Query *q = source ? source->query() : nullptr;
    m_model->setMaster(q, columns, keyField);
    if (q)
        connect(q, &db::Query::currentChanged, this, [this](int row) {
            // Nothing happens while the view itself is moving the cursor, when there is no current
            // record, or when the focus is already on that row.
            if (m_syncing || row < 0 || row == focusedMasterRow())
                return;
            m_syncing = true;
            setCurrentIndex(m_model->indexOfMaster(row, 0));
            m_syncing = false;
        });
    // Column names are reapplied only after setViewNames has created the view objects.
    if (m_masterView)
        nameGridColumns(this, m_masterView, columns);
}

void MasterDetailView::setDetail(DataSource *source, const QList<GridColumn> &columns,
                                 const QString &keyField, const QString &newRowText)
{
    m_model->setDetail(source ? source->query() : nullptr, columns, keyField, newRowText);
    if (m_detailView)
        nameGridColumns(this, m_detailView, columns);
}

void MasterDetailView::setViewNames(const QString &masterView, const QString &detailView)
{
    // The two view objects are created once and only renamed later. Their columns are named from
    // the lists already set; later setMaster or setDetail calls name them again.
    if (!m_masterView)
        m_masterView = new GridViewObject(this);
    if (!m_detailView)
        m_detailView = new GridViewObject(this);
    m_masterView->setObjectName(masterView);
    m_detailView->setObjectName(detailView);
    nameGridColumns(this, m_masterView, m_model->masterColumns());
    nameGridColumns(this, m_detailView, m_model->detailColumns());
}

int MasterDetailView::focusedMasterRow() const
{
    // For a detail line this gives the master row it sits under, not -1.
    return m_model->masterRowOf(currentIndex());
}

int MasterDetailView::focusedDetailRow() const
{
    const int row = m_model->detailRowOf(currentIndex());
    // Negative Positions (master row, captions, "new row") all collapse to -1.
    return row >= 0 ? row : -1;
}

void MasterDetailView::setMasterExpanded(int masterRow, bool expanded)
{
    setExpanded(m_model->indexOfMaster(masterRow, 0), expanded);
}

bool MasterDetailView::isMasterExpanded(int masterRow) const
{
    return isExpanded(m_model->indexOfMaster(masterRow, 0));
}

void MasterDetailView::finishEditing()
{
    if (QWidget *editor = indexWidget(currentIndex())) {
        // commitData writes the editor's value through setData. The base closeEditor is called
        // directly with NoHint, so this class's cell stepping is skipped.
        commitData(editor);
        QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void MasterDetailView::insertDetail()
{
    finishEditing(); // a row being typed in is posted with what its editor holds
    db::Query *detail = m_model->detail();
    // the focused master row, else the master query's current row
    int master = focusedMasterRow();
    // When the focus is not on the tree, the master query's own current record is used.
    if (master < 0 && m_model->master() && m_model->master()->isActive())
        master = m_model->master()->recNo();
    // With no open detail query or no master record, nothing is inserted and no error is shown.
    if (!detail || !detail->isActive() || master < 0)
        return;
    const QVariant key = m_model->masterKey(master);
    detail->append();
    if (db::Field *f = detail->findField(m_model->detailKeyField()); f && f->isNull())
        f->setValue(key); // the item key is copied into new rows
    // The master is expanded so that the new line can be shown and focused.
    setMasterExpanded(master, true);
    // Found only if the new record is already filed under this master; otherwise the focus stays
    // where it was.
    const QModelIndex created = m_model->indexOfDetail(detail->recNo(), 0);
    if (created.isValid()) {
        setCurrentIndex(created);
        edit(created); // a new row focuses its first cell
    }
}

void MasterDetailView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class runs first so that the view's own current index is updated before the queries
    // follow.
    QTreeView::currentChanged(current, previous);
    // m_syncing stops this handler from re-entering when its own setCurrentIndex calls fire
    // currentChanged, and when the master query's currentChanged moves the focus.
    if (m_syncing || !current.isValid())
        return;
    m_syncing = true;
    runGuarded([&] {
        db::Query *detail = m_model->detail();
        const int detailRow = m_model->detailRowOf(current);
        // leaving a detail row that is being typed in posts it; when it cannot be posted the
        // focus goes back to it, with what was typed
        if (detail &&
            (detail->state() == db::DataSetState::Edit ||
             detail->state() == db::DataSetState::Insert) &&
            detail->recNo() != detailRow) {
            try {
                detail->post();
            } catch (...) {
                const QModelIndex editing =
                    m_model->indexOfDetail(detail->recNo(), qMax(previous.column(), 0));
                if (editing.isValid())
                    setCurrentIndex(editing);
                // Rethrowing lets the guard show the error and skips the moves below, so the
                // queries stay on the record that failed to post.
                throw;
            }
        }
        // Moving to a master row or to a fixed line leaves the detail cursor where it was.
        if (detail && detailRow >= 0 && detail->recNo() != detailRow)
            detail->moveTo(detailRow);
        const int master = m_model->masterRowOf(current);
        db::Query *masterQuery = m_model->master();
        // focusedMasterChanged fires only when the master row differs from the one before, even
        // when the query was already on that record.
        if (masterQuery && master >= 0 && master != m_model->masterRowOf(previous)) {
            if (masterQuery->recNo() != master)
                masterQuery->moveTo(master);
            emit focusedMasterChanged(master);
        }
        if (detailRow == MasterDetailModel::MasterRow)
            emit masterRowFocused(master);
    });
    // runGuarded never throws, so m_syncing is always cleared here.
    m_syncing = false;
}

void MasterDetailView::moveWithinDetailRow(const QModelIndex &from, int step)
{
    const int next = from.column() + step;
    // Steps are bounded by the detail columns, not by columnCount. With 4 detail columns, a step
    // of 1 from column 3 gives 4, so the row is treated as finished.
    if (next >= 0 && next < m_model->detailColumns().size()) {
        const QModelIndex to = from.sibling(from.row(), next);
        setCurrentIndex(to);
        if (to.flags() & Qt::ItemIsEditable)
            edit(to);
        return;
    }
    // past the row's last cell: the row is done, and posted like a row that is left
    runGuarded([&] {
        if (db::Query *detail = m_model->detail())
            detail->checkBrowseMode();
    });
    // Focus returns to column 0 of the same line, and currentChanged does not post again because
    // that record is already the current one.
    setCurrentIndex(from.sibling(from.row(), 0));
}

void MasterDetailView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const QModelIndex at = currentIndex();
    const bool step = hint == QAbstractItemDelegate::EditNextItem ||
                      hint == QAbstractItemDelegate::EditPreviousItem;
    // Master rows, captions and the "new row" line give a negative detail row and keep the default
    // behaviour.
    if (!step || m_model->detailRowOf(at) < 0) {
        QTreeView::closeEditor(editor, hint);
        return;
    }
    // The base is told NoHint so that it does not move the focus as well as moveWithinDetailRow.
    QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    moveWithinDetailRow(at, hint == QAbstractItemDelegate::EditNextItem ? 1 : -1);
}

void MasterDetailView::keyPressEvent(QKeyEvent *event)
{
    if (onKeyDown && onKeyDown(event))
        return;
    const QModelIndex current = currentIndex();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // While an editor is open, Tab and Enter are handled by the editor and closeEditor instead.
    if ((enter || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        m_model->detailRowOf(current) >= 0 && state() != QAbstractItemView::EditingState) {
        // Tab and Enter move from cell to cell of a detail row
        moveWithinDetailRow(current, event->key() == Qt::Key_Backtab ? -1 : 1);
        event->accept();
        return;
    }
    if (enter) {
        event->ignore(); // elsewhere Enter belongs to the window: the focus moves on
        return;
    }
    QTreeView::keyPressEvent(event);
}

void MasterDetailView::mousePressEvent(QMouseEvent *event)
{
    // The base runs first so that the click moves the focus, and posts any pending record through
    // currentChanged, before a new record is appended.
    QTreeView::mousePressEvent(event);
    const QModelIndex at = indexAt(event->position().toPoint());
    if (m_model->detailRowOf(at) == MasterDetailModel::NewRow)
        runGuarded([this] { insertDetail(); });
}

} // namespace korva::ui
