#include "SchemaCatalog.h"

#include "platform/db/Error.h"
#include "platform/engines/Engine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace korva::test {

namespace {

const QString fixtures = QStringLiteral(KORVA_TEST_FIXTURES "/schema-v1");

void shell(const QString &command)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(300000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw db::Error(QStringLiteral("%1 failed: %2")
                            .arg(command, QString::fromUtf8(p.readAll()).left(2000)));
}

QString quoted(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QList<QStringList> rows(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw db::Error(q.lastError().databaseText(), sql);
    QList<QStringList> out;
    const int columns = q.record().count(); // a record is built anew at each call
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
        out << row;
    }
    return out;
}

void add(QStringList &catalog, const QString &kind, QSqlDatabase &db, const QString &sql)
{
    for (const QStringList &row : rows(db, sql))
        catalog << kind + u' ' + row.join(QStringLiteral(" | "));
}

QString collapsed(QString sql)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return sql.replace(blanks, QStringLiteral(" ")).trimmed();
}

// The named CHECK constraints of a SQLite table's text, wherever in it they stand (a column
// added later carries its check with it).
QStringList sqliteChecks(const QString &sql)
{
    QStringList out;
    static const QRegularExpression start(QStringLiteral("CONSTRAINT\\s+(\\w+)\\s+CHECK\\s*\\("),
                                          QRegularExpression::CaseInsensitiveOption);
    auto it = start.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        int depth = 1;
        qsizetype i = m.capturedEnd();
        for (; i < sql.size() && depth > 0; ++i)
            depth += sql[i] == u'(' ? 1 : sql[i] == u')' ? -1 : 0;
        out << m.captured(1) + QStringLiteral(" CHECK (") +
                   collapsed(sql.mid(m.capturedEnd(), i - 1 - m.capturedEnd())) + u')';
    }
    return out;
}

QStringList sqliteSchemas()
{
    return engines::schemaNames() + QStringList{QStringLiteral("main")};
}

QStringList sqliteCatalog(QSqlDatabase &db)
{
    QStringList catalog;
    for (const QString &schema : sqliteSchemas()) {
        const auto objects = rows(db, QStringLiteral("SELECT type, name, tbl_name, sql FROM "
                                                     "%1.sqlite_master WHERE name NOT LIKE "
                                                     "'sqlite_%' ORDER BY type, name")
                                          .arg(schema));
        for (const QStringList &o : objects) {
            const QString type = o[0], name = schema + u'.' + o[1];
            if (type == QStringLiteral("table")) {
                catalog << QStringLiteral("table ") + name;
                add(catalog, QStringLiteral("column ") + name, db,
                    QStringLiteral("SELECT cid, name, type, \"notnull\", dflt_value, pk FROM "
                                   "pragma_table_info('%1', '%2')")
                        .arg(o[1], schema));
                add(catalog, QStringLiteral("fk ") + name, db,
                    QStringLiteral("SELECT \"table\", \"from\", \"to\" FROM "
                                   "pragma_foreign_key_list('%1', '%2') ORDER BY id, seq")
                        .arg(o[1], schema));
                for (const QString &check : sqliteChecks(o[3]))
                    catalog << QStringLiteral("check %1 %2").arg(name, check);
                add(catalog, QStringLiteral("index-of ") + name, db,
                    QStringLiteral("SELECT name, \"unique\", origin, partial FROM "
                                   "pragma_index_list('%1', '%2')")
                        .arg(o[1], schema));
            } else {
                catalog << QStringLiteral("%1 %2 on %3: %4").arg(type, name, o[2], collapsed(o[3]));
            }
        }
    }
    add(catalog, QStringLiteral("sequence"), db,
        QStringLiteral("SELECT name, increment_by FROM main.kit_sequence"));
    catalog.sort();
    return catalog;
}

QStringList pgCatalog(QSqlDatabase &db)
{
    const QString schemas =
        QStringLiteral("ARRAY['%1', 'korva_kit']").arg(engines::schemaNames().join("', '"));
    // privileges in a fixed order: the order of the GRANTs that made them does not matter
    const QString acl =
        QStringLiteral("(SELECT string_agg(a::text, ',' ORDER BY a::text) FROM unnest(%1) a)");
    QStringList catalog;
    add(catalog, QStringLiteral("schema"), db,
        QStringLiteral("SELECT nspname, %1 FROM pg_namespace WHERE nspname = ANY(%2)")
            .arg(acl.arg(QStringLiteral("nspacl")), schemas));
    add(catalog, QStringLiteral("relation"), db,
        QStringLiteral("SELECT n.nspname || '.' || c.relname, c.relkind, c.relrowsecurity, "
                       "c.relforcerowsecurity, array_to_string(c.reloptions, ','), %1 "
                       "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE n.nspname = ANY(%2) AND c.relkind IN ('r', 'v', 'S', 'm')")
            .arg(acl.arg(QStringLiteral("c.relacl")), schemas));
    add(catalog, QStringLiteral("column"), db,
        QStringLiteral("SELECT n.nspname || '.' || c.relname, row_number() OVER (PARTITION BY "
                       "c.oid ORDER BY a.attnum), a.attname, format_type(a.atttypid, "
                       "a.atttypmod), a.attnotnull, pg_get_expr(d.adbin, d.adrelid), %1 "
                       "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                       "WHERE n.nspname = ANY(%2) AND c.relkind IN ('r', 'v') AND a.attnum > 0 "
                       "AND NOT a.attisdropped")
            .arg(acl.arg(QStringLiteral("a.attacl")), schemas));
    // a check's text as the server prints it depends on how it was read (a restored dump casts
    // the list of an IN, a CREATE TABLE each item): compared without casts and parentheses
    add(catalog, QStringLiteral("constraint"), db,
        QStringLiteral("SELECT c.conrelid::regclass::text, c.conname, "
                       "CASE WHEN c.contype = 'c' THEN regexp_replace(regexp_replace("
                       "pg_get_constraintdef(c.oid), '::[a-z ]+(\\[\\])?', '', 'g'), "
                       "'[() ]', '', 'g') ELSE pg_get_constraintdef(c.oid) END, "
                       "c.condeferrable, c.condeferred FROM pg_constraint c "
                       "JOIN pg_namespace n ON n.oid = c.connamespace "
                       "WHERE n.nspname = ANY(%1)")
            .arg(schemas));
    add(catalog, QStringLiteral("index"), db,
        QStringLiteral("SELECT schemaname, indexname, indexdef FROM pg_indexes "
                       "WHERE schemaname = ANY(%1)")
            .arg(schemas));
    add(catalog, QStringLiteral("sequence"), db,
        QStringLiteral("SELECT schemaname, sequencename, start_value, increment_by FROM "
                       "pg_sequences WHERE schemaname = ANY(%1)")
            .arg(schemas));
    add(catalog, QStringLiteral("view"), db,
        QStringLiteral("SELECT schemaname, viewname, definition FROM pg_views "
                       "WHERE schemaname = ANY(%1)")
            .arg(schemas));
    add(catalog, QStringLiteral("trigger"), db,
        QStringLiteral("SELECT t.tgrelid::regclass::text, t.tgname, pg_get_triggerdef(t.oid), "
                       "t.tgenabled FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE NOT t.tgisinternal AND n.nspname = ANY(%1)")
            .arg(schemas));
    add(catalog, QStringLiteral("function"), db,
        QStringLiteral("SELECT n.nspname, p.proname, pg_get_function_identity_arguments(p.oid), "
                       "p.prosecdef, array_to_string(p.proconfig, ','), %1, "
                       "pg_get_functiondef(p.oid) FROM pg_proc p "
                       "JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = ANY(%2) AND p.prokind = 'f'")
            .arg(acl.arg(QStringLiteral("p.proacl")), schemas));
    add(catalog, QStringLiteral("operator"), db,
        QStringLiteral("SELECT o.oprname, o.oprleft::regtype, o.oprright::regtype, "
                       "o.oprcode::text FROM pg_operator o JOIN pg_namespace n "
                       "ON n.oid = o.oprnamespace WHERE n.nspname = ANY(%1)")
            .arg(schemas));
    add(catalog, QStringLiteral("policy"), db,
        QStringLiteral("SELECT schemaname, tablename, policyname, permissive, "
                       "array_to_string(roles, ','), cmd, qual, with_check FROM pg_policies "
                       "WHERE schemaname = ANY(%1)")
            .arg(schemas));
    // the roles are the database's own, named with its prefix: compared by what they are
    QSqlQuery prefix(db);
    if (prefix.exec(QStringLiteral("SELECT prefixo_papeis FROM korva.instalacao")) &&
        prefix.next()) {
        // (a test database's prefix is its own name or its template's, in nothing else)
        for (QString &line : catalog)
            line.replace(prefix.value(0).toString() + u'_', QStringLiteral("{prefixo}_"));
    }
    catalog.sort();
    return catalog;
}

} // namespace

void loadVersionOne(TestDatabase &database)
{
    if (database.kind() == engines::Kind::PostgreSQL) {
        shell(QStringLiteral("gzip -dc %1 | psql -q -X -v ON_ERROR_STOP=1 -d %2 >/dev/null")
                  .arg(quoted(fixtures + QStringLiteral("/postgresql.sql.gz")),
                       quoted(database.spec())));
    } else {
        const QString folder = database.spec().mid(7);
        const QStringList dumps =
            QDir(fixtures + QStringLiteral("/sqlite")).entryList({QStringLiteral("*.sql.gz")});
        for (const QString &dump : dumps)
            shell(QStringLiteral("gzip -dc %1 | sqlite3 -bail %2")
                      .arg(quoted(fixtures + QStringLiteral("/sqlite/") + dump),
                           quoted(QDir(folder).filePath(dump.section(u'.', 0, 0) +
                                                        QStringLiteral(".db")))));
    }
    database.open();
}

QStringList schemaCatalog(QSqlDatabase &db)
{
    return engines::kindOf(db) == engines::Kind::PostgreSQL ? pgCatalog(db) : sqliteCatalog(db);
}

TableColumns tableColumns(QSqlDatabase &db)
{
    TableColumns out;
    if (engines::kindOf(db) == engines::Kind::PostgreSQL) {
        const auto list =
            rows(db, QStringLiteral(
                         "SELECT table_schema || '.' || table_name, column_name FROM "
                         "information_schema.columns c WHERE table_schema = ANY(ARRAY['%1', "
                         "'korva_kit']) AND EXISTS (SELECT 1 FROM information_schema.tables t "
                         "WHERE t.table_schema = c.table_schema AND t.table_name = "
                         "c.table_name AND t.table_type = 'BASE TABLE') ORDER BY 1, "
                         "ordinal_position")
                         .arg(engines::schemaNames().join("', '")));
        for (const QStringList &row : list)
            out[row[0]] << row[1];
        // the sequences' positions, as a table of one row each
        for (const QStringList &row :
             rows(db, QStringLiteral("SELECT schemaname || '.' || sequencename FROM pg_sequences "
                                     "WHERE schemaname = ANY(ARRAY['%1'])")
                          .arg(engines::schemaNames().join("', '"))))
            out[row[0]] = {QStringLiteral("last_value")};
        return out;
    }
    for (const QString &schema : sqliteSchemas())
        for (const QStringList &table :
             rows(db, QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND "
                                     "name NOT LIKE 'sqlite_%'")
                          .arg(schema)))
            for (const QStringList &column :
                 rows(db, QStringLiteral("SELECT name FROM pragma_table_info('%1', '%2')")
                              .arg(table[0], schema)))
                out[schema + u'.' + table[0]] << column[0];
    return out;
}

QMap<QString, QString> tableContents(QSqlDatabase &db, const TableColumns &columns)
{
    QMap<QString, QString> out;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        const QString list = it.value().join(QStringLiteral(", "));
        QSqlQuery q(db);
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(list, it.key(), list);
        if (!q.exec(sql)) {
            out[it.key()] = QStringLiteral("missing: ") + q.lastError().databaseText();
            continue;
        }
        QCryptographicHash hash(QCryptographicHash::Sha1);
        int count = 0;
        const int fields = q.record().count(); // a record is built anew at each call
        while (q.next()) {
            ++count;
            for (int c = 0; c < fields; ++c)
                hash.addData(
                    (q.isNull(c) ? QStringLiteral("\x01") : q.value(c).toString()).toUtf8() +
                    '\x02');
        }
        out[it.key()] =
            QStringLiteral("%1 rows %2").arg(count).arg(QString::fromLatin1(hash.result().toHex()));
    }
    return out;
}

} // namespace korva::test
