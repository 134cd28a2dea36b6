#pragma once

// Controls bound to a field of a query through a data source: they show the current row's
// value, write back when left, follow scrolling and state changes, and honour read-only.
#include "platform/db/Query.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

class QButtonGroup;

namespace korva::ui {

// Links controls to a query. autoEdit: typing into a control puts the query in edit state.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(db::Query *query = nullptr, QObject *parent = nullptr)
        : QObject(parent), m_query(query)
    {}
    db::Query *query() const { return m_query; }
    void setQuery(db::Query *query);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

signals:
    void queryChanged();

private:
    QPointer<db::Query> m_query;
    bool m_autoEdit = true;
};

// What every data-aware control does with its field.
class FieldLink : public QObject
{
    Q_OBJECT
public:
    FieldLink(QWidget *control, std::function<void()> refresh);
    void bind(DataSource *source, const QString &fieldName);
    db::Field *field() const;
    DataSource *source() const { return m_source; }
    QString fieldName() const { return m_fieldName; }
    // puts the query in edit state for a change typed by the user; false when it cannot
    bool beginChange();
    // writes a value into the field (the query must be editing)
    void write(const QVariant &value);
    bool editing() const;

private:
    void connectQuery();
    QWidget *m_control;
    std::function<void()> m_refresh;
    QPointer<DataSource> m_source;
    QString m_fieldName;
    QList<QMetaObject::Connection> m_connections;
};

class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    void setDataSource(DataSource *source, const QString &fieldName)
    {
        m_link.bind(source, fieldName);
    }
    FieldLink &link() { return m_link; }
    // writes the typed text into the field (also done when the control is left)
    void commit();
    // what is typed is turned to capitals as it is typed
    void setUpperCase(bool on);
    // run when the focus moves to another control of the window, after the text is written;
    // when it fails (the error is shown) the focus goes back to the control
    std::function<void()> OnExit;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    FieldLink m_link;
    bool m_dirty = false;
};

class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    void setDataSource(DataSource *source, const QString &fieldName)
    {
        m_link.bind(source, fieldName);
    }
    void commit();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    FieldLink m_link;
    bool m_dirty = false;
};

class DBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit DBCheckBox(const QString &text, QWidget *parent = nullptr);
    void setDataSource(DataSource *source, const QString &fieldName)
    {
        m_link.bind(source, fieldName);
    }
    void setValues(const QVariant &checked, const QVariant &unchecked);

private:
    void refresh();
    FieldLink m_link;
    QVariant m_checked = 1;
    QVariant m_unchecked = 0;
    bool m_refreshing = false;
};

// A label showing a field's display text.
class DBText : public QLabel
{
    Q_OBJECT
public:
    explicit DBText(QWidget *parent = nullptr);
    void setDataSource(DataSource *source, const QString &fieldName)
    {
        m_link.bind(source, fieldName);
    }

private:
    void refresh();
    FieldLink m_link;
};

// A date edit that can be empty (a null date shows an empty field).
class DBDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget *parent = nullptr);
    void setDataSource(DataSource *source, const QString &fieldName)
    {
        m_link.bind(source, fieldName);
    }
    void commit();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    FieldLink m_link;
    bool m_dirty = false;
};

// A date typed as dd/mm/yyyy (the digits alone are enough: 31122027) that may be left empty:
// an empty field is no date.
class DateLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateLineEdit(QWidget *parent = nullptr);
    void setDate(const QDate &date); // an invalid date empties the field
    bool isBlank() const;
    // the typed date; invalid when blank or when the text is not a date (see isBlank)
    QDate date() const;
};

class DBRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    explicit DBRadioGroup(const QString &title, QWidget *parent = nullptr);
    void setDataSource(DataSource *source, const QString &fieldName)
    {
        m_link.bind(source, fieldName);
    }
    void addItem(const QString &caption, const QVariant &value);
    void setColumns(int columns) { m_columns = columns; }
    int itemIndex() const;
    void setItemIndex(int index);
    QVariant value() const;

signals:
    void itemClicked(int index);
    // the selected item changed, by a click or by the field's value (-1: none)
    void valueChanged(int index);

private:
    void refresh();
    void noteChange();
    FieldLink m_link;
    QButtonGroup *m_group;
    QList<QVariant> m_values;
    int m_columns = 1;
    bool m_refreshing = false;
    int m_shown = -1; // the item last told by valueChanged
};

// A drop-down list of a query's rows: the key field is the value, the list field is shown.
class DBLookupComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    void setListSource(DataSource *source, const QString &keyField, const QString &listField);
    void setDataSource(DataSource *source, const QString &fieldName)
    {
        m_link.bind(source, fieldName);
    }
    QVariant keyValue() const;
    void setKeyValue(const QVariant &key);
    void reload();

signals:
    void keyValueChanged(const QVariant &key);

private:
    void refresh();
    FieldLink m_link;
    QPointer<DataSource> m_list;
    QString m_keyField;
    QString m_listField;
    // the key chosen or set, kept while the list is read again (or closed meanwhile)
    QVariant m_key;
    bool m_refreshing = false;
};

} // namespace korva::ui
