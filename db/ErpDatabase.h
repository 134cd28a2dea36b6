#pragma once

#include <functional>

// The ERP's database: its schema on both engines, its server routines, and demo data.
#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

#include "platform/engines/Engine.h"

#define KORVA_ERPDB_EXPORT __attribute__((visibility("default")))

namespace korva::erpdb {

// The SQLite routines register themselves when this library loads; calling this makes sure a
// program links it.
KORVA_ERPDB_EXPORT void ensureRoutinesRegistered();

// The DDL of every table, index, sequence and foreign key for one engine.
KORVA_ERPDB_EXPORT QStringList schemaStatements(engines::Kind kind);

// Creates the whole ERP database in an empty database: kit, tables, views, routines and the
// settings rows every installation has. Throws db::Error on failure.
KORVA_ERPDB_EXPORT void createSchema(QSqlDatabase &db);

// The triggers that keep what became of each order's lines (the delivery score's summary), and
// the statements that drop them (a bulk load drops them and rebuilds the summary at its end).
KORVA_ERPDB_EXPORT QStringList deliveryScoreTriggers(engines::Kind kind);
KORVA_ERPDB_EXPORT QStringList dropDeliveryScoreTriggers(engines::Kind kind);
// Makes the whole summary again from the orders, their lines and the goods receipts.
KORVA_ERPDB_EXPORT void rebuildDeliveryScores(QSqlDatabase &db);

struct DemoOptions
{
    int scale = 1;     // 1: a small demo; 100: about a million item lines
    QDate today;       // dates are laid around this day (default: the current date)
    QStringList users; // database users who get every company (the generating user always does)
    // told what is being made, and how far the orders have come (per cent)
    std::function<void(const QString &step, int percent)> progress;
};

struct DemoSummary
{
    int companies = 0;
    int suppliers = 0;
    int materials = 0;
    int orders = 0;
    int items = 0;
};

// Opens a connection as the ERP's host does for a module: the session's company set and its
// parameters (language, default company) written for the module to read. Throws db::Error.
KORVA_ERPDB_EXPORT QSqlDatabase openSession(const engines::Target &target,
                                            const QString &connectionName, int company,
                                            int language);

// Fills an empty ERP database with deterministic, realistic data.
// The demo's version: it changes whenever the same options would make other rows.
KORVA_ERPDB_EXPORT int demoDataVersion();
KORVA_ERPDB_EXPORT DemoSummary fillDemoData(QSqlDatabase &db, const DemoOptions &options);

} // namespace korva::erpdb
