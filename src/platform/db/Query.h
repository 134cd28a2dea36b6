#pragma once

#include "DbExport.h"
#include "Error.h"

#include "../engines/Engine.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

namespace korva::db {

class Connection;
class Query;
struct ParsedSql;

enum class FieldType { Unknown, String, Integer, Float, Date, DateTime, Blob, Memo };
enum class DataSetState { Inactive, Browse, Edit, Insert };

KORVA_DB_EXPORT bool isNumeric(FieldType type);

// A value as statement text for the database to convert: dates in ISO form ("2024-03-05",
// with " HH:mm:ss" when there is a time), numbers with a '.' decimal point, texts as they are.
KORVA_DB_EXPORT QString textForSql(const QVariant &value);

// A bind parameter: one value per name, however often the name occurs in the statement.
class KORVA_DB_EXPORT Param
{
public:
    explicit Param(QString name = {}) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }
    FieldType dataType() const { return m_type; }
    void setDataType(FieldType type) { m_type = type; }
    const QVariant &value() const { return m_value; }
    bool isNull() const { return !m_value.isValid() || m_value.isNull(); }

    void setValue(const QVariant &value) { m_value = value; }
    void setAsFloat(double v) { set(FieldType::Float, v); }
    void setAsInteger(qint64 v) { set(FieldType::Integer, v); }
    void setAsString(const QString &v) { set(FieldType::String, v); }
    void setAsDate(const QDate &v) { set(FieldType::Date, v); }
    void setAsDateTime(const QDateTime &v) { set(FieldType::DateTime, v); }
    void setAsBlob(const QByteArray &v) { set(FieldType::Blob, v); }
    void clear() { m_value = QVariant(); }

    // The value as it is sent to the database (dates as ISO text, empty text as NULL). A
    // number parameter holding text reads it in the display convention ("1,5"); text that is
    // not a number there is an error, never a silent 0.
    QVariant boundValue() const;

private:
    void set(FieldType type, const QVariant &v)
    {
        m_type = type;
        m_value = v;
    }
    QString m_name;
    FieldType m_type = FieldType::Unknown;
    QVariant m_value;
};

// A column of an open query, read and written on the current row.
class KORVA_DB_EXPORT Field
{
public:
    Field(Query *query, int index) : m_query(query), m_index(index) {}

    int index() const { return m_index; }
    QString fieldName() const;
    FieldType dataType() const;
    QString displayFormat() const;
    void setDisplayFormat(const QString &format);

    QVariant value() const;
    QVariant oldValue() const;
    bool isNull() const;
    QString asString() const;
    double asFloat() const;
    qint64 asInteger() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBlob() const;
    // The value as shown: display format for numbers, "dd/mm/yyyy" for dates.
    QString displayText() const;

    // Text is read in the display convention; text that is not a value of the field's type is
    // an error.
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }
    // large objects (blobs and memos) tell a change by a flag rather than by their values
    bool isLargeObject() const;
    // set by a write while editing; cleared when the row is posted or cancelled
    bool modified() const;

private:
    Query *m_query;
    int m_index;
};

// The statements that write a query's cached changes. Parameters take the row's new values by
// field name; ":OLD_NAME" takes the value of NAME as it was read.
class KORVA_DB_EXPORT UpdateSql : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QStringList modifySql;
    QStringList insertSql;
    QStringList deleteSql;
};

// A row to be written no longer holds, in the columns the write sets, what was read: another
// user changed it, or deleted it, in the meantime. Nothing was written. The query has taken the
// stored values as the row's values read and keeps what the user typed, so writing again
// writes the user's values; takeStoredValues() puts the stored ones in their place instead.
class KORVA_DB_EXPORT Conflict : public Error
{
public:
    struct Column
    {
        QString field;   // the query's field
        QVariant read;   // as the user read it
        QVariant stored; // as it is stored now
        QVariant typed;  // what the user was writing
        FieldType type = FieldType::Unknown;
        // whether the user changed it (else the value written is the one read)
        bool changedByUser() const;
    };
    Conflict(QString message, QString statement, QString where, QString table,
             QList<Column> columns, bool deleted);

    static QString changedText();
    static QString deletedText();

    const QString &table() const { return m_table; }
    const QList<Column> &columns() const { return m_columns; }
    bool deleted() const { return m_deleted; }
    Query *query() const { return m_query.data(); }
    int row() const { return m_row; } // the query's row at the time
    // For a write outside a query: puts the stored values where the user sees them (the
    // choice to use what is stored).
    std::function<void()> useStored;

private:
    friend class Query;
    QString m_table;
    QList<Column> m_columns;
    bool m_deleted = false;
    QPointer<Query> m_query;
    int m_row = -1;
    qint64 m_changeSeq = 0; // the change of a cached row, found again by it
};

// A statement on a named connection with its rows held in memory, a cursor, an edit buffer and
// an optional cache of changes written later through an UpdateSql. Event handlers may throw;
// a before-handler that throws (Abort included) stops the operation with nothing changed.
class KORVA_DB_EXPORT Query : public QObject
{
    Q_OBJECT
public:
    using Event = std::function<void(Query &)>;

    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    // connection alias, found without regard to case when the query runs
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &name) { m_databaseName = name; }

    // statement text as lines; changing it closes the query and keeps the values of the
    // parameters whose names remain
    const QStringList &sql() const { return m_lines; }
    QString sqlText() const { return m_lines.join(u'\n'); }
    void setSql(const QStringList &lines);
    void setSql(const QString &text);
    void clearSql() { setSql(QStringList()); }
    void addSql(const QString &line);
    void insertSql(int index, const QString &line);
    void removeSqlLine(int index);

    QVector<Param> &params() { return m_params; }
    int paramCount() const { return int(m_params.size()); }
    Param &paramByName(const QString &name);
    Param *findParam(const QString &name);

    // declared before opening: how a column is read (dates on SQLite arrive as text)
    void declareField(const QString &name, FieldType type);
    // the name a user knows a field by ("Prev. Entrega"); the field's name when none is set
    void setDisplayLabel(const QString &field, const QString &label);
    QString displayLabel(const QString &field) const;

    void open();
    void close();
    int exec(); // runs a statement that returns no rows; the number of rows it changed
    bool isActive() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }

    int fieldCount() const { return int(m_fieldDefs.size()); }
    Field &field(int index);
    Field &fieldByName(const QString &name);
    Field *findField(const QString &name);
    QStringList fieldNames() const;

    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int recNo() const { return m_cursor; } // 0-based; -1 when empty
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    // posts a pending edit or insert
    void checkBrowseMode();

    // cached updates
    bool cachedUpdates() const { return m_cachedUpdates; }
    void setCachedUpdates(bool on) { m_cachedUpdates = on; }
    UpdateSql *updateObject() const { return m_update; }
    void setUpdateObject(UpdateSql *update) { m_update = update; }
    bool updatesPending() const;
    // writes the cached changes through the update object; each must change exactly one row,
    // else "Update failed" and none of them stays written
    void applyUpdates();
    // forgets the cache after a successful apply (the rows keep their values)
    void commitUpdates();
    // discards the cache, restoring the rows as they were read
    void cancelUpdates();
    // The commit that carried the changes up to lastChange lost its answer: before writing
    // again, the query asks what became of it (stored: those changes are forgotten, never
    // written twice; not known: nothing is written).
    void commitUncertain(qint64 lastChange);
    bool commitIsUncertain() const { return m_uncertainChange > 0; }
    // After a conflict of this query: the stored values in place of the user's, in the edit
    // buffer when the row is being edited, else in the row itself. Only where the user typed
    // nothing (the value is the one read) when untypedOnly.
    void takeStoredValues(const Conflict &conflict, bool untypedOnly = false);

    // value of a field in any row (for grids), without moving the cursor
    QVariant valueAt(int row, int fieldIndex) const;
    // sets a value of a row as if it had been read so: no change to write (a mark the window
    // keeps for itself, such as a tick column of the statement)
    void setReadValue(int row, int fieldIndex, const QVariant &value);
    QString displayTextAt(int row, int fieldIndex) const;
    QVariant rawValue(int fieldIndex) const; // current row (edit buffer while editing)

    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, afterInsert, beforeEdit, afterEdit;
    Event beforePost, afterPost, beforeCancel, afterCancel;
    // Runs beforePost now, for a post that comes within a transaction: a check that asks the user
    // asks before the transaction starts (no lock waits for an answer), and the post that
    // follows does not ask again. False when there is nothing to post.
    bool checkBeforePost();
    // a check made by checkBeforePost is forgotten (the post did not follow)
    void forgetCheckBeforePost() { m_checkedBeforePost = false; }
    Event beforeDelete, afterDelete, beforeScroll, afterScroll;
    // A posted row written at once (no cached updates): runs inside the write's transaction,
    // right before the row is written, with the row as posted; a rule that must hold against
    // what other sessions write checks it here (throwing Refused leaves nothing written).
    Event beforeWrite;

signals:
    // notifications for views; they never carry failures
    void opened();
    void closed();
    void currentChanged(int row);
    void rowChanged(int row); // values of a row changed (edit buffer included)
    void rowInserted(int row);
    void rowRemoved(int row);
    void stateChanged(korva::db::DataSetState state);

private:
    friend class Field;
    struct FieldDef
    {
        QString name;
        FieldType type = FieldType::Unknown;
        QString displayFormat;
        bool inferred = false; // told by the values of an expression, not declared
    };
    enum class RowStatus { Unmodified, Modified, Inserted };
    struct Row
    {
        QVector<QVariant> values;
        QVector<QVariant> original;
        RowStatus status = RowStatus::Unmodified;
        qint64 changeSeq = 0;
    };
    struct DeletedRow
    {
        Row row;
        int position = 0;
    };
    // The rows as read and as changed: every cell in one block (reading a million rows makes no
    // allocation per row), and per row its status and, once changed, its values as read.
    class RowStore
    {
    public:
        void reset(int columns);
        int size() const { return int(m_meta.size()); }
        bool empty() const { return m_meta.empty(); }
        const QVariant &cell(int row, int column) const
        {
            return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
        }
        QVariant &cell(int row, int column)
        {
            return m_cells[size_t(row) * size_t(m_columns) + size_t(column)];
        }
        // reading: the cells of a new row go to the end, then the row is counted
        void appendCell(QVariant &&value) { m_cells.push_back(std::move(value)); }
        void reserve(int rows) { m_cells.reserve(size_t(rows) * size_t(m_columns)); }
        void rowAppended() { m_meta.emplace_back(); }
        Row row(int r) const;
        void set(int r, const Row &row);
        void insert(int position, const Row &row);
        void erase(int position);
        RowStatus status(int r) const { return m_meta[size_t(r)].status; }
        // the values as read of a changed row (the row's values while it is unchanged)
        QVariant original(int r, int column) const;
        void forgetChanges();
        // A commit carrying the changes up to `last` lost its answer: what each changed row
        // held then is kept until it is known whether that commit stood; if it did, a row is
        // changed only by what the user did since.
        void markCarried(qint64 last);
        void settleCarried(bool stored);

    private:
        struct Meta
        {
            RowStatus status = RowStatus::Unmodified;
            qint64 changeSeq = 0;
            QVector<QVariant> original;
            bool carried = false;
            QVector<QVariant> carriedValues;
        };
        int m_columns = 0;
        std::vector<QVariant> m_cells;
        std::vector<Meta> m_meta;
    };

    Connection &connection();
    void run(QSqlQuery &query, const ParsedSql &parsed, bool mayHaveWritten = false) const;
    int paramIndex(const QString &name) const;
    FieldDef fieldDefFor(const QString &name, int qtType, int declared, const RowStore &rows,
                         int column) const;
    void reparseParams();
    void setCursor(int row, bool notify = true);
    void settleUncertainCommit();
    void setState(DataSetState state);
    void fire(const Event &event);
    void requireActive() const;
    // a value in the representation of a field's type; strict: text that is not one is an error
    QVariant normalized(const QVariant &value, const FieldDef &def, bool strict) const;
    void prepareAndBind(QSqlQuery &query, const ParsedSql &parsed, const QString &text,
                        const std::function<QVariant(const QString &)> &valueOf) const;
    bool hasCurrentRow() const { return m_cursor >= 0 && m_cursor < m_rows.size(); }
    void applyOne(const Row &row, bool deleted);
    // An inserted row's missing values as its INSERT stored them (its COALESCE defaults), so a
    // later change of the row is compared with what is stored.
    void takeInsertDefaults(Row &row);
    enum class Write { Insert, Modify, Delete };
    void runUpdate(const QStringList &lines, const Row &row, Write write);
    // Before a modify: nothing to write when the row's written values are those read; else the
    // row is locked and its written columns compared with the values read (Conflict when they
    // differ). False when the write is to be skipped. Before a delete (deleting): the row is
    // locked and compared the same way, through the modify's columns and key.
    bool checkBeforeModify(const QString &text, const Row &row,
                           const std::function<QVariant(const QString &)> &valueOf,
                           bool deleting = false);
    // a conflict of row r: the stored values become the row's values read
    void acceptStored(int r, Conflict &conflict);

    QString m_databaseName = QStringLiteral("Data_Base");
    QStringList m_lines;
    QVector<Param> m_params;
    QHash<QString, FieldType> m_declared;
    QHash<QString, QString> m_labels; // by upper-case field name
    std::vector<FieldDef> m_fieldDefs;
    std::vector<std::unique_ptr<Field>> m_fields;
    RowStore m_rows;
    std::vector<DeletedRow> m_deleted;
    Row m_buffer;
    QVector<bool> m_modified; // per field, while editing
    int m_cursor = -1;
    int m_insertRow = -1;
    bool m_eof = true;
    bool m_bof = true;
    DataSetState m_state = DataSetState::Inactive;
    bool m_cachedUpdates = false;
    qint64 m_changeSeq = 0;
    qint64 m_uncertainChange = 0;
    bool m_checkedBeforePost = false;
    QPointer<UpdateSql> m_update;
    engines::Kind m_kind = engines::Kind::SQLite;
    QPointer<Connection> m_connection; // whichever of the two goes first, the other is safe
};

} // namespace korva::db
