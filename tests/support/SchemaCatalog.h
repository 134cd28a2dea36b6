#pragma once

// Databases of earlier schema versions and what a schema is made of, for the upgrade tests.
#include "TestDatabase.h"

#include <QMap>
#include <QStringList>

namespace korva::test {

// Loads the first installed schema (version 1) with its demo data at scale 1, from the dumps
// kept in tests/fixtures/schema-v1, into an empty, unopened test database (TestDatabase(engine,
// true)), then opens it.
void loadVersionOne(TestDatabase &database);

// Every object of the ERP's schemas and of the function kit, one sorted line each, as the
// database's own catalogs describe it: tables with their columns (place, type, null, default),
// keys, checks, indexes, sequences, views, triggers, functions, operators, and on PostgreSQL the
// privileges, row-level security and policies. Two databases of the same schema list the same
// lines, whatever way each was built.
QStringList schemaCatalog(QSqlDatabase &db);

// A digest of every table's rows (over the columns it has now) and of every sequence's position,
// by name: what an upgrade must keep. `columns` limits each table to the columns given (the
// columns of an older schema, so that an added column does not count as a change).
using TableColumns = QMap<QString, QStringList>;
TableColumns tableColumns(QSqlDatabase &db);
QMap<QString, QString> tableContents(QSqlDatabase &db, const TableColumns &columns);

} // namespace korva::test
