/*
 * Parses the schema.def resource once into tables, indexes and sequences, and turns that
 * definition into DDL for PostgreSQL or SQLite. The same definition drives whole-database creation
 * and the single-table, column, index and sequence statements that upgrades use. createSchema runs
 * the tables, indexes and foreign keys, then the sequences, triggers, scripts and security, and
 * finally records the version, inside the caller's transaction or one of its own. On PostgreSQL,
 * role names are built from a prefix that is stored in korva.instalacao the first time security is
 * installed.
 */
#include "ErpDatabase.h"
#include "SchemaParts.h"

#include "platform/db/Error.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace korva::erpdb {

namespace {

struct Column
{
    QString name;
    QString type; // int, num, text, date, blob, clob
    // For num, this holds the digits; for text, the maximum length. It stays 0 for every other
    // type.
    int precision = 0;
    int scale = 0;
    bool notNull = false;
    QString defaultValue;
};

// Each field keeps the raw text of one "fk (...) -> schema.table (...)" line, and these pieces are
// pasted into SQL exactly as written.
struct ForeignKey
{
    QString columns;
    QString table; // schema.name
    QString refColumns;
};

struct Table
{
    QString schema;
    QString name;
    QList<Column> columns;
    // Raw column list from a "pk (...)" line. When it is empty, createTable emits no PRIMARY KEY
    // constraint.
    QString primaryKey;
    QList<ForeignKey> foreignKeys;
    QList<QPair<QString, QString>> checks; // name, expression
};

// table is "schema.name", columns is the raw text between the parentheses, and an empty where
// gives an ordinary index.
struct Index
{
    QString name;
    QString table;
    QString columns;
    bool unique = false;
    QString where; // a partial index: the rows it holds
};

struct Sequence
{
    QString name;
    // Stays 1 when the sequence line gives no number.
    qint64 start = 1;
};

struct Definition
{
    QList<Table> tables;
    QList<Index> indexes;
    QList<Sequence> sequences;
};

// Line parser: a table line opens the current table, and later pk, fk, check and column lines
// attach to it. An index or sequence line closes the current table. Any other non-blank line that
// is not a comment throws.
Definition parseDefinition()
{
    Definition def;
    const QStringList lines = resourceText(QStringLiteral(":/korva/erpdb/schema.def")).split(u'\n');
    // Static, so the patterns are compiled once however often the definition is parsed.
    static const QRegularExpression tableRe(QStringLiteral("^table (\\w+)\\.(\\w+)$"));
    // Captures are 1 name, 2 whole type, 3 and 4 num's precision and scale, 5 text's length, 6 "
    // not null", 8 default. For example, "valor num(15,2) not null default 0" gives 2 "num(15,2)",
    // 3 "15", 4 "2", a non-empty 6, and 8 "0".
    static const QRegularExpression columnRe(
        QStringLiteral("^(\\w+) (int|num\\((\\d+),(\\d+)\\)|text\\((\\d+)\\)|date|blob|clob)"
                       "( not null)?( default (.+))?$"));
    static const QRegularExpression pkRe(QStringLiteral("^pk \\((.+)\\)$"));
    static const QRegularExpression fkRe(
        QStringLiteral("^fk \\((.+)\\) -> (\\w+\\.\\w+) \\((.+)\\)$"));
    static const QRegularExpression checkRe(QStringLiteral("^check (\\w+) \\((.+)\\)$"));
    // Columns may not contain parentheses, so an index on an expression matches no pattern and the
    // parse throws.
    static const QRegularExpression indexRe(
        QStringLiteral("^(index|unique) (\\w+) on (\\w+\\.\\w+) \\(([^()]+)\\)( where (.+))?$"));
    static const QRegularExpression sequenceRe(
        QStringLiteral("^sequence (\\w+\\.\\w+)( (\\d+))?$"));
    // Points at def.tables.last(). It is re-pointed right after every append, because appending
    // can move the list's elements.
    Table *current = nullptr;
    int number = 0;
    for (const QString &raw : lines) {
        ++number;
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        QRegularExpressionMatch m;
        if ((m = tableRe.match(line)).hasMatch()) {
            def.tables.append(Table{m.captured(1), m.captured(2), {}, {}, {}, {}});
            current = &def.tables.last();
        } else if ((m = indexRe.match(line)).hasMatch()) {
            def.indexes.append({m.captured(2), m.captured(3), m.captured(4),
                                m.captured(1) == QStringLiteral("unique"), m.captured(6)});
            // Cleared so that a pk, fk, check or column line after an index or sequence, with no
            // new table line, fails to match and throws.
            current = nullptr;
        } else if ((m = sequenceRe.match(line)).hasMatch()) {
            def.sequences.append(
                {m.captured(1), m.captured(3).isEmpty() ? 1 : m.captured(3).toLongLong()});
            current = nullptr;
        } else if (current && (m = pkRe.match(line)).hasMatch()) {
            current->primaryKey = m.captured(1);
        } else if (current && (m = fkRe.match(line)).hasMatch()) {
            current->foreignKeys.append({m.captured(1), m.captured(2), m.captured(3)});
        } else if (current && (m = checkRe.match(line)).hasMatch()) {
            current->checks.append({m.captured(1), m.captured(2)});
        } else if (current && (m = columnRe.match(line)).hasMatch()) {
            Column c;
            c.name = m.captured(1);
            const QString type = m.captured(2);
            // Keeps the part before "(", so "num(15,2)" becomes "num" and "text(60)" becomes
            // "text".
            c.type = type.section(u'(', 0, 0);
            if (c.type == QStringLiteral("num")) {
                c.precision = m.captured(3).toInt();
                c.scale = m.captured(4).toInt();
            } else if (c.type == QStringLiteral("text")) {
                c.precision = m.captured(5).toInt();
            }
            c.notNull = !m.captured(6).isEmpty();
            // The default text is kept verbatim and later pasted into DDL as SQL.
            c.defaultValue = m.captured(8);
            current->columns.append(c);
        } else {
            // The message carries the 1-based line number and the trimmed line. Blank and comment
            // lines still count towards the number.
            throw db::Error(QStringLiteral("schema.def, linha %1: %2").arg(number).arg(line));
        }
    }
    return def;
}

// num(15,2) becomes NUMERIC(15,2) on PostgreSQL but a bare NUMERIC on SQLite. text(60) becomes
// VARCHAR(60) on both. clob and any unlisted type fall through to TEXT.
QString columnType(const Column &c, engines::Kind kind)
{
    const bool pg = kind == engines::Kind::PostgreSQL;
    if (c.type == QStringLiteral("int"))
        return QStringLiteral("INTEGER");
    if (c.type == QStringLiteral("num"))
        return pg ? QStringLiteral("NUMERIC(%1,%2)").arg(c.precision).arg(c.scale)
                  : QStringLiteral("NUMERIC");
    if (c.type == QStringLiteral("text"))
        return QStringLiteral("VARCHAR(%1)").arg(c.precision);
    if (c.type == QStringLiteral("date"))
        return pg ? QStringLiteral("TIMESTAMP(0)") : QStringLiteral("DATE");
    if (c.type == QStringLiteral("blob"))
        return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    return QStringLiteral("TEXT");
}

QString columnDefinition(const Column &c, engines::Kind kind)
{
    // Order is type, DEFAULT, NOT NULL, for example "valor NUMERIC(15,2) DEFAULT 0 NOT NULL".
    QString part = c.name + u' ' + columnType(c, kind);
    if (!c.defaultValue.isEmpty())
        part += QStringLiteral(" DEFAULT ") + c.defaultValue;
    if (c.notNull)
        part += QStringLiteral(" NOT NULL");
    return part;
}

// SQLite keeps text of any length: the declared lengths are checks of their own, named so that
// the error wording can tell the length ("tam_<n>_<column>")
QString lengthCheck(const Column &c)
{
    // "nome text(60)" gives "CONSTRAINT tam_60_nome CHECK (length(nome) <= 60)".
    return QStringLiteral("CONSTRAINT tam_%1_%2 CHECK (length(%2) <= %1)")
        .arg(c.precision)
        .arg(c.name);
}

// The parts are columns, then primary key, then named checks. On SQLite, length checks and
// same-schema foreign keys are added inline. PostgreSQL foreign keys are left out here and come
// from foreignKeys() as separate ALTER TABLE statements.
QString createTable(const Table &t, engines::Kind kind)
{
    const bool pg = kind == engines::Kind::PostgreSQL;
    QStringList parts;
    for (const Column &c : t.columns)
        parts << columnDefinition(c, kind);
    if (!t.primaryKey.isEmpty())
        parts << QStringLiteral("CONSTRAINT pk_%1 PRIMARY KEY (%2)").arg(t.name, t.primaryKey);
    for (const auto &[name, expression] : t.checks)
        parts << QStringLiteral("CONSTRAINT %1 CHECK (%2)").arg(name, expression);
    if (!pg) {
        for (const Column &c : t.columns)
            if (c.type == QStringLiteral("text"))
                parts << lengthCheck(c);
        // SQLite: only keys within the schema's own file, named without the schema
        for (const ForeignKey &fk : t.foreignKeys) {
            // "korva.empresa" gives "korva". A key onto a table of another schema is dropped on
            // SQLite.
            if (fk.table.section(u'.', 0, 0) != t.schema)
                continue;
            // The referenced table is written without its schema, so "korva.empresa" becomes
            // "empresa".
            parts << QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                         .arg(fk.columns, fk.table.section(u'.', 1), fk.refColumns);
        }
    }
    return QStringLiteral("CREATE TABLE %1.%2 (\n  %3\n)")
        .arg(t.schema, t.name, parts.join(QStringLiteral(",\n  ")));
}

// PostgreSQL gets an unqualified index name on a qualified table, and SQLite gets a qualified
// index name on a bare table. For example, "unique ix_num on korva.pedido (numero)" becomes
// "CREATE UNIQUE INDEX ix_num ON korva.pedido (numero)" on PostgreSQL and "CREATE UNIQUE INDEX
// korva.ix_num ON pedido (numero)" on SQLite.
QString createIndex(const Index &i, engines::Kind kind)
{
    const QString where = i.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + i.where;
    if (kind == engines::Kind::PostgreSQL)
        return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)%5")
            .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), i.name, i.table, i.columns,
                 where);
    return QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)%6")
        .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), i.table.section(u'.', 0, 0), i.name,
             i.table.section(u'.', 1), i.columns, where);
}

// PostgreSQL's foreign keys of a table, named by their place in the table's definition
QStringList foreignKeys(const Table &t)
{
    // The number counts from 1 in declaration order, so the second fk line of pedido becomes
    // fk_pedido_2. Reordering fk lines in schema.def changes these names.
    QStringList out;
    int n = 0;
    for (const ForeignKey &fk : t.foreignKeys)
        out << QStringLiteral("ALTER TABLE %1.%2 ADD CONSTRAINT fk_%2_%3 FOREIGN KEY (%4) "
                              "REFERENCES %5 (%6) DEFERRABLE INITIALLY IMMEDIATE")
                   .arg(t.schema, t.name)
                   .arg(++n)
                   .arg(fk.columns, fk.table, fk.refColumns);
    return out;
}

// Order is every table, then every index, then PostgreSQL's foreign keys last, so each referenced
// table already exists when its key is added.
QStringList ddl(const Definition &def, engines::Kind kind)
{
    QStringList out;
    for (const Table &t : def.tables)
        out << createTable(t, kind);
    for (const Index &i : def.indexes)
        out << createIndex(i, kind);
    if (kind == engines::Kind::PostgreSQL)
        for (const Table &t : def.tables)
            out << foreignKeys(t);
    return out;
}

const Definition &definition()
{
    // Parsed on the first call and reused afterwards. If parsing throws, the static is left
    // uninitialised and the next call parses again.
    static const Definition def = parseDefinition();
    return def;
}

// Linear, case-insensitive match on "schema.name". An unknown table throws.
const Table &table(const QString &qualifiedName)
{
    for (const Table &t : definition().tables)
        if ((t.schema + u'.' + t.name).compare(qualifiedName, Qt::CaseInsensitive) == 0)
            return t;
    throw db::Error(QStringLiteral("schema.def não define a tabela ") + qualifiedName);
}

} // namespace

// Reads the whole file, usually a Qt resource, as UTF-8. It throws when the file cannot be opened.
QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw db::Error(QStringLiteral("Roteiro ausente: ") + path);
    return QString::fromUtf8(file.readAll());
}

// Includes only this table's own indexes and, on PostgreSQL, its own foreign keys. Keys that other
// tables declare onto it are not included.
QStringList tableStatements(engines::Kind kind, const QString &qualifiedName)
{
    const Table &t = table(qualifiedName);
    QStringList out{createTable(t, kind)};
    for (const Index &i : definition().indexes)
        if (i.table.compare(qualifiedName, Qt::CaseInsensitive) == 0)
            out << createIndex(i, kind);
    if (kind == engines::Kind::PostgreSQL)
        out << foreignKeys(t);
    return out;
}

// The column is looked up case-insensitively, but the ALTER TABLE names the table as the caller
// spelled it.
QString addColumnStatement(engines::Kind kind, const QString &qualifiedName, const QString &column)
{
    const Table &t = table(qualifiedName);
    for (const Column &c : t.columns) {
        if (c.name.compare(column, Qt::CaseInsensitive) != 0)
            continue;
        QString definition = columnDefinition(c, kind);
        if (kind == engines::Kind::SQLite && c.type == QStringLiteral("text"))
            definition += u' ' + lengthCheck(c);
        return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(qualifiedName, definition);
    }
    throw db::Error(
        QStringLiteral("schema.def não define a coluna %1 de %2").arg(column, qualifiedName));
}

QString indexStatement(engines::Kind kind, const QString &index)
{
    for (const Index &i : definition().indexes)
        if (i.name.compare(index, Qt::CaseInsensitive) == 0)
            return createIndex(i, kind);
    throw db::Error(QStringLiteral("schema.def não define o índice ") + index);
}

void createDefinedSequence(QSqlDatabase &db, const QString &sequence)
{
    // The sequence is created under the name schema.def spells, not the caller's spelling.
    for (const Sequence &s : definition().sequences)
        if (s.name.compare(sequence, Qt::CaseInsensitive) == 0)
            return engines::createSequence(db, s.name, s.start);
    throw db::Error(QStringLiteral("schema.def não define a sequência ") + sequence);
}

QStringList schemaStatements(engines::Kind kind)
{
    return ddl(definition(), kind);
}

// Each suffix is both a "{suffix}" placeholder in security.sql and the tail of the role name
// "prefix_suffix".
const QStringList &roleSuffixes()
{
    static const QStringList suffixes{QStringLiteral("user"),
                                      QStringLiteral("readonly"),
                                      QStringLiteral("remind"),
                                      QStringLiteral("order_insert"),
                                      QStringLiteral("order_update"),
                                      QStringLiteral("order_delete"),
                                      QStringLiteral("forma_pagamento_insert"),
                                      QStringLiteral("forma_pagamento_update"),
                                      QStringLiteral("forma_pagamento_delete")};
    return suffixes;
}

namespace {

QString storedRolePrefix(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT prefixo_papeis FROM korva.instalacao WHERE id = 1")))
        throw db::Error(q.lastError().databaseText(), q.lastQuery());
    // An empty string means no row with id 1 exists, or its prefix is null.
    return q.next() ? q.value(0).toString() : QString();
}

// The prefix of this database's roles, chosen the first time (by the owner, making them): the
// database's name when it makes a plain name short enough for the longest role, else a plain
// name of its own.
QString ensureRolePrefix(QSqlDatabase &db)
{
    const QString stored = storedRolePrefix(db);
    if (!stored.isEmpty())
        return stored;
    // At most 40 characters: 40 plus "_" plus the longest suffix, "forma_pagamento_insert" at 22
    // characters, gives PostgreSQL's 63-character identifier limit. The fallback "korva_" plus 10
    // hex characters is 16 characters long.
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]{0,39}$"));
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT current_database(), "
                               "substr(md5(current_database()), 1, 10) FROM dual")) ||
        !q.next())
        throw db::Error(q.lastError().databaseText(), q.lastQuery());
    const QString name = q.value(0).toString();
    const QString prefix =
        plain.match(name).hasMatch() ? name : QStringLiteral("korva_") + q.value(1).toString();
    // Releases the SELECT's result before the INSERT runs on the same connection.
    q.finish();
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO korva.instalacao (id, prefixo_papeis) VALUES (1, ?)"));
    insert.addBindValue(prefix);
    if (!insert.exec())
        throw db::Error(insert.lastError().databaseText(), insert.lastQuery());
    return prefix;
}

// the roles every database of a server shared before each had its own: nothing of this
// database's is theirs any more
QStringList legacyRoleNames()
{
    return {QStringLiteral("korva_user"),         QStringLiteral("korva_readonly"),
            QStringLiteral("korva_remind"),       QStringLiteral("korva_order_insert"),
            QStringLiteral("korva_order_update"), QStringLiteral("korva_order_delete")};
}

} // namespace

// Never chooses a prefix; only ensureRolePrefix, through installSecurity, does. On SQLite the
// prefix is empty.
QString rolePrefix(QSqlDatabase &db)
{
    if (engines::kindOf(db) != engines::Kind::PostgreSQL)
        return QString();
    const QString prefix = storedRolePrefix(db);
    if (prefix.isEmpty())
        throw db::Error(QStringLiteral("O banco ainda não tem papéis: o administrador deve rodar "
                                       "korva-admin setup."));
    return prefix;
}

// With prefix "erp", "readonly" becomes "erp_readonly". On SQLite the bare suffix is returned.
QString roleName(QSqlDatabase &db, const QString &suffix)
{
    if (engines::kindOf(db) != engines::Kind::PostgreSQL)
        return suffix;
    return rolePrefix(db) + u'_' + suffix;
}

void installSecurity(QSqlDatabase &db)
{
    if (engines::kindOf(db) != engines::Kind::PostgreSQL)
        return; // a SQLite file has no users: whoever may open it may do everything
    QString script = resourceText(QStringLiteral(":/korva/erpdb/postgresql/security.sql"));
    // the prefix is a plain lower-case name (checked where it was chosen): written as it is
    const QString prefix = ensureRolePrefix(db);
    QStringList all;
    for (const QString &suffix : roleSuffixes()) {
        // Replaces "{order_insert}" with "erp_order_insert". The braces keep "{user}" from
        // touching longer placeholders.
        script.replace(u'{' + suffix + u'}', prefix + u'_' + suffix);
        all << u'\'' + prefix + u'_' + suffix + u'\'';
    }
    QStringList legacy;
    for (const QString &name : legacyRoleNames())
        legacy << u'\'' + name + u'\'';
    // "{papeis}" becomes "'erp_user', 'erp_readonly', ..." in roleSuffixes order, and "{legados}"
    // becomes the quoted old shared names.
    script.replace(QStringLiteral("{papeis}"), all.join(QStringLiteral(", ")));
    script.replace(QStringLiteral("{legados}"), legacy.join(QStringLiteral(", ")));
    engines::execScript(db, script);
}

// PostgreSQL gets the kit and its routines. SQLite gets its views, and its existing triggers are
// dropped first so the same lists can be recreated on a database that already has them. Both kinds
// then create the same trigger lists, and security is installed last, which does nothing on
// SQLite.
void installCode(QSqlDatabase &db)
{
    const engines::Kind kind = engines::kindOf(db);
    if (kind == engines::Kind::PostgreSQL) {
        // the kit's functions as this program makes them (who the session is, the server's
        // clock: what the policies and the owner's triggers read)
        engines::installKit(db);
        engines::execScript(db,
                            resourceText(QStringLiteral(":/korva/erpdb/postgresql/routines.sql")));
    } else {
        engines::execScript(db, resourceText(QStringLiteral(":/korva/erpdb/sqlite/views.sql")));
        for (const QString &statement :
             dropDeliveryScoreTriggers(kind) + dropOrderCompanyTriggers(kind) +
                 dropPendingTotalsTriggers(kind) + dropWriteGuardTriggers(kind) +
                 dropOrderRuleTriggers(kind))
            engines::exec(db, statement);
    }
    for (const QString &statement : deliveryScoreTriggers(kind) + orderCompanyTriggers(kind) +
                                        pendingTotalsTriggers(kind) + writeGuardTriggers(kind) +
                                        orderRuleTriggers(kind))
        engines::exec(db, statement);
    installSecurity(db);
}

// Order is tables, indexes and keys, then sequences, code, settings and version row. The version
// row records a start at 0 with 0 ms.
void createSchema(QSqlDatabase &db)
{
    ensureRoutinesRegistered();
    const engines::Kind kind = engines::kindOf(db);
    engines::installKit(db);
    // a caller's transaction (a database replaced in one transaction) is joined, never ended here
    const bool own = !engines::inTransaction(db);
    if (own)
        engines::exec(db, QStringLiteral("BEGIN"));
    try {
        for (const QString &statement : schemaStatements(kind))
            engines::exec(db, statement);
        for (const auto &sequence : definition().sequences)
            engines::createSequence(db, sequence.name, sequence.start);
        installCode(db);
        engines::execScript(db, resourceText(QStringLiteral(":/korva/erpdb/settings.sql")));
        recordSchemaVersion(db, 0, schemaVersion(), QStringLiteral("banco criado"), 0);
        if (own)
            engines::exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        if (own)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace korva::erpdb
