/*
 * Shows a query as a table. QueryModel exposes its rows through a list of GridColumn descriptions,
 * or one automatic column per field when none are set, and reads and writes through the query's
 * row accessors. GridView keeps the view's current row and the query's current record in step both
 * ways, with m_syncing stopping the two from echoing each other. EditorDelegate picks a line, date
 * or memo editor from the column and writes only editors the user changed; CellDelegate,
 * BandedHeader and FooterBar add colours, two-line headers and totals aligned under the columns.
 */
#include "GridView.h"

#include "Guard.h"
#include "MessageBox.h"

#include "platform/format/Format.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeView>

namespace korva::ui {

// ---- named objects ------------------------------------------------------------------------

Style::Style(const QString &name, const QColor &background, const QColor &text, QObject *parent)
    : QObject(parent), color(background), textColor(text)
{
    setObjectName(name);
}

// The object keeps the view and the column's position; its visibility is read from and set on the
// view itself.
GridColumnObject::GridColumnObject(QAbstractItemView *view, int index, const GridColumn &column,
                                   QObject *parent)
    : QObject(parent), m_view(view), m_index(index), m_caption(column.caption),
      m_fieldName(column.fieldName)
{
    setObjectName(column.name);
}

// A view that is neither a table nor a tree reports every column visible, and setVisible leaves it
// unchanged.
bool GridColumnObject::isVisible() const
{
    if (auto *table = qobject_cast<QTableView *>(m_view))
        return !table->isColumnHidden(m_index);
    if (auto *tree = qobject_cast<QTreeView *>(m_view))
        return !tree->isColumnHidden(m_index);
    return true;
}

void GridColumnObject::setVisible(bool visible)
{
    if (auto *table = qobject_cast<QTableView *>(m_view))
        table->setColumnHidden(m_index, !visible);
    else if (auto *tree = qobject_cast<QTreeView *>(m_view))
        tree->setColumnHidden(m_index, !visible);
}

// Only direct GridColumnObject children are deleted, then one is made for each named column, tied
// to it by position, so calling this again after the columns change rebuilds them; unnamed columns
// get none, and a null view object does nothing.
void nameGridColumns(QAbstractItemView *view, GridViewObject *viewObject,
                     const QList<GridColumn> &columns)
{
    if (!viewObject)
        return;
    qDeleteAll(viewObject->findChildren<GridColumnObject *>(QString(), Qt::FindDirectChildrenOnly));
    for (int i = 0; i < columns.size(); ++i)
        if (!columns[i].name.isEmpty())
            new GridColumnObject(view, i, columns[i], viewObject);
}

// ---- cell editors -----------------------------------------------------------------------

namespace {

// Only models implementing GridColumnSource describe their columns; for any other model this is
// null and the cell gets a plain text editor.
const GridColumn *columnOf(const QModelIndex &index)
{
    const auto *source = dynamic_cast<const GridColumnSource *>(index.model());
    return source ? source->gridColumn(index) : nullptr;
}

} // namespace

EditorDelegate::EditorDelegate(QAbstractItemView *view, EndEditHint enterHint)
    : QStyledItemDelegate(view), m_enterHint(enterHint)
{}

QWidget *EditorDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const GridColumn *col = columnOf(index);
    const auto kind = col ? col->editor : GridColumn::Editor::Text;
    if (kind == GridColumn::Editor::Date)
        return new DateLineEdit(parent);
    if (kind == GridColumn::Editor::Memo) {
        auto *memo = new QPlainTextEdit(parent);
        memo->setTabChangesFocus(true);
        return memo;
    }
    Q_UNUSED(option);
    return new QLineEdit(parent); // every value is typed as text and read by the field's type
}

void EditorDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto *date = qobject_cast<DateLineEdit *>(editor)) {
        // an empty cell starts empty: opening the editor never invents a date
        date->setDate(value.toDate().isValid() ? value.toDate() : value.toDateTime().date());
        // The cursor starts at the beginning and the modified flag is cleared, so setModelData can
        // tell an editor the user never touched.
        date->setCursorPosition(0);
        date->setModified(false);
        return;
    }
    if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        memo->setPlainText(value.toString());
        memo->document()->setModified(false);
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // The test is on the display text, so a cell that shows nothing starts with an empty
        // editor; otherwise the raw value, without display formatting, is selected so the first
        // key typed replaces it.
        line->setText(index.data(Qt::DisplayRole).toString().isEmpty()
                          ? QString()
                          : format::variantToText(value));
        line->selectAll();
        line->setModified(false);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void EditorDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                  const QModelIndex &index) const
{
    // only what the user typed is written; an editor opened and left changes nothing
    if (auto *date = qobject_cast<DateLineEdit *>(editor)) {
        if (!date->isModified())
            return;
        // A typed but invalid date shows the error and writes nothing; a blank editor writes null.
        if (!date->isBlank() && !date->date().isValid()) {
            messageBox(QStringLiteral("'%1' não é uma data válida.").arg(date->text()),
                       Icon::Error);
            return;
        }
        model->setData(index, date->isBlank() ? QVariant() : QVariant(date->date()), Qt::EditRole);
        return;
    }
    if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
        if (memo->document()->isModified())
            model->setData(index, memo->toPlainText(), Qt::EditRole);
        return;
    }
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (line->isModified())
            model->setData(index, line->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

// Ctrl+Enter in a memo inserts a line break instead of closing it; Enter commits and closes with
// the hint given at construction; Tab and Shift+Tab commit and move to the next or previous cell.
// Other keys and events go to the base filter.
bool EditorDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && qobject_cast<QPlainTextEdit *>(editor) &&
            (key->modifiers() & Qt::ControlModifier)) {
            static_cast<QPlainTextEdit *>(editor)->insertPlainText(QStringLiteral("\n"));
            return true; // Ctrl+Enter breaks a memo's line
        }
        if (enter) {
            emit commitData(editor);
            emit closeEditor(editor, m_enterHint);
            return true;
        }
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            emit commitData(editor);
            emit closeEditor(editor, key->key() == Qt::Key_Tab ? EditNextItem : EditPreviousItem);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- QueryModel -------------------------------------------------------------------------

QueryModel::QueryModel(QObject *parent) : QAbstractTableModel(parent)
{}

// The old query's connections are dropped first. Opening, closing, inserting or removing resets
// the whole model, while a changed row only signals dataChanged across that row's cells.
void QueryModel::setQuery(db::Query *query)
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_query = query;
    if (query) {
        m_connections << connect(query, &db::Query::opened, this, &QueryModel::reset)
                      << connect(query, &db::Query::closed, this, &QueryModel::reset)
                      << connect(query, &db::Query::rowInserted, this, &QueryModel::reset)
                      << connect(query, &db::Query::rowRemoved, this, &QueryModel::reset)
                      << connect(query, &db::Query::rowChanged, this, [this](int row) {
                             if (row >= 0)
                                 emit dataChanged(index(row, 0), index(row, columnCount() - 1));
                         });
    }
    labelFields();
    reset();
}

void QueryModel::reset()
{
    beginResetModel();
    // The automatic columns are rebuilt inside the reset, only when no columns are set and the
    // query is active: fields A and B give two columns named and captioned A and B.
    m_automatic.clear();
    if (m_columns.isEmpty() && m_query && m_query->isActive()) {
        for (const QString &name : m_query->fieldNames()) {
            GridColumn c;
            c.name = name;
            c.fieldName = name;
            c.caption = name;
            m_automatic << c;
        }
    }
    endResetModel();
}

// Setting an empty list returns the model to automatic columns. Captions are pushed to the query
// as labels before the second reset rebuilds the automatic list.
void QueryModel::setColumns(const QList<GridColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
    labelFields();
    reset();
}

void QueryModel::labelFields()
{
    // a message about a field names it as the buyer reads it in the grid
    if (!m_query)
        return;
    for (const GridColumn &c : std::as_const(m_columns))
        if (!c.fieldName.isEmpty() && !c.caption.isEmpty())
            m_query->setDisplayLabel(c.fieldName, c.caption);
}

const QList<GridColumn> &QueryModel::columns() const
{
    // Columns that were set take precedence over the automatic ones.
    return m_columns.isEmpty() ? m_automatic : m_columns;
}

const GridColumn *QueryModel::gridColumn(const QModelIndex &index) const
{
    const QList<GridColumn> &list = columns();
    return index.isValid() && index.column() < list.size() ? &list[index.column()] : nullptr;
}

// The first column whose name or field name matches, ignoring case. The pointer is into the live
// list, so it holds only until the next reset or setColumns.
GridColumn *QueryModel::column(const QString &name)
{
    QList<GridColumn> &list = m_columns.isEmpty() ? m_automatic : m_columns;
    for (GridColumn &c : list)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0 ||
            c.fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// -1 when the query is missing or inactive, the column is out of range, or its field name is not
// in the query.
int QueryModel::fieldIndexOf(int column) const
{
    const QList<GridColumn> &list = columns();
    if (!m_query || !m_query->isActive() || column < 0 || column >= list.size())
        return -1;
    const db::Field *f = m_query->findField(list[column].fieldName);
    return f ? f->index() : -1;
}

int QueryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_query || !m_query->isActive())
        return 0;
    return m_query->recordCount();
}

int QueryModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int((m_columns.isEmpty() ? m_automatic : m_columns).size());
}

// The style is built in layers: the row background, then the column's own colours (unselected
// cells only), then the customDraw hook, which may override any of them.
CellStyle QueryModel::styleOf(int row, int column, bool selected) const
{
    CellStyle style;
    const QList<GridColumn> &list = columns();
    if (selected) {
        // the selected row reads the same in every cell, the coloured columns included
        style.background = selectionBackground;
        style.foreground = selectionForeground;
        style.bold = selectionBold;
    } else {
        style.background = rowBackground;
        if (column >= 0 && column < list.size()) {
            if (list[column].background.isValid())
                style.background = list[column].background;
            if (list[column].foreground.isValid())
                style.foreground = list[column].foreground;
        }
    }
    if (customDraw) {
        try {
            customDraw(row, column, selected, style);
        } catch (...) {
            // drawing must go on; the hook's failure shows as default colours
        }
    }
    return style;
}

QVariant QueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_query)
        return QVariant();
    const QList<GridColumn> &list = columns();
    // index comes from this model, so its column is within the list that columnCount reported.
    const GridColumn &col = list[index.column()];
    const int field = fieldIndexOf(index.column());
    if (field < 0)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        // Check-box columns show no text, only their check state.
        if (col.checkBox)
            return QVariant();
        if (!col.displayFormat.isEmpty())
            return format::displayText(m_query->valueAt(index.row(), field), col.displayFormat);
        return m_query->displayTextAt(index.row(), field);
    case Qt::EditRole:
        return m_query->valueAt(index.row(), field);
    case Qt::CheckStateRole:
        if (!col.checkBox)
            return QVariant();
        // Compared as text, as DBCheckBox does, so 1 and "1" both count as checked.
        return format::variantToText(m_query->valueAt(index.row(), field)) ==
                       format::variantToText(col.checkedValue)
                   ? Qt::Checked
                   : Qt::Unchecked;
    case Qt::TextAlignmentRole: {
        const db::FieldType type = m_query->field(field).dataType();
        // Numeric fields are right-aligned, all others left, both centred vertically.
        return int((db::isNumeric(type) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole: {
        const CellStyle s = styleOf(index.row(), index.column(), false);
        return s.background.isValid() ? QVariant(s.background) : QVariant();
    }
    case Qt::ForegroundRole: {
        const CellStyle s = styleOf(index.row(), index.column(), false);
        return s.foreground.isValid() ? QVariant(s.foreground) : QVariant();
    }
    default:
        return QVariant();
    }
}

bool QueryModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || !m_query)
        return false;
    const QList<GridColumn> &list = columns();
    const GridColumn &col = list[index.column()];
    const int field = fieldIndexOf(index.column());
    // A column not found in the query, a read-only model or a column not marked editable refuses
    // the write.
    if (field < 0 || m_readOnly || !col.editable)
        return false;
    QVariant stored = value;
    // A check-state write maps Qt::Checked to the column's checked value and anything else to its
    // unchecked value; roles other than check state and edit are refused.
    if (role == Qt::CheckStateRole)
        stored = value.toInt() == Qt::Checked ? col.checkedValue : col.uncheckedValue;
    else if (role != Qt::EditRole)
        return false;
    bool ok = false;
    runGuarded([&] {
        m_query->moveTo(index.row());
        m_query->edit();
        m_query->field(field).setValue(stored);
        // Only check-box and postImmediately columns post at once; other writes leave the row in
        // edit state. Any step that throws leaves ok false, so the view reports the write as
        // failed.
        if (col.postImmediately || col.checkBox)
            m_query->post();
        ok = true;
    });
    return ok;
}

Qt::ItemFlags QueryModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    const QList<GridColumn> &list = columns();
    const GridColumn &col = list[index.column()];
    if (!m_readOnly && col.editable) {
        // Check-box columns become checkable but not editable, so double-clicking them never opens
        // a text editor.
        if (col.checkBox)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    const QList<GridColumn> &list = columns();
    if (section < 0 || section >= list.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return list[section].caption;
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::FontRole:
        if (headerBold) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

// ---- painting: selection colours, cell colours, editors --------------------------------------

namespace {

class CellDelegate : public EditorDelegate
{
public:
    explicit CellDelegate(GridView *view) : EditorDelegate(view), m_view(view) {}

    // Unselected cells already get their colours through the model's BackgroundRole and
    // ForegroundRole; selected cells are drawn in the palette's highlight colours, so the style is
    // applied by replacing those two colours.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        const bool selected = opt.state & QStyle::State_Selected;
        const CellStyle style =
            m_view->queryModel()->styleOf(index.row(), index.column(), selected);
        if (selected) {
            if (style.background.isValid())
                opt.palette.setColor(QPalette::Highlight, style.background);
            if (style.foreground.isValid())
                opt.palette.setColor(QPalette::HighlightedText, style.foreground);
        }
        if (style.bold)
            opt.font.setBold(true);
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    GridView *m_view;
};

// Column captions in the lower half, band captions spanning their columns in the upper half.
class BandedHeader : public QHeaderView
{
public:
    explicit BandedHeader(GridView *view) : QHeaderView(Qt::Horizontal, view), m_view(view) {}

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        // Twice the normal height gives room for the band line above the caption line.
        s.setHeight(s.height() * 2);
        return s;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        const QueryModel *model = m_view->queryModel();
        const GridColumn col = model->columns().value(logicalIndex);
        const int half = rect.height() / 2;
        QRect lower(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
        paintCell(painter, lower, col.caption);
        // the band: from the first to the last visible section with the same band name
        int first = visualIndex(logicalIndex), last = first;
        auto bandAt = [&](int visual) {
            const int logical = QHeaderView::logicalIndex(visual);
            return logical < 0 ? QString() : model->columns().value(logical).band;
        };
        while (first > 0 && bandAt(first - 1) == col.band)
            --first;
        while (last < count() - 1 && bandAt(last + 1) == col.band)
            ++last;
        const int left = sectionViewportPosition(QHeaderView::logicalIndex(first));
        const int lastLogical = QHeaderView::logicalIndex(last);
        const int right = sectionViewportPosition(lastLogical) + sectionSize(lastLogical);
        QRect band(left, rect.top(), right - left, half);
        painter->save();
        // The clip keeps to this section's upper half, so each section paints only its own slice
        // of the shared band cell; columns with an empty band join into an empty cell.
        painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), half));
        paintCell(painter, band, col.band);
        painter->restore();
    }

private:
    void paintCell(QPainter *painter, const QRect &rect, const QString &text) const
    {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.text = text;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        QFont font = painter->font();
        font.setBold(m_view->queryModel()->headerBold);
        painter->save();
        painter->setFont(font);
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    }
    GridView *m_view;
};

} // namespace

// The footer row under the grid, aligned with the columns.
class FooterBar : public QWidget
{
public:
    explicit FooterBar(GridView *view) : QWidget(view), m_view(view) {}

protected:
    // Each visible column with footer text gets a right-aligned cell starting at the vertical
    // header's width (when shown) plus the section's viewport position plus the frame width plus
    // 2, and 6 pixels narrower than the section. The viewport position moves with horizontal
    // scrolling, so the totals stay under their columns.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().mid().color());
        p.drawLine(0, 0, width(), 0);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().text().color());
        QHeaderView *header = m_view->horizontalHeader();
        const int offset =
            m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0;
        const auto &columns = m_view->queryModel()->columns();
        for (int i = 0; i < columns.size(); ++i) {
            if (header->isSectionHidden(i))
                continue;
            const QString text = m_view->footerText(columns[i].name);
            if (text.isEmpty())
                continue;
            const QRect cell(offset + header->sectionViewportPosition(i) + m_view->frameWidth() + 2,
                             2, header->sectionSize(i) - 6, height() - 4);
            p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    GridView *m_view;
};

// ---- GridView ---------------------------------------------------------------------------

GridView::GridView(QWidget *parent) : QTableView(parent), m_model(new QueryModel(this))
{
    setProperty("korvaKind", QStringLiteral("grid"));
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // After a reset the grid's current row is taken from the query again and the footer totals are
    // repainted; a data change also repaints them.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        syncFromQuery();
        if (m_footerBar)
            m_footerBar->update();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        if (m_footerBar)
            m_footerBar->update();
    });
}

void GridView::setDataSource(DataSource *source)
{
    m_source = source;
    for (const auto &c : std::as_const(m_queryConnections))
        disconnect(c);
    m_queryConnections.clear();
    db::Query *q = source ? source->query() : nullptr;
    // The model reads and writes this query, and the query's currentChanged moves the grid's
    // current row.
    m_model->setQuery(q);
    if (q)
        m_queryConnections << connect(q, &db::Query::currentChanged, this,
                                      &GridView::syncFromQuery);
}

// The view object is made once and renamed on later calls; the column objects are rebuilt under
// it.
void GridView::setViewName(const QString &name)
{
    if (!m_viewObject)
        m_viewObject = new GridViewObject(this);
    m_viewObject->setObjectName(name);
    nameColumns();
}

void GridView::nameColumns()
{
    nameGridColumns(this, m_viewObject, m_model->columns());
}

void GridView::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
    // Visibility and width are applied by position; a width of 0 or less keeps the column's
    // current width.
    for (int i = 0; i < columns.size(); ++i) {
        setColumnHidden(i, !columns[i].visible);
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width);
    }
    nameColumns();
}

void GridView::setBanded(bool on)
{
    m_banded = on;
    // A new header is installed only when banding is switched on.
    if (on)
        setHorizontalHeader(new BandedHeader(this));
    horizontalHeader()->setHighlightSections(false);
}

void GridView::setReadOnly(bool on)
{
    // Read-only is kept in two places: the model refuses writes and the view opens no editors.
    m_model->setReadOnly(on);
    setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                       : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
}

bool GridView::isReadOnly() const
{
    return m_model->readOnly();
}

void GridView::setSelectionStyle(const QColor &background, const QColor &foreground, bool bold)
{
    m_model->selectionBackground = background;
    m_model->selectionForeground = foreground;
    m_model->selectionBold = bold;
    viewport()->update();
}

void GridView::setFooter(const QList<FooterItem> &items)
{
    m_footer = items;
    // The bar is made once; later calls only replace the items and place it again.
    if (!m_footerBar)
        m_footerBar = new FooterBar(this);
    m_footerBar->show();
    placeFooter();
}

QString GridView::footerText(const QString &columnName) const
{
    db::Query *q = m_model->query();
    for (const FooterItem &item : m_footer) {
        if (item.columnName != columnName)
            continue;
        if (!q || !q->isActive())
            return QString();
        if (item.kind == FooterItem::Kind::Count)
            return format::formatFloat(item.format, q->recordCount());
        const GridColumn *col = m_model->column(columnName);
        const db::Field *f = col ? q->findField(col->fieldName) : nullptr;
        double sum = 0;
        for (int row = 0; f && row < q->recordCount(); ++row)
            sum += q->valueAt(row, f->index()).toDouble();
        return format::formatFloat(item.format, sum);
    }
    return QString();
}

void GridView::placeFooter()
{
    if (!m_footerBar)
        return;
    const int h = fontMetrics().height() + 8;
    // The top margin equals the header's height because setting the viewport margins replaces the
    // ones the table keeps for its header; the bottom margin reserves the footer's row, directly
    // under the viewport.
    setViewportMargins(0, horizontalHeader()->sizeHint().height(), 0, h);
    const QRect area = viewport()->geometry();
    m_footerBar->setGeometry(area.left(), area.bottom() + 1, area.width(), h);
}

void GridView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    placeFooter();
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling moves the columns under the footer, so only it repaints the bar.
    if (m_footerBar && dx != 0)
        m_footerBar->update();
}

void GridView::finishEditing()
{
    // The editor open in the current cell is committed and closed; with no editor there nothing
    // happens.
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void GridView::syncFromQuery()
{
    db::Query *q = m_model->query();
    // Skipped while the grid itself is moving the query, so the move does not echo back into the
    // view.
    if (!q || !q->isActive() || m_syncing)
        return;
    const int row = q->recNo();
    // A negative record number, or the row already current, leaves the view alone; the current
    // column is kept, or column 0 when there is none.
    if (row < 0 || row == focusedRow())
        return;
    m_syncing = true;
    const int column = qMax(currentIndex().column(), 0);
    setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
}

void GridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // A move between columns of the same row neither moves the query nor emits
    // focusedRecordChanged.
    if (current.row() == previous.row() && previous.isValid())
        return;
    if (!m_syncing) {
        db::Query *q = m_model->query();
        if (q && q->isActive() && current.isValid() && q->recNo() != current.row()) {
            m_syncing = true;
            // The query's move runs guarded so a failure does not escape into Qt's event handling,
            // and m_syncing keeps the resulting currentChanged from moving the grid back.
            runGuarded([&] { q->moveTo(current.row()); });
            m_syncing = false;
        }
    }
    if (m_footerBar)
        m_footerBar->update();
    runGuarded([&] { emit focusedRecordChanged(current.row()); });
}

void GridView::keyPressEvent(QKeyEvent *event)
{
    // Enter belongs to the window (it moves the focus on), not to the grid
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState) {
        // Ignoring the key lets it propagate to the parent widgets; while a cell is being edited
        // Enter stays with the editor.
        event->ignore();
        return;
    }
    QTableView::keyPressEvent(event);
}

// ---- DBGrid -------------------------------------------------------------------------------

DBGrid::DBGrid(QWidget *parent) : GridView(parent)
{
    // the plain data grid is not the component library's grid: locking a window leaves it
    setProperty("korvaKind", QStringLiteral("dbgrid"));
    // The plain grid is read-only and has clickable headers.
    setReadOnly(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    horizontalHeader()->setSectionsClickable(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, guarded([this](int section) {
                db::Query *q = queryModel()->query();
                const int field = queryModel()->fieldIndexOf(section);
                // titleClick fires only for a column whose field exists in the active query; it
                // passes the field's own name.
                if (q && field >= 0)
                    emit titleClick(section, q->field(field).fieldName());
            }));
}

void DBGrid::setSelectedIndex(int column)
{
    // The current row is kept, or row 0 when there is none.
    const int row = qMax(currentIndex().row(), 0);
    setCurrentIndex(model()->index(row, column));
}

} // namespace korva::ui
