#include "Query.h"

#include "Connection.h"
#include "Error.h"
#include "SqlText.h"

#include "../engines/SqliteValues.h"
#include "../format/Format.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <optional>

namespace korva::db {

// Integer and Float count as numbers; sameValue uses this to choose its tolerant numeric
// comparison.
bool isNumeric(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::Float;
}

namespace {

// A failed statement in the server's words; a session the server closed is told as such. A
// statement that wrote on its own (no transaction around it) and lost its connection without
// the server saying so may have been done: that loss is uncertain.
[[noreturn]] void statementFailed(const QSqlQuery &query, const QString &statement,
                                  const QString &where, bool mayHaveWritten = false)
{
    // The database's own message is preferred; the driver's text is used only when the database
    // gave none.
    const QSqlError error = query.lastError();
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    // PostgreSQL words its messages "ERROR:  text", followed by DETAIL, LINE and CONTEXT lines:
    // the message is the first line, the rest goes to the technical text
    if (text.startsWith(QStringLiteral("ERROR:")))
        text = text.mid(6).trimmed();
    QString detail;
    const qsizetype newline = text.indexOf(u'\n');
    if (newline > 0) {
        detail = text.mid(newline + 1).trimmed();
        text = text.left(newline).trimmed();
    }
    QString technical = statement;
    if (!detail.isEmpty())
        technical = detail + QStringLiteral("\n") + statement;
    // The checks run in order: busy first, then a session-end code outside class "08" (reported as
    // a plain loss, since the server said so), then a lost driver or any session-end code, which
    // carries mayHaveWritten. Anything else ends as a plain Error.
    const QString code = error.nativeErrorCode();
    // A busy PostgreSQL database is reported with the held-lock wording; other engines get the
    // generic busy text.
    if (engines::databaseBusy(query.driver(), code))
        throw Busy(query.driver()->dbmsType() == QSqlDriver::PostgreSQL ? Busy::heldText({})
                                                                        : Busy::text(),
                   text + u'\n' + technical, code, where);
    if (engines::sessionEndedCode(code) && !code.startsWith(QStringLiteral("08")))
        throw ConnectionLost(ConnectionLost::text(), text + u'\n' + technical, code, where);
    // Only this branch reports the loss as uncertain, and only when the caller says the statement
    // could have committed alone.
    if (engines::connectionLost(query.driver()) || engines::sessionEndedCode(code)) {
        throw ConnectionLost(mayHaveWritten ? ConnectionLost::uncertainText()
                                            : ConnectionLost::text(),
                             text + u'\n' + technical, code, where, mayHaveWritten);
    }
    throw Error(text, technical, error.nativeErrorCode(), where);
}

// What a modify statement writes: "UPDATE table SET column = :FIELD, ... WHERE condition".
struct WrittenColumn
{
    // The column name to the left of the first '=', trimmed.
    QString column;
    QString field;          // empty when the column takes anything but a field's value
    bool defaulted = false; // written through COALESCE: a missing value is stored as the default
};
// The UPDATE split into parts: the table, the WHERE text verbatim (its parameters included), and
// the SET items in their order.
struct UpdateShape
{
    QString table;
    QString where;
    QList<WrittenColumn> columns;
};

// The statement's parts split at the commas outside parentheses and quotes.
QStringList topLevelParts(const QString &text)
{
    // Splits at commas outside parentheses and quotes. For "A = :A, B = COALESCE(:B, 0)" it gives
    // "A = :A" and " B = COALESCE(:B, 0)"; the comma inside COALESCE stays. A doubled quote
    // toggles the flag twice, so it leaves the quoted state unchanged.
    QStringList parts;
    int depth = 0;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && c == u'(')
            ++depth;
        else if (!quoted && c == u')')
            --depth;
        else if (!quoted && depth == 0 && c == u',') {
            parts << text.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << text.mid(start);
    return parts;
}

// Parses "UPDATE T SET QTD = COALESCE(:QTD, 0), OBS = UPPER(:OBS) WHERE ID = :OLD_ID" into table T
// and where "ID = :OLD_ID". QTD becomes field QTD, defaulted; OBS gets no field. nullopt means the
// statement is not of this shape, and the caller then writes without a check.
std::optional<UpdateShape> updateShape(const QString &text)
{
    static const QRegularExpression statement(
        QStringLiteral(R"(^\s*UPDATE\s+(?:/\*.*?\*/\s*)*([A-Za-z_][\w.]*)\s+SET\s+(.*?)\s+)"
                       R"(WHERE\s+(.*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // ":FIELD" or "COALESCE(:FIELD, default)"
    static const QRegularExpression fieldValue(
        QStringLiteral(R"(^(?:COALESCE\s*\(\s*)?:(\w+)\s*(?:,[^()]*\))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Optional block comments may come between UPDATE and the table name. The SET list is taken
    // lazily up to the first whitespace followed by WHERE, and everything after that is the
    // condition.
    const QRegularExpressionMatch m = statement.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    UpdateShape shape{m.captured(1), m.captured(3), {}};
    for (const QString &part : topLevelParts(m.captured(2))) {
        const qsizetype eq = part.indexOf(u'=');
        // An item without '=' before its end (or one starting with '=') makes the whole shape
        // unknown, not just that column.
        if (eq <= 0)
            return std::nullopt;
        WrittenColumn column{part.left(eq).trimmed(), QString()};
        const QRegularExpressionMatch value = fieldValue.match(part.mid(eq + 1).trimmed());
        // An OLD_ parameter binds the value as it was read, so it is not a written field; such a
        // column keeps an empty field and counts as written with a value of its own.
        if (value.hasMatch() &&
            !value.captured(1).startsWith(QStringLiteral("OLD_"), Qt::CaseInsensitive)) {
            column.field = value.captured(1);
            column.defaulted =
                value.captured(0).startsWith(QStringLiteral("COALESCE"), Qt::CaseInsensitive);
        }
        shape.columns << column;
    }
    return shape;
}

// The defaults an INSERT stores for missing values: "COALESCE(:FIELD, 0)" or "..., 'X')", by
// field name.
QHash<QString, QVariant> insertDefaults(const QString &text)
{
    // The default must be a single-quoted literal or a plain decimal number; any other expression
    // is not recorded.
    static const QRegularExpression defaulted(
        QStringLiteral(R"(COALESCE\s*\(\s*:(\w+)\s*,\s*('[^']*'|[-+]?\d+(?:\.\d+)?)\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, QVariant> defaults;
    for (auto it = defaulted.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString literal = m.captured(2);
        // Keys are upper-cased; lookups later go through findField, which ignores case.
        // "COALESCE(:qtd, 0)" gives QTD -> 0.0, and "COALESCE(:uf, 'SP')" gives UF -> text without
        // its quotes.
        defaults.insert(m.captured(1).toUpper(), literal.startsWith(u'\'')
                                                     ? QVariant(literal.mid(1, literal.size() - 2))
                                                     : QVariant(literal.toDouble()));
    }
    return defaults;
}

// Invalid, null, or text that is empty after trimming counts as blank.
bool blank(const QVariant &v)
{
    return !v.isValid() || v.isNull() ||
           (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// Whether two values are the same: an empty text is no text (an empty text is written as
// NULL), and a missing number is 0 only where the write stores it so (through COALESCE). A
// stored number is compared with one read within half of the columns' fourth decimal (a value
// computed in memory is stored rounded); what the user typed is compared with what was read as
// the number it is.
bool sameValue(const QVariant &a, const QVariant &b, FieldType type, bool missingIsZero,
               bool roundedByColumn)
{
    if (isNumeric(type)) {
        // Unless the write stores a missing number as its default, blank against non-blank is a
        // difference, even against 0.
        if (!missingIsZero && blank(a) != blank(b))
            return false;
        // Blanks read as 0 here, so with missingIsZero a NULL equals a stored 0.
        const double x = blank(a) ? 0.0 : a.toDouble();
        const double y = blank(b) ? 0.0 : b.toDouble();
        // A relative tolerance of 1e-12 absorbs double noise. With column rounding, a read 1.23455
        // against a stored 1.2345 differs by 0.00005 <= 0.5e-4 and counts as the same; without
        // rounding it differs.
        const double noise = 1e-12 * std::max({1.0, std::abs(x), std::abs(y)});
        return std::abs(x - y) <= (roundedByColumn ? 0.5e-4 : 0.0) + noise;
    }
    if (blank(a) || blank(b))
        return blank(a) && blank(b);
    // Past this point both values are non-blank.
    switch (type) {
    case FieldType::Date:
        return a.toDate() == b.toDate();
    case FieldType::DateTime:
        return a.toDateTime() == b.toDateTime();
    case FieldType::Blob:
        return a.toByteArray() == b.toByteArray();
    // Strings and unknown types are compared as display text after trimming, so "AB  " equals
    // "AB".
    default:
        // a fixed-width column pads with spaces
        return format::variantToText(a).trimmed() == format::variantToText(b).trimmed();
    }
}

// A number typed as text, in the display convention; anything else is refused.
double numberFromText(const QString &text)
{
    // Parsed in the display convention through format::parseNumber; text it does not accept throws
    // an Error quoting the text.
    const auto n = format::parseNumber(text);
    if (!n)
        throw Error(QStringLiteral("'%1' não é um número válido").arg(text));
    return *n;
}

// Turns a field's value into what the driver binds. Null gives an invalid QVariant (SQL NULL).
// Dates become ISO "yyyy-MM-dd" text, and date-times use the engine's text form.
QVariant toBindable(const QVariant &value, FieldType type)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return engines::dateTimeText(value.toDateTime());
    case QMetaType::QString:
        // Empty text binds as NULL in any field type.
        if (value.toString().isEmpty())
            return QVariant(); // as the ERP's database does, an empty text is NULL
        if (type == FieldType::Float)
            return numberFromText(value.toString());
        if (type == FieldType::Integer)
            return qint64(std::llround(numberFromText(value.toString())));
        break;
    default:
        break;
    }
    // For non-text values the field type decides. A double bound to an Integer field is rounded
    // half away from zero, so 2.5 gives 3 and -2.5 gives -3.
    switch (type) {
    case FieldType::Float:
        return value.toDouble();
    case FieldType::Integer:
        return value.typeId() == QMetaType::Double ? qint64(std::llround(value.toDouble()))
                                                   : value.toLongLong();
    case FieldType::String:
    case FieldType::Memo:
        return value.toString();
    default:
        return value;
    }
}

} // namespace

// SQL text for a value: NULL gives a null QString, and doubles use the shortest text that reads
// back to the same value (0.1 gives "0.1"). Bools give "1" or "0"; anything else uses QVariant's
// own text.
QString textForSql(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return engines::dateTimeText(value.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

// Converts the parameter's value for binding by its declared data type, through the same rules the
// update statements use.
QVariant Param::boundValue() const
{
    return toBindable(m_value, m_type);
}

// ---- Field --------------------------------------------------------------------------------

QString Field::fieldName() const
{
    // A Field holds its query and column index; name, type and display format live in the query's
    // m_fieldDefs, which open() replaces and close() clears together with the Field objects.
    return m_query->m_fieldDefs[m_index].name;
}

FieldType Field::dataType() const
{
    return m_query->m_fieldDefs[m_index].type;
}

QString Field::displayFormat() const
{
    return m_query->m_fieldDefs[m_index].displayFormat;
}

void Field::setDisplayFormat(const QString &format)
{
    // Writes into the shared definition, so displayTextAt for any row of this column uses the new
    // format too.
    m_query->m_fieldDefs[m_index].displayFormat = format;
}

QVariant Field::value() const
{
    // During Edit or Insert this is the buffer's value; otherwise it is the current row's stored
    // cell.
    return m_query->rawValue(m_index);
}

QVariant Field::oldValue() const
{
    const Query &q = *m_query;
    // With no current row, or during Insert, there is no old value. A row that is not Unmodified
    // gives its saved original; otherwise its current cell.
    if (!q.hasCurrentRow() || q.m_state == DataSetState::Insert)
        return QVariant();
    return q.m_rows.original(q.m_cursor, m_index);
}

bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

QString Field::asString() const
{
    return format::variantToText(value());
}

double Field::asFloat() const
{
    const QVariant v = value();
    // Text is parsed in the display convention; text that does not parse reads as 0.0 instead of
    // throwing.
    if (v.typeId() == QMetaType::QString) {
        const auto parsed = format::parseNumber(v.toString());
        return parsed.value_or(0.0);
    }
    return v.toDouble();
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    // Doubles are rounded half away from zero (2.5 gives 3) rather than truncated by toLongLong.
    if (v.typeId() == QMetaType::Double)
        return qint64(std::llround(v.toDouble()));
    return v.toLongLong();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    // A date-time gives its date part; any other value goes through QVariant's own date
    // conversion.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return v.toDate();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    // A plain date reads as midnight of that day.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}

QByteArray Field::asBlob() const
{
    return value().toByteArray();
}

QString Field::displayText() const
{
    return format::displayText(value(), displayFormat());
}

void Field::setValue(const QVariant &value)
{
    Query &q = *m_query;
    // Writing is only allowed while editing or inserting; the error names the query, or the field
    // when the query has no object name.
    if (q.m_state != DataSetState::Edit && q.m_state != DataSetState::Insert)
        throw Error(QStringLiteral("%1: a consulta não está em edição nem em inclusão")
                        .arg(q.objectName().isEmpty() ? fieldName() : q.objectName()));
    // Strict normalisation throws on text the field type cannot take, so a bad entry leaves the
    // buffer and the modified flag unchanged.
    q.m_buffer.values[m_index] = q.normalized(value, q.m_fieldDefs[m_index], true);
    q.m_modified[m_index] = true;
    emit q.rowChanged(q.m_cursor);
}

bool Field::isLargeObject() const
{
    const FieldType type = dataType();
    return type == FieldType::Blob || type == FieldType::Memo;
}

bool Field::modified() const
{
    // The bounds check covers a query that was never opened, where m_modified is still empty.
    return m_index < m_query->m_modified.size() && m_query->m_modified[m_index];
}

// ---- the rows -----------------------------------------------------------------------------

void Query::RowStore::reset(int columns)
{
    // Drops all rows and sets the row width; cells are stored flat, row after row, m_columns per
    // row.
    m_columns = columns;
    m_cells.clear();
    m_meta.clear();
}

Query::Row Query::RowStore::row(int r) const
{
    Row out;
    // Row r starts at cell r * m_columns: with 3 columns, row 2 is cells 6 to 8.
    const auto first = m_cells.begin() + qsizetype(r) * m_columns;
    out.values = QVector<QVariant>(first, first + m_columns);
    const Meta &meta = m_meta[size_t(r)];
    out.status = meta.status;
    out.changeSeq = meta.changeSeq;
    out.original = meta.original;
    return out;
}

void Query::RowStore::set(int r, const Row &row)
{
    // QVector::value gives an invalid QVariant past the end, so a shorter values vector fills the
    // rest of the row with NULLs.
    for (int c = 0; c < m_columns; ++c)
        cell(r, c) = row.values.value(c);
    Meta &meta = m_meta[size_t(r)];
    meta.status = row.status;
    meta.changeSeq = row.changeSeq;
    // An Unmodified row keeps no original, because its cells are the original values (see
    // original()).
    meta.original = row.status == RowStatus::Unmodified ? QVector<QVariant>() : row.original;
}

void Query::RowStore::insert(int position, const Row &row)
{
    // Opens a block of m_columns null cells at the row's offset plus a Meta entry; set() then
    // fills both.
    m_cells.insert(m_cells.begin() + qsizetype(position) * m_columns, size_t(m_columns),
                   QVariant());
    m_meta.insert(m_meta.begin() + position, Meta());
    set(position, row);
}

void Query::RowStore::erase(int position)
{
    const auto first = m_cells.begin() + qsizetype(position) * m_columns;
    m_cells.erase(first, first + m_columns);
    m_meta.erase(m_meta.begin() + position);
}

QVariant Query::RowStore::original(int r, int column) const
{
    const Meta &meta = m_meta[size_t(r)];
    // The value as read from the database, whether or not the row has changed since.
    return meta.status == RowStatus::Unmodified ? cell(r, column) : meta.original.value(column);
}

void Query::RowStore::forgetChanges()
{
    // Carried marks are left as they are; only status and originals are dropped.
    for (Meta &meta : m_meta) {
        meta.status = RowStatus::Unmodified;
        meta.original = QVector<QVariant>(); // an unchanged row's values are its originals
    }
}

void Query::RowStore::markCarried(qint64 last)
{
    // Marks each changed row whose change number is at or below last, and snapshots its current
    // values; these are the changes the commit in doubt carried.
    for (int r = 0; r < size(); ++r) {
        Meta &meta = m_meta[size_t(r)];
        if (meta.status == RowStatus::Unmodified || meta.changeSeq > last)
            continue;
        meta.carried = true;
        meta.carriedValues = row(r).values;
    }
}

// If the commit did store the carried changes, a changed row equal to its snapshot becomes
// Unmodified. A row changed again afterwards becomes Modified with the snapshot as original, so a
// later write checks against what was stored. If the commit did not store them, statuses stay and
// the rows are written again.
void Query::RowStore::settleCarried(bool stored)
{
    for (int r = 0; r < size(); ++r) {
        Meta &meta = m_meta[size_t(r)];
        if (!meta.carried)
            continue;
        if (stored && meta.status != RowStatus::Unmodified) {
            // stored as carried: what differs from it is the user's later change
            if (row(r).values == meta.carriedValues) {
                meta.status = RowStatus::Unmodified;
                meta.original = QVector<QVariant>();
            } else {
                meta.status = RowStatus::Modified;
                meta.original = meta.carriedValues;
            }
        }
        meta.carried = false;
        meta.carriedValues = QVector<QVariant>();
    }
}

// ---- Query --------------------------------------------------------------------------------

Query::Query(QObject *parent) : QObject(parent)
{}

Query::~Query()
{
    // A query still registered with its connection is removed from it.
    if (m_connection)
        m_connection->unregisterDataSet(this);
}

void Query::setSql(const QStringList &lines)
{
    // Changing the SQL closes the query first, so rows and fields never outlive the statement they
    // came from.
    close();
    m_lines = lines;
    reparseParams();
}

void Query::setSql(const QString &text)
{
    // An empty text gives no lines rather than one empty line.
    setSql(text.isEmpty() ? QStringList() : text.split(u'\n'));
}

void Query::addSql(const QString &line)
{
    // Works on a copy and goes through setSql, so the query closes and its parameters are parsed
    // again.
    QStringList lines = m_lines;
    lines << line;
    setSql(lines);
}

void Query::insertSql(int index, const QString &line)
{
    // Same path as addSql: copy, change, then setSql.
    QStringList lines = m_lines;
    lines.insert(index, line);
    setSql(lines);
}

void Query::removeSqlLine(int index)
{
    // Same path as addSql: copy, change, then setSql.
    QStringList lines = m_lines;
    lines.removeAt(index);
    setSql(lines);
}

void Query::reparseParams()
{
    // Builds one Param per distinct name in the new text. A name that was there before, compared
    // without case, keeps its data type and value; a new name starts empty; a name that is gone is
    // dropped.
    const ParsedSql parsed = parseSql(sqlText());
    QVector<Param> params;
    params.reserve(parsed.uniqueNames.size());
    for (const QString &name : parsed.uniqueNames) {
        Param p(name);
        for (const Param &old : std::as_const(m_params)) {
            if (old.name().compare(name, Qt::CaseInsensitive) == 0) {
                p.setDataType(old.dataType());
                p.setValue(old.value());
                break;
            }
        }
        params << p;
    }
    m_params = params;
}

Param *Query::findParam(const QString &name)
{
    // The pointer points into m_params, which the next setSql replaces.
    for (Param &p : m_params)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param &Query::paramByName(const QString &name)
{
    if (Param *p = findParam(name))
        return *p;
    throw Error(QStringLiteral("%1: parâmetro '%2' não encontrado").arg(objectName(), name));
}

void Query::declareField(const QString &name, FieldType type)
{
    // Stored under the lower-cased name; fieldDefFor checks this before any type the engine or the
    // driver reports.
    m_declared.insert(name.toLower(), type);
}

Connection &Query::connection()
{
    // The connection is looked up by name on each call; a change of connection unregisters the
    // query from the old one. m_kind follows the engine, which parameter markers and FOR UPDATE
    // depend on.
    Connection &c = Connection::byName(m_databaseName);
    if (m_connection && m_connection != &c)
        m_connection->unregisterDataSet(this);
    m_connection = &c;
    m_kind = engines::kindOf(c.database());
    return c;
}

void Query::fire(const Event &event)
{
    // An event with no handler set is skipped.
    if (event)
        event(*this);
}

void Query::requireActive() const
{
    if (!isActive())
        throw Error(
            QStringLiteral("%1: operação não permitida com a consulta fechada").arg(objectName()));
}

void Query::setState(DataSetState state)
{
    // stateChanged is emitted only when the state actually changes.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

// Brings a value to its field's type. With strict (typed input), non-blank text that does not
// parse throws; without strict (values read), it becomes NULL. Blank text gives NULL either way.
QVariant Query::normalized(const QVariant &value, const FieldDef &def, bool strict) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const bool text = value.typeId() == QMetaType::QString;
    // text that is not a value of the field's type: an error when typed, nothing when read
    auto refuse = [&](const char *what) -> QVariant {
        // Text that is only spaces never throws, even when strict.
        if (strict && !value.toString().trimmed().isEmpty())
            throw Error(QStringLiteral("'%1' não é %2 válido(a) para %3")
                            .arg(value.toString(), QString::fromUtf8(what), def.name));
        return QVariant();
    };
    switch (def.type) {
    // Integer: text is parsed in the display convention and doubles are taken as they are; other
    // types go straight through toLongLong.
    case FieldType::Integer: {
        double v = 0;
        if (text) {
            const auto n = format::parseNumber(value.toString());
            if (!n)
                return refuse("um número");
            v = *n;
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            v = value.toDouble();
        } else {
            return value.toLongLong();
        }
        // a column the values called whole never rounds a fraction away
        if (def.inferred && v != std::trunc(v))
            return v;
        // A declared integer column rounds half away from zero: 2.5 is stored as 3. An inferred
        // one keeps 2.5 (see above).
        return qint64(std::llround(v));
    }
    case FieldType::Float:
        if (text) {
            const auto n = format::parseNumber(value.toString());
            return n ? QVariant(*n) : refuse("um número");
        }
        return value.toDouble();
    case FieldType::Date:
        // Date text is tried as ISO first, then in the display convention.
        if (text) {
            const QDate iso = engines::parseIsoDate(value.toString());
            if (iso.isValid())
                return iso;
            const QDate d = format::parseDate(value.toString());
            return d.isValid() ? QVariant(d) : refuse("uma data");
        }
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().date();
        return value.toDate();
    case FieldType::DateTime:
        // Date-time text is tried in the engine's form first; a date alone is taken at midnight.
        if (text) {
            if (const auto dt = engines::parseDateTime(value.toString()))
                return *dt;
            const QDate d = format::parseDate(value.toString());
            return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : refuse("uma data");
        }
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        return value.toDateTime();
    case FieldType::String:
    case FieldType::Memo:
        return text ? value : QVariant(format::variantToText(value));
    case FieldType::Blob:
        return value.toByteArray();
    case FieldType::Unknown:
        return value;
    }
    return value;
}

Query::FieldDef Query::fieldDefFor(const QString &name, int qtType, int declared,
                                   const RowStore &rows, int column) const
{
    // The type is decided in this order: declareField, then the statement's declared type, then on
    // non-SQLite engines Qt's type, and only for SQLite expressions inference from the rows.
    FieldDef def;
    def.name = name;
    const auto own = m_declared.constFind(name.toLower());
    if (own != m_declared.constEnd()) {
        def.type = own.value();
        return def;
    }
    // A declared type known to the engine settles the type; only Unknown falls through.
    switch (engines::DeclaredType(declared)) {
    case engines::DeclaredType::Integer:
        def.type = FieldType::Integer;
        return def;
    case engines::DeclaredType::Float:
        def.type = FieldType::Float;
        return def;
    case engines::DeclaredType::Text:
        def.type = FieldType::String;
        return def;
    case engines::DeclaredType::Date:
        def.type = FieldType::Date;
        return def;
    case engines::DeclaredType::DateTime:
        def.type = FieldType::DateTime;
        return def;
    case engines::DeclaredType::Blob:
        def.type = FieldType::Blob;
        return def;
    case engines::DeclaredType::Unknown:
        break;
    }
    // Bool counts as Integer, and any Qt type not listed here is read as String.
    if (m_kind != engines::Kind::SQLite) {
        switch (qtType) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Bool:
            def.type = FieldType::Integer;
            return def;
        case QMetaType::Double:
        case QMetaType::Float:
            def.type = FieldType::Float;
            return def;
        case QMetaType::QDate:
            def.type = FieldType::Date;
            return def;
        case QMetaType::QDateTime:
            def.type = FieldType::DateTime;
            return def;
        case QMetaType::QByteArray:
            def.type = FieldType::Blob;
            return def;
        default:
            def.type = FieldType::String;
            return def;
        }
    }
    // an expression on SQLite: Qt names the type of its first row only, so every row counts
    def.inferred = true;
    // Inference over each non-null value. Only whole numbers gives Integer; whole numbers mixed
    // with doubles give Float. Only date-time text gives Date if every such text is 10 characters
    // long, else DateTime. Only byte arrays give Blob; no values, or any mix, gives String. For 1
    // and 2.5 the column is Float.
    bool any = false, allNumbers = true, anyDouble = false, allDates = true, allDateOnly = true,
         allBlobs = true;
    for (int r = 0; r < rows.size(); ++r) {
        const QVariant &v = rows.cell(r, column);
        if (!v.isValid() || v.isNull())
            continue;
        any = true;
        const int t = v.typeId();
        if (t == QMetaType::Double)
            anyDouble = true;
        else if (t != QMetaType::LongLong && t != QMetaType::Int)
            allNumbers = false;
        if (t != QMetaType::QByteArray)
            allBlobs = false;
        if (t == QMetaType::QString) {
            const QString s = v.toString();
            if (!engines::parseDateTime(s))
                allDates = false;
            else if (s.size() != 10)
                allDateOnly = false;
        } else {
            allDates = false;
        }
        // Stops early once no type but String is left.
        if (!allNumbers && !allDates && !allBlobs)
            break;
    }
    if (!any)
        def.type = FieldType::String;
    else if (allNumbers)
        def.type = anyDouble ? FieldType::Float : FieldType::Integer;
    else if (allDates)
        def.type = allDateOnly ? FieldType::Date : FieldType::DateTime;
    else if (allBlobs)
        def.type = FieldType::Blob;
    else
        def.type = FieldType::String;
    return def;
}

void Query::prepareAndBind(QSqlQuery &query, const ParsedSql &parsed, const QString &text,
                           const std::function<QVariant(const QString &)> &valueOf) const
{
    // One value per occurrence, so a name used twice is bound twice, in text order.
    QVariantList values;
    values.reserve(parsed.occurrences.size());
    for (const QString &name : parsed.occurrences)
        values << valueOf(name);
    QString sql = parsed.positional;
    // Replaced from the last marker back, so replacing a marker with longer text leaves the
    // earlier stored positions valid; a "?" marker is left as it is.
    for (qsizetype i = values.size() - 1; i >= 0; --i) {
        const QString marker = engines::parameterMarker(m_kind, values[i]);
        if (marker != QStringLiteral("?"))
            sql.replace(parsed.markers[i], 1, marker);
    }
    // A statement that fails to prepare is reported against the query's own text, not the
    // rewritten one.
    if (!query.prepare(sql))
        statementFailed(query, text, objectName());
    for (const QVariant &v : std::as_const(values))
        query.addBindValue(v);
}

void Query::run(QSqlQuery &query, const ParsedSql &parsed, bool mayHaveWritten) const
{
    bool ok = false;
    // A statement without parameters goes straight to exec, without prepare.
    if (parsed.occurrences.isEmpty()) {
        // without parameters the text goes as it is: PostgreSQL cannot prepare DDL and the like
        ok = query.exec(parsed.positional);
    } else {
        prepareAndBind(query, parsed, sqlText(), [this](const QString &name) {
            // Each occurrence takes the value of the parameter of that name; paramIndex throws if
            // the name has no parameter.
            return m_params[paramIndex(name)].boundValue();
        });
        ok = query.exec();
    }
    if (!ok)
        statementFailed(query, sqlText(), objectName(), mayHaveWritten);
}

int Query::paramIndex(const QString &name) const
{
    for (int i = 0; i < m_params.size(); ++i)
        if (m_params[i].name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw Error(QStringLiteral("%1: parâmetro '%2' não encontrado").arg(objectName(), name));
}

namespace {

// Whether a value read from the database already has the representation of its field's type.
bool alreadyNormal(const QVariant &v, FieldType type)
{
    // Values already in their type's Qt representation skip normalized(), which saves a conversion
    // per cell.
    const int t = v.typeId();
    switch (type) {
    case FieldType::Integer:
        return t == QMetaType::LongLong || t == QMetaType::Int;
    case FieldType::Float:
        return t == QMetaType::Double;
    case FieldType::String:
    case FieldType::Memo:
        return t == QMetaType::QString;
    case FieldType::Date:
        return t == QMetaType::QDate;
    case FieldType::DateTime:
        return t == QMetaType::QDateTime;
    case FieldType::Blob:
        return t == QMetaType::QByteArray;
    case FieldType::Unknown:
        return true;
    }
    return false;
}

} // namespace

void Query::open()
{
    // Opening an open query does nothing; setSql or close is needed to run again.
    if (isActive())
        return;
    fire(beforeOpen);
    Connection &conn = connection();
    QSqlDatabase db = conn.database();
    const ParsedSql parsed = parseSql(sqlText());
    QSqlQuery query(db);
    // PostgreSQL's driver streams a forward-only result one row per network round (single-row
    // mode), which costs more than taking the whole result at once; SQLite steps either way
    query.setForwardOnly(engines::kindOf(db) != engines::Kind::PostgreSQL);
    // Numbers come back as doubles rather than as exact decimal text.
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    run(query, parsed);
    const QSqlRecord record = query.record();
    const int columns = record.count();
    const QList<engines::DeclaredType> declared = engines::declaredTypes(query);
    // what the statement declares is known before the rows come, so those values are brought
    // to their type as they are read; an expression's type is told by all of its rows after
    RowStore rows;
    // Built in a local store, so m_rows, the fields and the state change only after every row has
    // been read.
    rows.reset(columns);
    // size() is -1 when the driver does not know the count, and then nothing is reserved.
    if (query.size() > 0)
        rows.reserve(query.size()); // PostgreSQL tells the number of rows ahead
    std::vector<FieldDef> defs(columns);
    QVector<bool> known(columns, false);
    for (int c = 0; c < columns; ++c) {
        defs[c] = fieldDefFor(record.fieldName(c), record.field(c).metaType().id(),
                              int(declared.value(c)), rows, c);
        // Only inferred columns wait for all rows; here rows is still empty, so their first
        // definition is a placeholder.
        known[c] = !defs[c].inferred;
    }
    while (query.next()) {
        for (int c = 0; c < columns; ++c) {
            QVariant v = query.value(c);
            // Every null becomes an invalid QVariant, whatever type the driver attached.
            if (v.isNull())
                v = QVariant();
            else if (known[c] && !alreadyNormal(v, defs[c].type))
                v = normalized(v, defs[c], false);
            rows.appendCell(std::move(v));
        }
        rows.rowAppended();
    }
    // The result is released before the inferred columns are typed from the rows already in
    // memory.
    query.finish();
    for (int c = 0; c < columns; ++c) {
        if (known[c])
            continue;
        // Now that all rows are present, the type is inferred again and each non-null cell is
        // brought to it.
        defs[c] = fieldDefFor(record.fieldName(c), record.field(c).metaType().id(),
                              int(declared.value(c)), rows, c);
        for (int r = 0; r < rows.size(); ++r) {
            QVariant &v = rows.cell(r, c);
            if (v.isValid() && !alreadyNormal(v, defs[c].type))
                v = normalized(v, defs[c], false);
        }
    }

    m_fieldDefs = std::move(defs);
    m_fields.clear();
    for (int c = 0; c < columns; ++c)
        m_fields.push_back(std::make_unique<Field>(this, c));
    m_rows = std::move(rows);
    m_deleted.clear();
    m_modified = QVector<bool>(columns, false);
    // The cursor is on the first row, or at -1 when there are no rows; bof is set, and eof only
    // when the result is empty.
    m_cursor = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
    m_insertRow = -1;
    // Registered with the connection only after the rows and fields are in place.
    conn.registerDataSet(this);
    setState(DataSetState::Browse);
    {
        // views build after the after-open step, which sets display formats; also when it fails
        struct Notify
        {
            // The destructor emits opened() even if afterOpen throws; in that case afterScroll
            // does not run, because the exception leaves open().
            Query *query;
            ~Notify() { emit query->opened(); }
        } notify{this};
        fire(afterOpen);
    }
    fire(afterScroll);
}

void Query::close()
{
    // Closing a closed query does nothing and fires no events.
    if (!isActive())
        return;
    fire(beforeClose);
    // Rows, deletions, fields and definitions are dropped; the Field objects are destroyed with
    // m_fields.
    m_rows.reset(0);
    m_deleted.clear();
    m_fields.clear();
    m_fieldDefs.clear();
    m_cursor = -1;
    m_insertRow = -1;
    m_eof = m_bof = true;
    if (m_connection)
        m_connection->unregisterDataSet(this);
    setState(DataSetState::Inactive);
    // closed() is emitted before afterClose runs.
    emit closed();
    fire(afterClose);
}

int Query::exec()
{
    Connection &conn = connection();
    QSqlDatabase db = conn.database();
    // a connection known to be gone sends nothing
    if (engines::connectionLost(db))
        throw ConnectionLost(ConnectionLost::text(), sqlText(), QString(), objectName());
    // exec() runs a statement that keeps no rows; nothing of the open dataset changes.
    const ParsedSql parsed = parseSql(sqlText());
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // Outside a transaction the statement commits by itself, so a connection lost while it ran
    // leaves its outcome uncertain.
    run(query, parsed, !conn.inTransaction());
    // Qt's affected-row count, -1 when the driver cannot tell.
    const int affected = query.numRowsAffected();
    query.finish();
    return affected;
}

Field &Query::field(int index)
{
    // The query must be open, and the index must be within the field count.
    requireActive();
    if (index < 0 || index >= fieldCount())
        throw Error(QStringLiteral("%1: campo %2 não existe").arg(objectName()).arg(index));
    return *m_fields[index];
}

Field *Query::findField(const QString &name)
{
    // Names are compared without case; with duplicate names the first column wins.
    for (int c = 0; c < fieldCount(); ++c)
        if (m_fieldDefs[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return m_fields[c].get();
    return nullptr;
}

Field &Query::fieldByName(const QString &name)
{
    if (Field *f = findField(name))
        return *f;
    throw Error(QStringLiteral("%1: campo '%2' não encontrado").arg(objectName(), name));
}

QStringList Query::fieldNames() const
{
    QStringList names;
    for (const FieldDef &def : m_fieldDefs)
        names << def.name;
    return names;
}

QVariant Query::rawValue(int fieldIndex) const
{
    // While editing or inserting, the buffer answers for whichever field is asked, so pending
    // input shows through Field::value.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer.values.value(fieldIndex);
    if (!hasCurrentRow() || fieldIndex < 0 || fieldIndex >= int(m_fieldDefs.size()))
        return QVariant();
    return m_rows.cell(m_cursor, fieldIndex);
}

QVariant Query::valueAt(int row, int fieldIndex) const
{
    // Only the cursor row shows the buffer; other rows show their stored cells.
    if (row == m_cursor && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        return m_buffer.values.value(fieldIndex);
    if (row < 0 || row >= m_rows.size() || fieldIndex < 0 || fieldIndex >= int(m_fieldDefs.size()))
        return QVariant();
    return m_rows.cell(row, fieldIndex);
}

void Query::setReadValue(int row, int fieldIndex, const QVariant &value)
{
    // Puts a value read from elsewhere into a row without counting it as the user's change:
    // neither status nor modified flags change. Indexes out of range are ignored.
    if (row < 0 || row >= m_rows.size() || fieldIndex < 0 || fieldIndex >= int(m_fieldDefs.size()))
        return;
    const QVariant stored = normalized(value, m_fieldDefs[size_t(fieldIndex)], false);
    m_rows.cell(row, fieldIndex) = stored;
    if (row == m_cursor && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        m_buffer.values[fieldIndex] = stored;
    emit rowChanged(row);
}

QString Query::displayTextAt(int row, int fieldIndex) const
{
    if (fieldIndex < 0 || fieldIndex >= int(m_fieldDefs.size()))
        return QString();
    return format::displayText(valueAt(row, fieldIndex), m_fieldDefs[fieldIndex].displayFormat);
}

// Posts a pending edit first; if the post throws, the cursor does not move. The row is clamped:
// with 5 rows, 9 gives 4 and -3 gives 0.
void Query::setCursor(int row, bool notify)
{
    checkBrowseMode();
    if (notify)
        fire(beforeScroll);
    m_cursor = m_rows.empty() ? -1 : std::clamp(row, 0, m_rows.size() - 1);
    emit currentChanged(m_cursor);
    if (notify)
        fire(afterScroll);
}

// eof is set only when there are no rows.
void Query::first()
{
    requireActive();
    setCursor(0);
    m_bof = true;
    m_eof = m_rows.empty();
}

void Query::last()
{
    requireActive();
    // With no rows this asks for row -1, and setCursor then leaves the cursor at -1.
    setCursor(m_rows.size() - 1);
    m_eof = true;
    m_bof = m_rows.empty();
}

void Query::next()
{
    requireActive();
    checkBrowseMode();
    // At the last row the cursor stays and only eof is set, with no scroll events.
    if (m_cursor + 1 < m_rows.size()) {
        setCursor(m_cursor + 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void Query::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_cursor > 0) {
        setCursor(m_cursor - 1);
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

void Query::moveTo(int row)
{
    requireActive();
    if (row == m_cursor)
        return; // staying on the row is no move: a pending edit stays pending
    setCursor(row);
    // After a jump, bof and eof only tell whether there are rows at all.
    m_bof = m_rows.empty();
    m_eof = m_rows.empty();
}

void Query::checkBrowseMode()
{
    // Leaving Edit or Insert means posting; a failing post throws and blocks the move that called
    // it.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        post();
}

// A second edit() while editing or inserting does nothing. On an empty dataset edit() inserts
// instead.
void Query::edit()
{
    requireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_rows.empty()) {
        insert();
        return;
    }
    fire(beforeEdit);
    // The buffer starts as a copy of the current row, status and original included, so post() can
    // see how the row was stored.
    m_buffer = m_rows.row(m_cursor);
    m_modified.fill(false);
    setState(DataSetState::Edit);
    fire(afterEdit);
}

void Query::insert()
{
    requireActive();
    checkBrowseMode();
    fire(beforeInsert);
    // The new row goes at the cursor, before the current row, or at 0 when there are no rows.
    const int position = m_rows.empty() ? 0 : std::max(m_cursor, 0);
    Row row;
    row.values = QVector<QVariant>(fieldCount());
    // The original is all nulls, so the row has no old values and is written through the insert
    // statement.
    row.original = QVector<QVariant>(fieldCount());
    row.status = RowStatus::Inserted;
    m_rows.insert(position, row);
    m_buffer = row;
    m_modified.fill(false);
    // Remembered so cancel() removes exactly this placeholder row.
    m_insertRow = position;
    m_cursor = position;
    m_bof = m_eof = false;
    emit rowInserted(position);
    setState(DataSetState::Insert);
    emit currentChanged(m_cursor);
    fire(afterInsert);
}

void Query::append()
{
    requireActive();
    checkBrowseMode();
    // insert() posts too, but the pending edit must be posted here before the row count is read.
    if (!m_rows.empty())
        m_cursor = m_rows.size(); // insert() puts the new row at the cursor
    insert();
}

// Lets the beforePost handler run ahead, for instance to validate before something else happens;
// the next post() then skips it once. If the handler throws, the flag stays false and post() runs
// it again.
bool Query::checkBeforePost()
{
    requireActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return false;
    m_checkedBeforePost = false;
    fire(beforePost);
    m_checkedBeforePost = true;
    return true;
}

void Query::post()
{
    requireActive();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // Reads and clears the flag in one step, so an earlier check covers one post only.
    if (!std::exchange(m_checkedBeforePost, false))
        fire(beforePost);
    Row posted = m_buffer;
    if (m_state == DataSetState::Edit) {
        const Row stored = m_rows.row(m_cursor);
        // The original is taken from the first change: read A=1, edit to 2 (original 1), edit to
        // 3, and the original is still 1. A row still only in memory as Inserted stays Inserted,
        // so it goes out through the insert statement.
        posted.original = stored.status == RowStatus::Unmodified ? stored.values : stored.original;
        posted.status =
            stored.status == RowStatus::Inserted ? RowStatus::Inserted : RowStatus::Modified;
    } else {
        posted.status = RowStatus::Inserted;
    }
    // Change numbers grow with each post and cached deletion; applyUpdates writes changes in this
    // order.
    posted.changeSeq = ++m_changeSeq;
    if (!m_cachedUpdates) {
        // written at once through the update object, or only kept in memory without one
        if (m_update) {
            // The write runs inside the connection's atomic run, with beforeWrite fired inside it.
            // If anything throws, the state and buffer stay as they are and the user can correct
            // or cancel.
            try {
                connection().runAtomically([&] {
                    fire(beforeWrite);
                    applyOne(posted, false);
                });
                // Only after the insert succeeded do blank fields take the defaults the INSERT
                // stored.
                if (posted.status == RowStatus::Inserted)
                    takeInsertDefaults(posted);
            } catch (Conflict &conflict) {
                acceptStored(m_cursor, conflict); // the row as stored; the buffer as typed
                throw;
            }
        }
        // Without cached updates nothing remains pending: the row was either written or exists
        // only in memory.
        posted.status = RowStatus::Unmodified;
        posted.original = QVector<QVariant>();
    }
    m_rows.set(m_cursor, posted);
    m_insertRow = -1;
    m_modified.fill(false);
    setState(DataSetState::Browse);
    emit rowChanged(m_cursor);
    fire(afterPost);
}

void Query::cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    fire(beforeCancel);
    m_modified.fill(false);
    // Cancelling an insert removes its placeholder row; the cursor stays at that position, or
    // moves to the new last row.
    if (m_state == DataSetState::Insert) {
        const int row = m_insertRow;
        m_rows.erase(row);
        m_insertRow = -1;
        setState(DataSetState::Browse);
        emit rowRemoved(row);
        m_cursor = m_rows.empty() ? -1 : std::min(row, m_rows.size() - 1);
        m_eof = m_bof = m_rows.empty();
        emit currentChanged(m_cursor);
    } else {
        // Cancelling an edit just leaves Edit: rows were never touched, so the buffer's contents
        // are simply no longer read.
        setState(DataSetState::Browse);
        emit rowChanged(m_cursor);
    }
    fire(afterCancel);
}

void Query::deleteRecord()
{
    requireActive();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_rows.empty())
        throw Error(QStringLiteral("%1: não há registro para excluir").arg(objectName()));
    // the handler sees the row as it is; when it stops the deletion, a pending edit stays
    fire(beforeDelete);
    // The buffer is dropped only after beforeDelete allowed the deletion.
    if (m_state == DataSetState::Edit) {
        m_modified.fill(false);
        setState(DataSetState::Browse); // the pending change goes with the row
    }
    const int row = m_cursor;
    Row removed = m_rows.row(row);
    if (!m_cachedUpdates) {
        // A row that was never written has nothing to delete in the database. If a conflict comes
        // up, acceptStored puts the stored values into the row, which stays; the exception then
        // propagates.
        if (m_update && removed.status != RowStatus::Inserted) {
            try {
                connection().runAtomically([&] { applyOne(removed, true); });
            } catch (Conflict &conflict) {
                acceptStored(row, conflict); // the row stays, as now stored
                throw;
            }
        }
    } else if (removed.status != RowStatus::Inserted) {
        // In cached mode a deletion gets its own change number and remembers its position, so
        // cancelUpdates can put the row back there. A row inserted only in memory simply
        // disappears.
        removed.changeSeq = ++m_changeSeq;
        m_deleted.push_back({removed, row});
    }
    // The cursor stays at the same position, or moves to the new last row.
    m_rows.erase(row);
    emit rowRemoved(row);
    m_cursor = m_rows.empty() ? -1 : std::min(row, m_rows.size() - 1);
    m_eof = m_bof = m_rows.empty();
    emit currentChanged(m_cursor);
    fire(afterDelete);
    fire(afterScroll);
}

bool Query::updatesPending() const
{
    if (!m_deleted.empty())
        return true;
    // a row being inserted is not a change until it is posted
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.status(r) != RowStatus::Unmodified &&
            !(m_state == DataSetState::Insert && r == m_insertRow))
            return true;
    return false;
}

// Labels are kept under the upper-cased field name; displayLabel falls back to the field name
// itself.
void Query::setDisplayLabel(const QString &field, const QString &label)
{
    m_labels.insert(field.toUpper(), label);
}

QString Query::displayLabel(const QString &field) const
{
    return m_labels.value(field.toUpper(), field);
}

// A Conflict carries no native error code; besides the table, it lists the differing columns and
// whether the row was gone.
Conflict::Conflict(QString message, QString statement, QString where, QString table,
                   QList<Column> columns, bool deleted)
    : Error(std::move(message), std::move(statement), QString(), std::move(where)),
      m_table(std::move(table)), m_columns(std::move(columns)), m_deleted(deleted)
{}

QString Conflict::changedText()
{
    return QStringLiteral("Este registro foi alterado por outro usuário depois que você o leu; "
                          "nada foi gravado.");
}

QString Conflict::deletedText()
{
    return QStringLiteral("Este registro foi excluído por outro usuário (ou mudou de chave) "
                          "depois que você o leu; nada foi gravado.");
}

// Returns false when the write can be skipped and true when it should run; throws Conflict when
// the stored row differs from what was read. A statement whose shape is not recognised is written
// without any check.
bool Query::checkBeforeModify(const QString &text, const Row &row,
                              const std::function<QVariant(const QString &)> &valueOf,
                              bool deleting)
{
    const std::optional<UpdateShape> shape = updateShape(text);
    if (!shape)
        return true;
    // What was read: the saved original for a changed row, the values themselves for an unchanged
    // one.
    const QVector<QVariant> &read = row.status == RowStatus::Unmodified ? row.values : row.original;
    struct Compared
    {
        int field;
        QString column;
        bool defaulted;
    };
    std::vector<Compared> compared;
    bool unchanged = true;
    for (const WrittenColumn &c : shape->columns) {
        const Field *f = c.field.isEmpty() ? nullptr : findField(c.field);
        // A column set to an expression, or to a parameter with no matching field, cannot be
        // compared, so the write must run.
        if (!f) {
            unchanged = false; // a value of its own (or a missing field, told by the write)
            continue;
        }
        compared.push_back({f->index(), c.column, c.defaulted});
        if (!sameValue(row.values.value(f->index()), read.value(f->index()), f->dataType(), false,
                       false))
            unchanged = false;
    }
    // Nothing the UPDATE writes has changed, so an edit that touched only other columns sends
    // nothing.
    if (unchanged && !deleting)
        return false;
    if (compared.empty())
        return true;
    // Builds SELECT of the written columns FROM the same table with the same WHERE text, so the
    // same parameters select the same row.
    QStringList columns;
    for (const Compared &c : compared)
        columns << c.column;
    // the row stays locked until the write's transaction ends, so nobody slips in between
    const QString check =
        QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
        shape->table + QStringLiteral(" WHERE ") + shape->where +
        (m_kind == engines::Kind::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString());
    const ParsedSql parsed = parseSql(check);
    QSqlQuery query(connection().database());
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // Bound through the write's own valueOf, so OLD_ parameters in the WHERE take the values as
    // read.
    prepareAndBind(query, parsed, check, valueOf);
    if (!query.exec())
        statementFailed(query, check, objectName());
    int found = 0;
    QList<Conflict::Column> differing;
    // Only the first row is compared; the increment in the condition stops the loop at a second
    // row, so found ends as 0, 1 or 2.
    while (query.next() && ++found == 1) {
        for (size_t i = 0; i < compared.size(); ++i) {
            const FieldDef &def = m_fieldDefs[size_t(compared[i].field)];
            // Compared with tolerance for the column's rounding; a COALESCE-written column also
            // treats missing as 0.
            const QVariant stored = normalized(query.value(int(i)), def, false);
            const QVariant wasRead = read.value(compared[i].field);
            // Each differing column records field name, value read, value stored, value typed and
            // field type, for the conflict handler.
            if (!sameValue(stored, wasRead, def.type, compared[i].defaulted, true))
                differing.append(
                    {def.name, wasRead, stored, row.values.value(compared[i].field), def.type});
        }
    }
    query.finish();
    // No row matches: it was deleted, or its key changed.
    if (found == 0)
        throw Conflict(Conflict::deletedText(), check, objectName(), shape->table, {}, true);
    if (found == 1 && !differing.isEmpty())
        throw Conflict(Conflict::changedText(), check, objectName(), shape->table, differing,
                       false);
    return true; // two rows: the write itself fails
}

void Query::runUpdate(const QStringList &lines, const Row &row, Write write)
{
    const QString text = lines.join(u'\n');
    // Binds OLD_NAME to the value as read (original for a changed row) and NAME to the current
    // value, both through toBindable. A name without a field throws with the statement text.
    const auto valueOf = [&](const QString &name) {
        const bool old = name.startsWith(QStringLiteral("OLD_"), Qt::CaseInsensitive);
        const QString fieldName = old ? name.mid(4) : name;
        const Field *f = findField(fieldName);
        if (!f)
            throw Error(QStringLiteral("%1: campo '%2' não encontrado para a atualização")
                            .arg(objectName(), fieldName),
                        text);
        const QVector<QVariant> &oldValues =
            row.status == RowStatus::Unmodified ? row.values : row.original;
        const QVariant v = old ? oldValues.value(f->index()) : row.values.value(f->index());
        return toBindable(v, f->dataType());
    };
    // A modify whose written columns did not change is skipped, and nothing is sent.
    if (write == Write::Modify && !checkBeforeModify(text, row, valueOf))
        return;
    // a row another user changed since it was read is not deleted unseen
    if (write == Write::Delete && !m_update->modifySql.isEmpty())
        checkBeforeModify(m_update->modifySql.join(u'\n'), row, valueOf, true);
    // A deletion is checked with the modify statement's WHERE and the deleting flag, so even an
    // unchanged row is compared before it is removed; the check reports by throwing, and its
    // return value is ignored.
    const ParsedSql parsed = parseSql(text);
    QSqlQuery query(connection().database());
    query.setForwardOnly(true);
    prepareAndBind(query, parsed, text, valueOf);
    if (!query.exec())
        statementFailed(query, text, objectName());
    const int affected = query.numRowsAffected();
    query.finish();
    // Exactly one row must be affected; none or several raise an Error, which also fails any
    // atomic run around it.
    if (affected != 1)
        throw Error(QStringLiteral("Update failed"), text, QString(), objectName());
}

void Query::acceptStored(int r, Conflict &conflict)
{
    conflict.m_query = this;
    conflict.m_row = r;
    // The conflict records this query and row, even an invalid row, so takeStoredValues can find
    // it later.
    if (r < 0 || r >= m_rows.size())
        return;
    Row row = m_rows.row(r);
    conflict.m_changeSeq = row.changeSeq;
    // A cached change takes the stored values as its new originals, so the next write checks
    // against them.
    const bool cachedRow = row.status != RowStatus::Unmodified;
    // a row being edited in place keeps what is typed in the edit buffer
    const bool buffered = !cachedRow && m_state == DataSetState::Edit && r == m_cursor;
    for (const Conflict::Column &c : conflict.columns()) {
        const Field *f = findField(c.field);
        if (!f)
            continue;
        const int i = f->index();
        // the stored value is now the one read; where the user typed nothing it is also the
        // value, so no later save writes the old one back
        if (cachedRow) {
            // Read QTD 5, stored now 7: typed 6 keeps value 6 with original 7; untouched 5 becomes
            // 7.
            row.original[i] = c.stored;
            if (!c.changedByUser())
                row.values[i] = c.stored;
        } else {
            // An unchanged row's values are what was read, so they become the stored values; an
            // edit in place updates only the fields the user left alone.
            row.values[i] = c.stored;
            if (buffered && !c.changedByUser())
                m_buffer.values[i] = c.stored;
        }
    }
    // The row is set back even when no column matched a field, which refreshes nothing but still
    // emits rowChanged.
    m_rows.set(r, row);
    emit rowChanged(r);
}

// The user changed a column when the typed value differs from the value read, compared strictly:
// no zero for missing, no rounding.
bool Conflict::Column::changedByUser() const
{
    return !sameValue(read, typed, type, false, false);
}

void Query::takeStoredValues(const Conflict &conflict, bool untypedOnly)
{
    // Copies the stored values from a conflict into the row; with untypedOnly, columns the user
    // typed are kept.
    int r = conflict.row();
    if (m_cachedUpdates) {
        // rows may have moved since (a cancelled deletion puts its row back): the change itself
        r = -1;
        // In cached mode the row is found by its change number among changed rows; only those are
        // searched.
        for (int i = 0; i < m_rows.size() && r < 0; ++i)
            if (m_rows.status(i) != RowStatus::Unmodified &&
                m_rows.row(i).changeSeq == conflict.m_changeSeq)
                r = i;
    }
    if (r < 0 || r >= m_rows.size())
        return;
    // Editing the conflicting row goes through Field::setValue, so the stored values land in the
    // buffer marked as modified.
    const bool editing =
        (m_state == DataSetState::Edit || m_state == DataSetState::Insert) && r == m_cursor;
    Row row = m_rows.row(r);
    for (const Conflict::Column &c : conflict.columns()) {
        Field *f = findField(c.field);
        if (!f || (untypedOnly && c.changedByUser()))
            continue;
        if (editing)
            f->setValue(c.stored);
        else
            row.values[f->index()] = c.stored;
    }
    if (!editing) {
        m_rows.set(r, row);
        emit rowChanged(r);
    }
}

void Query::applyOne(const Row &row, bool deleted)
{
    if (!m_update)
        throw Error(QStringLiteral("%1: não há comandos de atualização").arg(objectName()));
    // Deletions use deleteSql, inserted rows insertSql, and any other change modifySql.
    const QStringList *lines = &m_update->modifySql;
    if (deleted)
        lines = &m_update->deleteSql;
    else if (row.status == RowStatus::Inserted)
        lines = &m_update->insertSql;
    if (lines->isEmpty())
        throw Error(
            QStringLiteral("%1: não há comando para gravar esta alteração").arg(objectName()));
    // The kind of write is told by which statement was picked.
    runUpdate(*lines, row,
              deleted                         ? Write::Delete
              : lines == &m_update->modifySql ? Write::Modify
                                              : Write::Insert);
}

// Fills a just-inserted row's blank fields with the literal defaults its INSERT wrote through
// COALESCE, so memory matches the table without reading it again. COALESCE(:QTD, 0) with QTD blank
// gives 0, normalised to the field's type.
void Query::takeInsertDefaults(Row &row)
{
    if (!m_update || m_update->insertSql.isEmpty())
        return;
    const QHash<QString, QVariant> defaults = insertDefaults(m_update->insertSql.join(u'\n'));
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        const Field *f = findField(it.key());
        if (f && blank(row.values.value(f->index())))
            row.values[f->index()] = normalized(it.value(), m_fieldDefs[size_t(f->index())], false);
    }
}

void Query::commitUncertain(qint64 lastChange)
{
    // Zero or less means nothing is in doubt: carried marks go away, and the changes stay pending.
    if (lastChange <= 0) {
        m_rows.settleCarried(false);
        m_uncertainChange = 0;
        return;
    }
    // Changes up to lastChange are marked as possibly stored; the mark is kept until the outcome
    // is known.
    m_rows.markCarried(lastChange);
    m_uncertainChange = lastChange;
}

void Query::settleUncertainCommit()
{
    // The connection decides whether the commit in doubt reached the database.
    switch (connection().uncertainCommitOutcome()) {
    case Connection::Outcome::Committed:
        // Stored: carried rows settle, and deletions up to the commit's change number are dropped
        // since they were done.
        m_rows.settleCarried(true);
        std::erase_if(m_deleted,
                      [this](const DeletedRow &d) { return d.row.changeSeq <= m_uncertainChange; });
        break;
    case Connection::Outcome::RolledBack:
        // Rolled back: the changes stay pending and are written again.
        m_rows.settleCarried(false);
        break;
    // Unknown: nothing is written and m_uncertainChange stays, so the next applyUpdates asks
    // again.
    case Connection::Outcome::Unknown:
        throw Error(QStringLiteral("Não se sabe se a gravação anterior, interrompida pela queda da "
                                   "conexão, chegou ao banco; nada foi gravado agora. Feche a "
                                   "janela sem gravar e confira os dados."),
                    QString(), QString(), objectName());
    }
    m_uncertainChange = 0;
}

void Query::applyUpdates()
{
    // A pending edit is posted first, and a commit in doubt is settled first, so no change is
    // written twice.
    requireActive();
    checkBrowseMode();
    if (m_uncertainChange > 0)
        settleUncertainCommit();
    struct Change
    {
        Row row;
        bool deleted;
    };
    // Deletions and changed rows are gathered, then sorted by change number, which replays them in
    // the user's order, for instance deleting a key before inserting it again. Change numbers are
    // unique, so the order is fixed.
    std::vector<Change> changes;
    for (const DeletedRow &d : m_deleted)
        changes.push_back({d.row, true});
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows.status(r) != RowStatus::Unmodified)
            changes.push_back({m_rows.row(r), false});
    if (changes.empty())
        return;
    std::sort(changes.begin(), changes.end(),
              [](const Change &a, const Change &b) { return a.row.changeSeq < b.row.changeSeq; });
    // Tracks the change being written, so a Conflict can be tied back to its row or deletion.
    qint64 applying = 0;
    try {
        connection().runAtomically([&] {
            for (const Change &c : changes) {
                applying = c.row.changeSeq;
                applyOne(c.row, c.deleted);
            }
            // Inside the atomic run the connection learns the last change number written by this
            // query.
            connection().noteApplied(this, changes.back().row.changeSeq);
        });
        // Rows stay marked as changed here; commitUpdates clears them. Inserted rows are found by
        // change number and take their defaults.
        for (const Change &c : changes) {
            if (c.deleted || c.row.status != RowStatus::Inserted)
                continue;
            for (int r = 0; r < m_rows.size(); ++r)
                if (m_rows.row(r).changeSeq == c.row.changeSeq) {
                    Row row = m_rows.row(r);
                    takeInsertDefaults(row);
                    m_rows.set(r, row);
                    emit rowChanged(r);
                }
        }
    } catch (Conflict &conflict) {
        // The conflicting change is searched for among changed rows; r stays -1 when it was a
        // deletion.
        int r = -1;
        for (int i = 0; i < m_rows.size() && r < 0; ++i)
            if (m_rows.status(i) != RowStatus::Unmodified && m_rows.row(i).changeSeq == applying)
                r = i;
        acceptStored(r, conflict);
        // a deletion over another user's change: what is stored becomes what was read, so the
        // user who still deletes it deletes the row as it is now
        for (DeletedRow &d : m_deleted)
            if (r < 0 && d.row.changeSeq == applying)
                for (const Conflict::Column &c : conflict.columns())
                    if (const Field *f = findField(c.field)) {
                        // The stored values become the deletion's read values, so deleting again
                        // checks against the row as it is now.
                        QVector<QVariant> &read =
                            d.row.status == RowStatus::Unmodified ? d.row.values : d.row.original;
                        read[f->index()] = c.stored;
                    }
        throw;
    }
}

void Query::commitUpdates()
{
    // After the transaction the changes are no longer pending: carried marks, statuses, originals
    // and deletions are all cleared.
    m_rows.settleCarried(false);
    m_rows.forgetChanges();
    m_deleted.clear();
    m_uncertainChange = 0;
}

void Query::cancelUpdates()
{
    // A pending edit or insert is dropped first.
    cancel();
    // Walking back to front keeps the indexes of rows not yet visited valid while inserted rows
    // are erased; modified rows get their originals back.
    for (int r = m_rows.size() - 1; r >= 0; --r) {
        if (m_rows.status(r) == RowStatus::Inserted) {
            m_rows.erase(r);
            continue;
        }
        if (m_rows.status(r) == RowStatus::Modified) {
            Row row = m_rows.row(r);
            row.values = row.original;
            row.status = RowStatus::Unmodified;
            m_rows.set(r, row);
        }
    }
    // Deletions are undone latest first. Rows A B C, delete B (at 1), then A (at 0): putting A
    // back at 0 and then B at 1 gives A B C. Positions past the end are clamped.
    for (auto it = m_deleted.rbegin(); it != m_deleted.rend(); ++it) {
        Row row = it->row;
        row.status = RowStatus::Unmodified;
        m_rows.insert(std::min(it->position, m_rows.size()), row);
    }
    m_deleted.clear();
    // The cursor is clamped into the rows that now exist.
    if (isActive()) {
        m_cursor = m_rows.empty() ? -1 : std::clamp(m_cursor, 0, m_rows.size() - 1);
        emit opened(); // views rebuild from scratch
        emit currentChanged(m_cursor);
    }
}

} // namespace korva::db
