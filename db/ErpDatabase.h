#pragma once

#include <functional>
#include <memory>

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

// The steps that bring a database of version `from` to `to` (0: schemaVersion()), oldest first.
KORVA_ERPDB_EXPORT QList<UpgradeStep> upgradePlan(int from, int to = 0);

struct UpgradeObserver
{
    // a step about to start, and one done (with its time)
    std::function<void(const UpgradeStep &)> starting;
    std::function<void(const UpgradeStep &, qint64 milliseconds)> done;
    // SQLite: where the copy of the database made before the first step is kept
    std::function<void(const QString &folder)> copied;
};

// Applies every step from the database's version to `target` (0: schemaVersion()), each in one
// transaction, one upgrade at a time per database. What a step owes (this program's code, a
// rebuild of what the database keeps by itself) is recorded in its transaction and paid by the
// program's last step, whichever run reaches it. On SQLite a copy of the database folder as it was
// before the first step of the first attempt is kept beside it as DIR.before-vN until the last
// step is done. A failing step is rolled back and reported as db::Error naming it; the database
// stays at the last step done. Returns the version reached.
KORVA_ERPDB_EXPORT int upgradeSchema(QSqlDatabase &db, const UpgradeObserver &observer = {},
                                     int target = 0);

// The routines, views and triggers of the schema as this program makes them, and on PostgreSQL
// who may see and change what (installSecurity); made again when run again (at every upgrade).
KORVA_ERPDB_EXPORT void installCode(QSqlDatabase &db);
// PostgreSQL: the roles, the privileges of each and the row-level security of every table that
// holds a company's data (postgresql/security.sql), as the database's owner; run again, it
// changes nothing. Nothing to do on SQLite.
KORVA_ERPDB_EXPORT void installSecurity(QSqlDatabase &db);

// ---- users (korva-admin, as the database's owner) -------------------------------------------
// A person who works in the module: on PostgreSQL a login of its own, a member of the buyers'
// role (<prefix>_user, with the order roles its rights allow), of the read-only role or of the
// reminders' role; on both engines its korva.usuario and usuario_empresa rows.
enum class UserKind { Buyer, ReadOnly, Reminders };
struct NewUser
{
    QString name;     // letters, digits and _, from a letter, at most 30
    QString fullName; // korva.usuario's NOME (the name when empty)
    QList<int> companies;
    UserKind kind = UserKind::Buyer;
    QString password; // PostgreSQL only; only its SCRAM verifier goes to the server
};
KORVA_ERPDB_EXPORT void checkUserName(const QString &name); // throws db::Error
// On PostgreSQL the login is made and recorded as this database's (korva.usuario_login): the only
// logins korva-admin ever grants a role to.
KORVA_ERPDB_EXPORT void addUser(QSqlDatabase &db, const NewUser &user);
struct RemovedUser
{
    bool loginDropped = false;
    // a login of that name korva-admin did not make for this database: not touched
    bool loginKept = false;
    // what the login owned in this database, dropped with it (as the server describes it)
    QStringList droppedObjects;
};
KORVA_ERPDB_EXPORT RemovedUser removeUser(QSqlDatabase &db, const QString &name);
// the companies the user may see, in place of those it had
KORVA_ERPDB_EXPORT void setUserCompanies(QSqlDatabase &db, const QString &name,
                                         const QList<int> &companies);
struct ProgramRights
{
    int program = 0;
    bool noInsert = false, noUpdate = false, noDelete = false;
};
// a user's rights row of one program; on PostgreSQL its login's order roles follow
KORVA_ERPDB_EXPORT void setUserRights(QSqlDatabase &db, const QString &name,
                                      const ProgramRights &rights);
// The programs that write an order's tables: a buyer whose rights deny an operation on every one
// of them has no privilege of that operation on those tables (<prefix>_order_insert, _update,
// _delete); finer rights stay with the windows.
KORVA_ERPDB_EXPORT const QList<int> &orderWritingPrograms();
// The payment forms' program: its rights rows decide who may change the payment forms, which every
// company shares (given only by a row that allows it).
KORVA_ERPDB_EXPORT int paymentFormsProgram();
// PostgreSQL: this database's roles are named with a prefix of its own (korva.instalacao, chosen
// the first time from the database's name); the name of one ("user", "readonly", ...). SQLite: the
// name given.
KORVA_ERPDB_EXPORT QString rolePrefix(QSqlDatabase &db);
KORVA_ERPDB_EXPORT QString roleName(QSqlDatabase &db, const QString &suffix);
KORVA_ERPDB_EXPORT const QStringList &roleSuffixes();
// PostgreSQL: every login korva-admin made given the roles of its kind, a buyer's order and
// payment-form roles made to follow its rights rows (after they changed elsewhere); the number
// of such users. Nothing on SQLite.
KORVA_ERPDB_EXPORT int syncUserPrivileges(QSqlDatabase &db);

// The triggers that keep what became of each order's lines (the delivery score's summary), and
// the statements that drop them (a bulk load drops them and rebuilds the summary at its end).
KORVA_ERPDB_EXPORT QStringList deliveryScoreTriggers(engines::Kind kind);
KORVA_ERPDB_EXPORT QStringList dropDeliveryScoreTriggers(engines::Kind kind);
// Makes the whole summary again from the orders, their lines and the goods receipts.
KORVA_ERPDB_EXPORT void rebuildDeliveryScores(QSqlDatabase &db);

// The triggers that keep the pending orders and each supplier's order totals per company
// (PendingTotals.cpp), and the statements that drop them (a bulk load drops them and rebuilds).
KORVA_ERPDB_EXPORT QStringList pendingTotalsTriggers(engines::Kind kind);
KORVA_ERPDB_EXPORT QStringList dropPendingTotalsTriggers(engines::Kind kind);
// Makes both again from the orders, their lines, payments and index values.
KORVA_ERPDB_EXPORT void rebuildPendingTotals(QSqlDatabase &db);
// The two SELECTs that work out, from the orders, what the two tables must hold (their columns
// in the tables' order): what a check compares the kept rows with.
KORVA_ERPDB_EXPORT QStringList pendingTotalsRecomputed(engines::Kind kind);

// The delivery summary as the orders give it (the columns of the table, in its order): what a
// check compares the kept rows with.
KORVA_ERPDB_EXPORT QString deliveryScoresRecomputed(engines::Kind kind);

// ---- what the database keeps by itself, checked (korva-admin check) ------------------------
struct DerivedDifference
{
    QString what;  // "orders still owed", ...
    QString table; // where it is kept
    int count = 0; // rows that differ (by key)
    // the first rows that differ, "kept:  ..." as kept, "orders: ..." as the orders give them
    QStringList examples;
};
struct KORVA_ERPDB_EXPORT DerivedCheck
{
    QList<DerivedDifference> differences; // one per kind of kept data, differing or not
    qint64 milliseconds = 0;
    bool clean() const;
};
// Compares every kind of kept data with a working-out from the orders, in one snapshot, and
// changes nothing.
KORVA_ERPDB_EXPORT DerivedCheck checkDerivedData(QSqlDatabase &db, int examples = 5);
// The same, and the rows that differ written as the orders give them, in one transaction that
// keeps writers out meanwhile; returns what it found (and so changed).
KORVA_ERPDB_EXPORT DerivedCheck repairDerivedData(QSqlDatabase &db);

struct DemoOptions
{
    int scale = 1;     // 1: a small demo; 100: about a million item lines
    QDate today;       // dates are laid around this day (default: the current date)
    QStringList users; // database users who get every company (the generating user always does)
    // 0: the orders of the last two years, two thirds of them still owed; Y: Y years of orders
    // at 1000 per scale a year, all but those of the last three months received in full or
    // written off (the history of a department that has used the ERP for years)
    int historyYears = 0;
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
// The session's parameters written for the module it loads to read, keyed by the session, so
// that programs starting together never read each other's.
KORVA_ERPDB_EXPORT void handOverSession(QSqlDatabase &db, int company, int language);
// A session's own work rows (value lists, hand-over, accounting inconsistencies) removed as it
// ends. Never throws: a session that is gone took nothing of it along.
KORVA_ERPDB_EXPORT void endSession(QSqlDatabase &db);
// endSession when the scope ends, however it ends.
class SessionEnd
{
public:
    explicit SessionEnd(QSqlDatabase &db) : m_db(db) {}
    ~SessionEnd() { endSession(m_db); }
    SessionEnd(const SessionEnd &) = delete;
    SessionEnd &operator=(const SessionEnd &) = delete;

private:
    QSqlDatabase &m_db;
};

// One run of a job at a time per database (the reminders). SQLite: a lock on a file beside the
// database, which the system takes back from a crashed run. PostgreSQL: the job's row of
// korva.execucao held by this session's key, which only the job's role may take (no other
// login can keep the job from running) and which a session that ended gives back by itself; a
// run that only reads (`writes` false) takes nothing there.
class KORVA_ERPDB_EXPORT ExclusiveRun
{
public:
    ExclusiveRun(QSqlDatabase &db, const QString &job, bool writes = true);
    ~ExclusiveRun();
    ExclusiveRun(const ExclusiveRun &) = delete;
    ExclusiveRun &operator=(const ExclusiveRun &) = delete;
    bool acquired() const { return m_acquired; }
    // who holds the turn when it was not taken (PostgreSQL: the user, its process and since
    // when), else empty
    QString holder() const { return m_holder; }

private:
    QSqlDatabase &m_db;
    QString m_job;
    std::unique_ptr<engines::RunLock> m_fileLock;
    bool m_held = false;
    bool m_acquired = false;
    QString m_holder;
};

// Fills an empty ERP database with deterministic, realistic data.
// The demo's version: it changes whenever the same options would make other rows.
KORVA_ERPDB_EXPORT int demoDataVersion();
KORVA_ERPDB_EXPORT DemoSummary fillDemoData(QSqlDatabase &db, const DemoOptions &options);

} // namespace korva::erpdb
