/*
 * Binds Qt widgets to one field of a query's current row. A DataSource holds the query, and each
 * control owns a FieldLink that follows the source's query, listens to its open, close, scroll,
 * row and state signals, and calls the control's refresh on each. Typing first asks the link to
 * put the query into edit state and marks the control dirty, so refreshes during that edit keep
 * the typed text; leaving the control commits the text into the field. Check boxes, radio groups
 * and lookup combos write on the click itself and use m_refreshing to ignore their own
 * programmatic updates.
 */
#include "DataControls.h"

#include "Guard.h"

#include "platform/db/Error.h"
#include "platform/format/Format.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTimer>
#include <QValidator>
#include <algorithm>

namespace korva::ui {

// Emitting queryChanged makes every FieldLink bound to this source drop its connections to the old
// query and connect to the new one.
void DataSource::setQuery(db::Query *query)
{
    m_query = query;
    emit queryChanged();
}

// The link is a child of the control, so it is deleted with it; refresh is the control's own
// callback, run on every change the link hears of.
FieldLink::FieldLink(QWidget *control, std::function<void()> refresh)
    : QObject(control), m_control(control), m_refresh(std::move(refresh))
{}

// Only this link's connections to the old source are dropped; connectQuery then runs at once, so
// the control shows the new field's value without waiting for a query signal.
void FieldLink::bind(DataSource *source, const QString &fieldName)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_fieldName = fieldName;
    if (source)
        connect(source, &DataSource::queryChanged, this, &FieldLink::connectQuery);
    connectQuery();
}

// The old query's connections go first, so a query replaced on the source stops driving the
// control. Each of the five query signals only re-runs the refresh, which also runs once at the
// end, even with no query, so an unbound control empties.
void FieldLink::connectQuery()
{
    for (const auto &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    db::Query *q = m_source ? m_source->query() : nullptr;
    if (q) {
        auto refresh = [this] { m_refresh(); };
        m_connections << connect(q, &db::Query::opened, this, refresh)
                      << connect(q, &db::Query::closed, this, refresh)
                      << connect(q, &db::Query::currentChanged, this, refresh)
                      << connect(q, &db::Query::rowChanged, this, refresh)
                      << connect(q, &db::Query::stateChanged, this, refresh);
    }
    m_refresh();
}

// Null when there is no source, no query, an inactive query or no field name; otherwise whatever
// findField returns, which may also be null.
db::Field *FieldLink::field() const
{
    db::Query *q = m_source ? m_source->query() : nullptr;
    if (!q || !q->isActive() || m_fieldName.isEmpty())
        return nullptr;
    return q->findField(m_fieldName);
}

bool FieldLink::editing() const
{
    db::Query *q = m_source ? m_source->query() : nullptr;
    return q && (q->state() == db::DataSetState::Edit || q->state() == db::DataSetState::Insert);
}

// Checked in order: no field gives false; a query already in Edit or Insert gives true without
// touching it; autoEdit off gives false. Otherwise edit() runs guarded, so a throw leaves ok
// false, and the final editing() check also rejects an edit() that returned without entering an
// editing state.
bool FieldLink::beginChange()
{
    if (!field())
        return false;
    if (editing())
        return true;
    if (!m_source->autoEdit())
        return false;
    bool ok = false;
    runGuarded([&] {
        m_source->query()->edit();
        ok = true;
    });
    return ok && editing();
}

// With no field the value is dropped without an error.
void FieldLink::write(const QVariant &value)
{
    if (db::Field *f = field())
        f->setValue(value);
}

namespace {

// The text a field is edited with (no thousand separators, dates as dd/mm/yyyy).
QString editText(const db::Field &f)
{
    return format::variantToText(f.value());
}

// Blank or whitespace-only text becomes a null QVariant for every type. Numeric and date fields
// are parsed by the format helpers, and a failed parse throws db::Error quoting the text, e.g.
// "abc" typed into an Integer field. Other types keep the text exactly as typed, untrimmed.
QVariant parseTyped(const db::Field &f, const QString &text)
{
    if (text.trimmed().isEmpty())
        return QVariant();
    switch (f.dataType()) {
    case db::FieldType::Integer:
    case db::FieldType::Float: {
        const auto n = format::parseNumber(text);
        if (!n)
            throw db::Error(QStringLiteral("'%1' não é um valor numérico válido.").arg(text));
        return *n;
    }
    case db::FieldType::Date:
    case db::FieldType::DateTime: {
        const QDate d = format::parseDate(text);
        if (!d.isValid())
            throw db::Error(QStringLiteral("'%1' não é uma data válida.").arg(text));
        return d;
    }
    default:
        return text;
    }
}

// Navigation keys, function keys and bare modifiers give false, so they never start an edit; Enter
// is not printable, which is why DBMemo tests it separately.
bool changesText(const QKeyEvent *e)
{
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) ||
        e->matches(QKeySequence::Delete) || e->key() == Qt::Key_Backspace)
        return true;
    return !e->text().isEmpty() && e->text().at(0).isPrint();
}

} // namespace

// ---- DBEdit ---------------------------------------------------------------------------

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), m_link(this, [this] { refresh(); })
{
    setProperty("korvaKind", QStringLiteral("dbedit"));
}

namespace {

class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // The input is rewritten in place and every string is accepted, so this validator capitalises
    // but never blocks typing.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

void DBEdit::setUpperCase(bool on)
{
    // The validator is parented to the edit; passing nullptr turns capitalising off.
    setValidator(on ? new UpperCaseValidator(this) : nullptr);
}

void DBEdit::refresh()
{
    // what was typed belongs to the edit in progress: once the row is posted or cancelled
    // (also while the control had no focus to lose) the field shows its value again
    if (m_dirty && m_link.editing())
        return;
    m_dirty = false;
    const db::Field *f = m_link.field();
    if (!f) {
        clear();
        return;
    }
    // A focused control in an edit shows the unformatted edit text; otherwise, even when focused
    // but not editing (after a scroll, say), it shows the formatted display text.
    setText(hasFocus() && m_link.editing() ? editText(*f) : f->displayText());
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    // Only the first text-changing key of an edit calls beginChange. The flag is set before it
    // because entering edit state emits stateChanged, which runs refresh. A refused edit swallows
    // the key with a beep, so a query without autoEdit cannot be typed into.
    if (changesText(event) && !isReadOnly() && !m_dirty) {
        m_dirty = true; // the edit state the query enters must not overwrite what is typed
        if (!m_link.beginChange()) {
            m_dirty = false;
            QApplication::beep();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    // edited without display formatting ("1234,5", not "1.234,50")
    if (const db::Field *f = m_link.field(); f && !m_dirty)
        setText(editText(*f));
    QLineEdit::focusInEvent(event);
}

// The flag is cleared before writing, so the refresh set off by the field's change reloads from
// the field. parseTyped may throw out of commit; callers run it guarded.
void DBEdit::commit()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    if (const db::Field *f = m_link.field())
        m_link.write(parseTyped(*f, text()));
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    // Committing, clearing the flag and refreshing happen before the base handler, so the control
    // shows the field's formatted display text once it has lost focus, whether or not the write
    // succeeded.
    runGuarded([this] { commit(); });
    m_dirty = false;
    refresh();
    QLineEdit::focusOutEvent(event);
    // leaving for another window (a message box, a lookup) is not leaving the control
    const bool leaving =
        event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
    // OnExit runs only when the focus moves within the window: losing it to a message box
    // (ActiveWindowFocusReason) or a popup skips it.
    if (!OnExit || !leaving)
        return;
    const auto handler = OnExit; // the handler may replace itself
    bool done = false;
    runGuarded([&] {
        handler();
        done = true;
    });
    // When the handler fails, the focus is put back on the next event-loop turn, since focus is
    // still moving while this handler runs; a disabled control is not refocused.
    if (!done && isEnabled())
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

// ---- DBText ---------------------------------------------------------------------------

DBText::DBText(QWidget *parent) : QLabel(parent), m_link(this, [this] { refresh(); })
{}

// Display-only, so no dirty flag: the field's display text, or empty when there is no field.
void DBText::refresh()
{
    const db::Field *f = m_link.field();
    setText(f ? f->displayText() : QString());
}

// ---- DBMemo ---------------------------------------------------------------------------

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent), m_link(this, [this] { refresh(); })
{
    setProperty("korvaKind", QStringLiteral("memo"));
}

// The memo shows asString rather than the display text, since it edits the raw value.
void DBMemo::refresh()
{
    // what was typed belongs to the edit in progress: once the row is posted or cancelled
    // (also while the control had no focus to lose) the field shows its value again
    if (m_dirty && m_link.editing())
        return;
    m_dirty = false;
    const db::Field *f = m_link.field();
    setPlainText(f ? f->asString() : QString());
}

void DBMemo::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter counts as a change here because it inserts a line break in the memo.
    if ((changesText(event) || enter) && !isReadOnly() && !m_dirty) {
        m_dirty = true;
        if (!m_link.beginChange()) {
            m_dirty = false;
            QApplication::beep();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::commit()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // The plain text is written as is: an emptied memo writes an empty string, not the null that
    // DBEdit's parseTyped gives blank text.
    m_link.write(toPlainText());
}

void DBMemo::focusOutEvent(QFocusEvent *event)
{
    runGuarded([this] { commit(); });
    m_dirty = false;
    refresh();
    QPlainTextEdit::focusOutEvent(event);
}

// ---- DBCheckBox -----------------------------------------------------------------------

DBCheckBox::DBCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), m_link(this, [this] { refresh(); })
{
    setProperty("korvaKind", QStringLiteral("checkbox"));
    // Refresh sets m_refreshing so its own setChecked writes nothing, and with no field a toggle
    // is ignored. A refused edit refreshes, putting the box back to the field's value; an accepted
    // one writes m_checked or m_unchecked, not a bool.
    connect(this, &QCheckBox::toggled, this, guarded([this](bool on) {
                if (m_refreshing || !m_link.field())
                    return;
                if (!m_link.beginChange()) {
                    refresh();
                    return;
                }
                m_link.write(on ? m_checked : m_unchecked);
            }));
}

void DBCheckBox::setValues(const QVariant &checked, const QVariant &unchecked)
{
    m_checked = checked;
    m_unchecked = unchecked;
    refresh();
}

void DBCheckBox::refresh()
{
    m_refreshing = true;
    const db::Field *f = m_link.field();
    // The values are compared as text, so an Integer field holding 1 matches a checked value of 1
    // or "1"; a null field, or any other value, shows unchecked.
    setChecked(f && format::variantToText(f->value()) == format::variantToText(m_checked));
    m_refreshing = false;
}

// ---- DBDateEdit -----------------------------------------------------------------------

namespace {
// The date edit's minimum, shown blank through the special value text: refresh shows it for a null
// field, and commit writes it back as null.
const QDate noDate(1752, 9, 14);
}

DBDateEdit::DBDateEdit(QWidget *parent) : QDateEdit(parent), m_link(this, [this] { refresh(); })
{
    setProperty("korvaKind", QStringLiteral("dateedit"));
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setMinimumDate(noDate);
    setSpecialValueText(QStringLiteral(" ")); // the minimum stands for "no date"
    setDate(noDate);
    // Refresh blocks this signal, so only a date change made by the user while focused gets here,
    // and only the first one of an edit begins the change; a refused edit puts the field's date
    // back.
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!m_dirty && hasFocus() && m_link.field()) {
            if (m_link.beginChange())
                m_dirty = true;
            else
                refresh();
        }
    });
}

void DBDateEdit::refresh()
{
    // what was typed belongs to the edit in progress: once the row is posted or cancelled
    // (also while the control had no focus to lose) the field shows its value again
    if (m_dirty && m_link.editing())
        return;
    m_dirty = false;
    // Blocking signals keeps setDate from emitting dateChanged, so a refresh is never taken for a
    // user change.
    const QSignalBlocker block(this);
    const db::Field *f = m_link.field();
    setDate(f && !f->isNull() ? f->asDate() : noDate);
}

void DBDateEdit::keyPressEvent(QKeyEvent *event)
{
    // Delete or Backspace empties the date only in the day section; in other sections, or when
    // beginChange refuses, the key goes to QDateEdit as usual.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        currentSection() == QDateTimeEdit::DaySection && date() != noDate && !isReadOnly()) {
        if (m_link.beginChange()) {
            m_dirty = true;
            setDate(noDate); // emptying the field
            return;
        }
    }
    QDateEdit::keyPressEvent(event);
}

void DBDateEdit::commit()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // The noDate minimum is stored as a null value; any other date is stored as a QDate.
    m_link.write(date() == noDate ? QVariant() : QVariant(date()));
}

void DBDateEdit::focusOutEvent(QFocusEvent *event)
{
    runGuarded([this] { commit(); });
    m_dirty = false;
    refresh();
    QDateEdit::focusOutEvent(event);
}

// ---- DateLineEdit ------------------------------------------------------------------------

DateLineEdit::DateLineEdit(QWidget *parent) : QLineEdit(parent)
{
    // The mask keeps the slashes fixed so only digits are typed, and shows untyped positions as
    // '_'.
    setInputMask(QStringLiteral("99/99/9999;_"));
}

void DateLineEdit::setDate(const QDate &date)
{
    setText(date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString());
}

// With the mask, text() of an empty field still holds the slashes, so blank means no digit
// anywhere rather than an empty string.
bool DateLineEdit::isBlank() const
{
    const QString typed = text();
    return std::none_of(typed.begin(), typed.end(), [](QChar c) { return c.isDigit(); });
}

QDate DateLineEdit::date() const
{
    // Blank gives an invalid QDate; otherwise parseDate decides, so a half-typed date can also
    // come back invalid.
    return isBlank() ? QDate() : format::parseDate(text());
}

// ---- DBRadioGroup ---------------------------------------------------------------------

DBRadioGroup::DBRadioGroup(const QString &title, QWidget *parent)
    : QGroupBox(title, parent), m_link(this, [this] { refresh(); }), m_group(new QButtonGroup(this))
{
    setProperty("korvaKind", QStringLiteral("radiogroup"));
    // The layout is installed on the group box itself; addItem casts layout() to QGridLayout and
    // relies on this.
    new QGridLayout(this);
    // An unbound group still records the change and emits itemClicked; a bound one first writes
    // m_values[id], and a refused edit restores the field's item and emits nothing.
    connect(m_group, &QButtonGroup::idClicked, this, guarded([this](int id) {
                if (m_refreshing)
                    return;
                if (m_link.field()) {
                    if (!m_link.beginChange()) {
                        refresh();
                        return;
                    }
                    m_link.write(m_values.value(id));
                }
                noteChange();
                emit itemClicked(id);
            }));
}

void DBRadioGroup::addItem(const QString &caption, const QVariant &value)
{
    auto *button = new QRadioButton(caption, this);
    // The button's id is its position in m_values, and the grid cell follows from it: with 2
    // columns, item 3 goes to row 1, column 1. setColumns only places items added after it.
    const int index = int(m_values.size());
    m_values << value;
    m_group->addButton(button, index);
    static_cast<QGridLayout *>(layout())->addWidget(button, index / m_columns, index % m_columns);
    refresh();
}

int DBRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

// An index with no button clears the selection; exclusivity is switched off for a moment because
// an exclusive group keeps its checked button from being unchecked.
void DBRadioGroup::setItemIndex(int index)
{
    m_refreshing = true;
    if (QAbstractButton *b = m_group->button(index)) {
        b->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    m_refreshing = false;
}

QVariant DBRadioGroup::value() const
{
    return m_values.value(itemIndex());
}

// Items are matched by their text; with repeated values the last match wins, and no match (or no
// field) clears the selection. An unbound group keeps whatever the caller selected.
void DBRadioGroup::refresh()
{
    const db::Field *f = m_link.field();
    if (!m_link.source())
        return; // unbound: the caller drives the selection
    int index = -1;
    if (f)
        for (int i = 0; i < m_values.size(); ++i)
            if (format::variantToText(m_values[i]) == format::variantToText(f->value()))
                index = i;
    setItemIndex(index);
    noteChange();
}

// valueChanged is emitted only when the selection differs from the one last reported, so a refresh
// that lands on the same item stays silent.
void DBRadioGroup::noteChange()
{
    const int now = itemIndex();
    if (now == m_shown)
        return;
    m_shown = now;
    emit valueChanged(now);
}

// ---- DBLookupComboBox -------------------------------------------------------------------

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent), m_link(this, [this] { refresh(); })
{
    setProperty("korvaKind", QStringLiteral("lookupcombo"));
    // activated comes only from the user. m_key is updated first, so a reload of the list keeps
    // this choice; a refused edit restores the field's key and emits nothing.
    connect(this, qOverload<int>(&QComboBox::activated), this, guarded([this](int) {
                if (m_refreshing)
                    return;
                m_key = keyValue();
                if (m_link.field()) {
                    if (!m_link.beginChange()) {
                        refresh();
                        return;
                    }
                    m_link.write(keyValue());
                }
                emit keyValueChanged(keyValue());
            }));
}

// The list is read again each time the list query opens or closes.
void DBLookupComboBox::setListSource(DataSource *source, const QString &keyField,
                                     const QString &listField)
{
    m_list = source;
    m_keyField = keyField;
    m_listField = listField;
    if (db::Query *q = source ? source->query() : nullptr) {
        connect(q, &db::Query::opened, this, &DBLookupComboBox::reload);
        connect(q, &db::Query::closed, this, &DBLookupComboBox::reload);
    }
    reload();
}

// The chosen key is taken from m_key, not from currentData, so it survives the clear; setKeyValue
// selects it again, or nothing when the new rows lack it. Each item shows the list field's display
// text and carries the key field's value.
void DBLookupComboBox::reload()
{
    const QVariant current = m_key;
    m_refreshing = true;
    clear();
    db::Query *q = m_list ? m_list->query() : nullptr;
    if (q && q->isActive()) {
        const db::Field *key = q->findField(m_keyField);
        const db::Field *list = q->findField(m_listField);
        for (int row = 0; key && list && row < q->recordCount(); ++row)
            addItem(q->displayTextAt(row, list->index()), q->valueAt(row, key->index()));
    }
    m_refreshing = false;
    setKeyValue(current);
}

QVariant DBLookupComboBox::keyValue() const
{
    // Null when nothing is selected.
    return currentIndex() < 0 ? QVariant() : currentData();
}

// A key whose text is empty selects nothing; with repeated keys the last match wins. m_key is kept
// even when no item matches, so a later reload can still select it.
void DBLookupComboBox::setKeyValue(const QVariant &key)
{
    m_key = key;
    m_refreshing = true;
    int found = -1;
    const QString wanted = format::variantToText(key);
    for (int i = 0; i < count() && !wanted.isEmpty(); ++i)
        if (format::variantToText(itemData(i)) == wanted)
            found = i;
    setCurrentIndex(found);
    m_refreshing = false;
}

// With no field the combo keeps its current selection.
void DBLookupComboBox::refresh()
{
    if (const db::Field *f = m_link.field())
        setKeyValue(f->value());
}

} // namespace korva::ui
