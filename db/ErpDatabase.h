#pragma once

#include <functional>

// The ERP's database: its schema on both engines, its server routines, and demo data.
#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

#include "platform/db/Error.h"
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

// ---- schema versions ---------------------------------------------------------------------
// The version of the schema this program is built for. Every change of the schema is an
// upgrade step (Upgrade.cpp) that leads to the next version.
KORVA_ERPDB_EXPORT int schemaVersion();

// What a database holds: 0 nothing of the ERP yet; unknownSchemaVersion the ERP's tables of a
// schema older than the first versioned one; else its version (1: the first schema installed as
// a package, which kept no version yet and is known by its tables).
constexpr int unknownSchemaVersion = -1;
KORVA_ERPDB_EXPORT int databaseSchemaVersion(QSqlDatabase &db);

// A database whose schema is not the program's. Commands print commandText() and exit 2; the
// module shows windowText().
class KORVA_ERPDB_EXPORT SchemaVersionError : public db::Error
{
public:
    SchemaVersionError(int found, int expected);
    int found() const { return m_found; }
    int expected() const { return m_expected; }
    bool databaseIsOlder() const { return m_found < m_expected; }
    // one line for a command's standard error: what is wrong and what to run (address: the
    // database as given on the command line)
    QString commandText(const QString &address) const;
    QString windowText() const;

private:
    int m_found;
    int m_expected;
};

// Throws SchemaVersionError unless the database is at schemaVersion(). Reads only.
KORVA_ERPDB_EXPORT void checkSchemaVersion(QSqlDatabase &db);

struct UpgradeStep
{
    int from = 0;
    int to = 0;
    QString description;
};

// The steps that bring a database of version `from` to schemaVersion(), oldest first.
KORVA_ERPDB_EXPORT QList<UpgradeStep> upgradePlan(int from);

struct UpgradeObserver
{
    // a step about to start, and one done (with its time)
    std::function<void(const UpgradeStep &)> starting;
    std::function<void(const UpgradeStep &, qint64 milliseconds)> done;
    // SQLite: where the copy of the database made before the first step is kept
    std::function<void(const QString &folder)> copied;
};

// Applies every step from the database's version to schemaVersion(), each in one transaction,
// one upgrade at a time per database. On SQLite a copy of the database folder is kept beside it
// as DIR.before-vN until the last step is done. A failing step is rolled back and reported as
// db::Error naming it; the database stays at the last step done. Returns the version reached.
KORVA_ERPDB_EXPORT int upgradeSchema(QSqlDatabase &db, const UpgradeObserver &observer = {});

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
// parameters (language, default company) written for the module to read. Throws db::Error, and
// SchemaVersionError (before writing anything) when the database's schema is not the program's.
KORVA_ERPDB_EXPORT QSqlDatabase openSession(const engines::Target &target,
                                            const QString &connectionName, int company,
                                            int language);

// Fills an empty ERP database with deterministic, realistic data.
// The demo's version: it changes whenever the same options would make other rows.
KORVA_ERPDB_EXPORT int demoDataVersion();
KORVA_ERPDB_EXPORT DemoSummary fillDemoData(QSqlDatabase &db, const DemoOptions &options);

} // namespace korva::erpdb
