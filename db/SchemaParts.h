#pragma once

// The pieces of the schema's definition (schema.def) that the upgrade steps build with, so that
// a table, column or index an upgrade adds is made exactly as a new database makes it. Internal
// to the ERP database library.
#include "platform/engines/Engine.h"

#include <QSqlDatabase>
#include <QStringList>

namespace korva::erpdb {

// CREATE TABLE of one table of schema.def ("schema.name"), its indexes and, on PostgreSQL, its
// foreign keys.
QStringList tableStatements(engines::Kind kind, const QString &table);
// ALTER TABLE ... ADD COLUMN of one column as schema.def declares it (with SQLite's length check).
QString addColumnStatement(engines::Kind kind, const QString &table, const QString &column);
// CREATE INDEX of one index of schema.def.
QString indexStatement(engines::Kind kind, const QString &index);
// Creates one sequence of schema.def.
void createDefinedSequence(QSqlDatabase &db, const QString &sequence);

// Writes the history row of a version reached (from 0 for a database made new).
void recordSchemaVersion(QSqlDatabase &db, int from, int to, const QString &description,
                         qint64 milliseconds);

// The triggers that keep an order line's company its order's (OrderCompany.cpp).
QStringList orderCompanyTriggers(engines::Kind kind);
QStringList dropOrderCompanyTriggers(engines::Kind kind);

// The triggers that hold an order's rows to their rules for every client: planned deliveries
// within their line, a grade line as large as its rows, the order's total and IPI with its lines,
// payments within 100 % (OrderRules.cpp).
QStringList orderRuleTriggers(engines::Kind kind);
QStringList dropOrderRuleTriggers(engines::Kind kind);

// The triggers that refuse writes what the database keeps by itself could not follow (a new key
// for an order, a line or an index; TRUNCATE; SQLite's REPLACE onto a key; with foreign keys off,
// removing what rows still name) (WriteGuards.cpp).
QStringList writeGuardTriggers(engines::Kind kind);
QStringList dropWriteGuardTriggers(engines::Kind kind);

// SQLite: the statements that make the supplier totals of an index's orders right again after a
// value of the index changed (?1 the index, ?2 the value's day, null for all of its orders).
QStringList indexTotalsRefresh(engines::Kind kind);
// The totals moved by a value of an index added, changed or removed on its day: ?1 the index,
// ?2 the day, ?3 the old value and ?4 the new one (null: the index's value before the day).
QString indexValueShift(engines::Kind kind);

// PostgreSQL: every login korva-admin made given the roles its kind and rights say, in the
// caller's transaction (syncUserPrivileges in one of its own); the number of such users.
int syncUserRoles(QSqlDatabase &db);

// PostgreSQL: a function that runs as the owner (OwnerCode.cpp): the search path of the
// server's own names with the caller's temporary schema last; `declare` is its DECLARE section.
const QString &ownerSearchPath();
QString ownerFunction(const QString &signature, const QString &returns, const QString &body,
                      const QString &declare = QString());
// A trigger function of the owner's ("schema.name") that refuses to serve any table but `tables`
// ("schema.table"), whoever attaches it elsewhere.
QString ownerTrigger(const QString &name, const QStringList &tables, const QString &body,
                     const QString &declare = QString());

// A script of the library's resources (":/korva/erpdb/...").
QString resourceText(const QString &path);

} // namespace korva::erpdb
