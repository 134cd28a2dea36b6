// korva-admin: the database administrator's command, run as the database's owner.
//   korva-admin setup --db postgresql://owner@host:port/db
//   korva-admin add-user NAME --companies 1,2 [--read-only|--reminders] [--name TEXT] --db ...
//   korva-admin remove-user NAME --db ...
//   korva-admin companies NAME 1,3 --db ...
//   korva-admin rights NAME PROGRAM [--no-insert] [--no-update] [--no-delete] --db ...
//   korva-admin upgrade --db sqlite:DIR|postgresql://owner@host:port/db [--dry-run]
//   korva-admin check --db ... [--repair]
// The owner's password comes from KORVA_DB_PASSWORD or the installation file, a new user's from
// standard input; never from the command line.
#include "ErpDatabase.h"

#include "platform/CommandLine.h"
#include "platform/db/Error.h"
#include "platform/db/Settings.h"
#include "platform/engines/Engine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlQuery>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace korva;

namespace {

// Prefix of every error line, both from fail below and from the cli helpers it is passed to, so
// each message names the command that wrote it.
const char *const command = "korva-admin";

// Flushes after every line so that stdout stays in order with the unfinished "step ... " lines the
// upgrade observer prints and with the errors written to stderr.
void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Returns the status unchanged so a caller can write return fail(...). Failures of the work itself
// use 1; refused input, or a database that cannot be used, use 2.
int fail(const QString &why, int status)
{
    std::fprintf(stderr, "%s: %s\n", command, qPrintable(why));
    return status;
}

// Divides by 1000.0 so the result is fractional and keeps one decimal: 1234 ms gives "1.2 s" and
// 50 ms gives "0.1 s".
QString seconds(qint64 milliseconds)
{
    return QString::number(milliseconds / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// the keys of each kind a check shows
constexpr int exampleKeys = 5;

// What a check found, one kind of kept data after the other; true when nothing differs.
bool tell(const erpdb::DerivedCheck &check, bool repaired)
{
    // Counts rows, not kinds: two kinds with 3 and 4 differing rows give "7 difference(s)" and a
    // false result.
    int differing = 0;
    for (const erpdb::DerivedDifference &d : check.differences) {
        // A kind that matches still gets its own line, so the output names every kind the check
        // covered.
        if (d.count == 0) {
            say(QStringLiteral("%1 (%2): as the orders give it").arg(d.what, d.table));
            continue;
        }
        differing += d.count;
        say(QStringLiteral("%1 (%2): %3 row(s) %4")
                .arg(d.what, d.table)
                .arg(d.count)
                .arg(repaired ? QStringLiteral("written as the orders give them")
                              : QStringLiteral("differ from what the orders give")));
        // The examples are shown exactly as the check returned them. Only check() asks for at most
        // exampleKeys of them.
        for (const QString &example : d.examples)
            say(QStringLiteral("  ") + example);
        // The remainder subtracts exampleKeys, not the number of examples listed: a count of 12
        // prints "... and 7 more".
        if (d.count > exampleKeys)
            say(QStringLiteral("  ... and %1 more").arg(d.count - exampleKeys));
    }
    // The hint to run --repair appears only when differences remain and this report is not of a
    // repair.
    say(QStringLiteral("%1 in %2%3")
            .arg(differing == 0 ? QStringLiteral("nothing differs")
                                : QStringLiteral("%1 difference(s)").arg(differing))
            .arg(seconds(check.milliseconds))
            .arg(differing > 0 && !repaired
                     ? QStringLiteral(" (korva-admin check --repair writes them as the orders "
                                      "give them)")
                     : QString()));
    // The exit statuses of check and upgrade are taken from this result.
    return differing == 0;
}

// Compares what the database keeps by itself with the orders; with repair, mends it.
int check(QSqlDatabase &db, bool repair)
{
    // Any db::Error from the check or the repair ends in status 1, with its message.
    try {
        // Without repair, the exit status is 0 when nothing differs and 1 otherwise.
        if (!repair)
            return tell(erpdb::checkDerivedData(db, exampleKeys), false) ? 0 : 1;
        // The repair's own report is printed, but its result is ignored. A second, full check then
        // decides the status, so a repair that leaves differences behind still exits 1.
        tell(erpdb::repairDerivedData(db), true);
        // what a repair leaves must be what the orders give
        return tell(erpdb::checkDerivedData(db), false) ? 0 : 1;
    } catch (const db::Error &e) {
        return fail(e.message(), 1);
    }
}

// Brings the database to this program's schema version, telling each step.
int upgrade(QSqlDatabase &db, const QString &address, bool dryRun, int target)
{
    // A version of zero or less, or one newer than this program's, is refused with status 2 before
    // any plan is made.
    const int found = erpdb::databaseSchemaVersion(db);
    const int wanted = erpdb::schemaVersion();
    if (found <= 0 || found > wanted)
        return fail(erpdb::SchemaVersionError(found, wanted).commandText(address), 2);
    // target is 0 when --to was not given. It is passed unchanged to upgradePlan and
    // upgradeSchema.
    const QList<erpdb::UpgradeStep> plan = erpdb::upgradePlan(found, target);
    // An empty plan means there is nothing to apply. It exits 0 without opening a transaction or
    // making a copy.
    if (plan.isEmpty()) {
        say(QStringLiteral("the database is at schema version %1 already: nothing to do")
                .arg(found));
        return 0;
    }
    say(QStringLiteral("the database is at schema version %1; this program's is %2")
            .arg(found)
            .arg(wanted));
    // A dry run returns before any observer is set up and before upgradeSchema runs, so nothing is
    // written.
    if (dryRun) {
        for (const erpdb::UpgradeStep &step : plan)
            say(QStringLiteral("would apply %1 -> %2: %3")
                    .arg(step.from)
                    .arg(step.to)
                    .arg(step.description));
        return 0;
    }
    // copy is captured by reference and stays empty unless upgradeSchema reports a copy. Every
    // later message about the copy checks for that first.
    erpdb::UpgradeObserver observer;
    QString copy;
    observer.copied = [&copy](const QString &folder) {
        copy = folder;
        say(QStringLiteral("the database as it was before the first attempt's first step is kept "
                           "in %1 until the upgrade is done")
                .arg(folder));
    };
    // No newline is printed here. done completes the same line with the step's duration, giving
    // for example "step 3 -> 4: ... 1.2 s", and on an error "failed" completes it instead.
    observer.starting = [](const erpdb::UpgradeStep &step) {
        std::printf("step %d -> %d: %s ... ", step.from, step.to, qPrintable(step.description));
        std::fflush(stdout);
    };
    observer.done = [](const erpdb::UpgradeStep &, qint64 ms) { say(seconds(ms)); };
    try {
        const int reached = erpdb::upgradeSchema(db, observer, target);
        say(QStringLiteral("schema version %1 reached").arg(reached));
        // A result below this program's version happens when --to stopped early. The exit status
        // is still 0, and any copy is reported as kept.
        if (reached < wanted) {
            say(QStringLiteral("stopped there as asked (--to %1): upgrade again to go on; the "
                               "programs refuse the database until then")
                    .arg(target));
            if (!copy.isEmpty())
                say(QStringLiteral("the copy %1 is kept").arg(copy));
            return 0;
        }
        if (!copy.isEmpty())
            say(QStringLiteral("the copy %1 was removed").arg(copy));
        // what the database keeps by itself, as the orders give it after every step
        say(QStringLiteral("checking what the database keeps by itself:"));
        // Even after a complete upgrade, a difference between the derived data and the orders
        // gives status 1, and the message points to check --repair.
        if (!tell(erpdb::checkDerivedData(db), false))
            return fail(QStringLiteral("the upgrade is done, but what the database keeps by "
                                       "itself differs from the orders: run korva-admin check "
                                       "--repair"),
                        1);
    } catch (const db::Error &e) {
        // Ends the unfinished step line before the error message goes to stderr.
        say(QStringLiteral("failed"));
        QString why = e.message();
        // When a copy was made, the error names its folder.
        if (!copy.isEmpty())
            why +=
                QStringLiteral(" (the database as it was before the upgrade is in %1)").arg(copy);
        return fail(why, 1);
    }
    return 0;
}

// A new user's password: one line of standard input (asked without echo on a terminal).
QString readPassword(const QString &name)
{
    // The echo is switched off and the prompt is shown only on a terminal, so input piped from a
    // file, as in the usage example, is read as it is. saved is read only on that path, and it is
    // restored only on that path too.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "password of %s: ", qPrintable(name));
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only ECHO is cleared, so line editing and Enter still work while the password is typed.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    // At end of input the line stays empty and an empty password is returned.
    std::getline(std::cin, line);
    if (terminal) {
        // Echo is restored before the newline is printed, because the user's Enter was not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // Drops the carriage return that a file with CRLF line endings leaves behind.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString password = QString::fromStdString(line);
    // Overwrites the std::string's characters once they have been copied into the QString.
    std::fill(line.begin(), line.end(), '\0');
    return password;
}

// "1,3" as company codes; empty when any part is not a whole number
QList<int> companyList(const QString &text)
{
    // Each part is trimmed, so "1, 3" gives {1, 3}. A part that is not a whole number, or a number
    // of zero or less such as the 0 in "1,0", empties the whole list. Callers take an empty list
    // as a refusal. Duplicates are kept.
    QList<int> out;
    for (const QString &part : text.split(u',')) {
        qint64 n = 0;
        if (!cli::wholeNumber(part.trimmed(), n) || n <= 0)
            return {};
        out << int(n);
    }
    return out;
}

// One row per verb: the number of positional arguments it takes after itself, and whether it needs
// a PostgreSQL target.
struct Command
{
    const char *verb;
    int names; // positional arguments after the verb
    bool postgresOnly;
};

// main looks the verb up in this table by its exact text.
const Command commands[] = {{"setup", 0, true},        {"add-user", 1, false},
                            {"remove-user", 1, false}, {"companies", 2, false},
                            {"rights", 2, false},      {"upgrade", 0, false},
                            {"check", 0, false}};

} // namespace

// All arguments are checked before the application object is created or any connection is opened.
// Input errors therefore return early and touch no database.
int main(int argc, char **argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The database administrator's command, run as the database's owner.\n"
        "  setup                 PostgreSQL: the database's own roles, privileges, row-level\n"
        "                        security, routines and triggers as this program makes them\n"
        "                        (again does no harm); every login korva-admin made given the\n"
        "                        roles its kind and rights say\n"
        "  add-user NAME         a user of --companies: on PostgreSQL a login (its password one\n"
        "                        line of standard input) of the buyers' role, or of the read-only\n"
        "                        (--read-only) or the reminders' (--reminders) role\n"
        "  remove-user NAME      the user's rows, and the login korva-admin made for it (with\n"
        "                        whatever that login owns in the database, named)\n"
        "  companies NAME 1,3    the companies the user may see\n"
        "  rights NAME PROGRAM   the user's rights on a program (--no-insert, --no-update,\n"
        "                        --no-delete); on PostgreSQL its order roles follow (1508: the\n"
        "                        payment forms every company shares, given only so)\n"
        "  upgrade               brings the database's schema to this program's version, one\n"
        "                        step at a time (SQLite: a copy DIR.before-vN is kept until done)\n"
        "  check                 compares what the database keeps by itself (orders still owed,\n"
        "                        suppliers' totals, delivery summary, the company of an order's\n"
        "                        rows) with the orders: exit 1 when they differ; --repair writes\n"
        "                        what differs as the orders give it\n"
        "Example: KORVA_DB_PASSWORD=... korva-admin add-user maria --companies 1,2 --db "
        "postgresql://korva@127.0.0.1:5432/korva < senha.txt");
    parser.addPositionalArgument("command", "setup, add-user, remove-user, companies, rights, "
                                            "upgrade or check, with its arguments");
    parser.addOption({"db",
                      "The database: sqlite:DIR or postgresql://owner@host:port/db (the password "
                      "comes from KORVA_DB_PASSWORD or the installation file).",
                      "spec"});
    parser.addOption({"dry-run", "upgrade: lists the steps and changes nothing."});
    parser.addOption({"repair", "check: writes what differs as the orders give it."});
    parser.addOption({"to", "upgrade: stops once the database reaches this schema version.",
                      "version"});
    parser.addOption({"companies", "add-user: the companies the user may see (1,2).", "list"});
    parser.addOption({"name", "add-user: the user's full name.", "text"});
    parser.addOption({"read-only", "add-user: reads its companies, writes nothing."});
    parser.addOption({"reminders", "add-user: the login of the scheduled reminders."});
    parser.addOption({"no-insert", "rights: may not add."});
    parser.addOption({"no-update", "rights: may not change."});
    parser.addOption({"no-delete", "rights: may not delete."});
    // A result of zero or more means parsing already decided the exit status, for example after
    // help or a parse error.
    if (const int done = cli::parse(parser, argc, argv, command, true); done >= 0)
        return done;
    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return cli::refuse(command, QStringLiteral("no command given"));
    const QString verb = arguments.first();
    const Command *chosen = nullptr;
    // The loop does not stop at a match. Because the verbs are distinct, at most one entry
    // matches.
    for (const Command &c : commands)
        if (verb == QLatin1String(c.verb))
            chosen = &c;
    if (!chosen)
        return cli::refuse(command, QStringLiteral("unknown command \"%1\"").arg(verb));
    // The count includes the verb itself: "companies maria 1,3" has 3 arguments, which is names 2
    // plus 1.
    if (arguments.size() != chosen->names + 1)
        return cli::refuse(command,
                           QStringLiteral("%1 takes %2 argument(s)").arg(verb).arg(chosen->names));
    const QString address = parser.value("db").trimmed();
    if (address.isEmpty())
        return cli::refuse(command, QStringLiteral("--db is required"));
    if (parser.isSet("read-only") && parser.isSet("reminders"))
        return cli::refuse(command, QStringLiteral("--read-only or --reminders, not both"));
    QList<int> companies;
    // companies reads the list from its second name, add-user from --companies. An add-user
    // without --companies therefore gets an empty list and is refused.
    if (verb == QStringLiteral("add-user") || verb == QStringLiteral("companies")) {
        companies = companyList(verb == QStringLiteral("companies") ? arguments[2]
                                                                    : parser.value("companies"));
        if (companies.isEmpty())
            return cli::refuse(command, QStringLiteral("the companies are whole numbers "
                                                       "separated by commas (1,2)"));
    }
    // The program only has to be a whole number; no range is checked here.
    qint64 program = 0;
    if (verb == QStringLiteral("rights") && !cli::wholeNumber(arguments[2], program))
        return cli::refuse(command, QStringLiteral("the program is a whole number"));
    // A user name is checked before the database is opened, so a bad name is refused without
    // connecting.
    if (chosen->names > 0) {
        try {
            erpdb::checkUserName(arguments[1]);
        } catch (const db::Error &e) {
            return cli::refuse(command, e.message());
        }
    }

    QCoreApplication app(argc, argv);
    erpdb::ensureRoutinesRegistered();
    QSqlDatabase db;
    try {
        // Any db::Error while parsing the target, checking it or opening it gives status 2.
        const engines::Target target = db::commandLineTarget(address);
        if (chosen->postgresOnly && target.kind != engines::Kind::PostgreSQL)
            return fail(QStringLiteral("a SQLite database has no server roles or privileges: "
                                       "whoever may open its files may do everything (users "
                                       "and their companies are rows: add-user, companies)"),
                        2);
        // --read-only and --reminders are refused on SQLite even for verbs other than add-user.
        if (target.kind == engines::Kind::SQLite &&
            (parser.isSet("read-only") || parser.isSet("reminders")))
            return fail(QStringLiteral("a SQLite database has no roles: --read-only and "
                                       "--reminders need PostgreSQL"),
                        2);
        engines::requireExisting(target);
        db = engines::open(target, QStringLiteral("korva-admin"));
    } catch (const db::Error &e) {
        return fail(e.message(), 2);
    }
    // upgrade runs before the schema version check, because it is the one command meant for a
    // database at an older version.
    if (verb == QStringLiteral("upgrade")) {
        // --to must be between 1 and this program's version; the default of 0 means "as far as
        // this program's version".
        qint64 target = 0;
        if (parser.isSet("to") && (!cli::wholeNumber(parser.value("to"), target) || target <= 0 ||
                                   target > erpdb::schemaVersion()))
            return cli::refuse(command, QStringLiteral("--to takes a schema version from 1 to %1")
                                            .arg(erpdb::schemaVersion()));
        return upgrade(db, address, parser.isSet("dry-run"), int(target));
    }
    // the other commands work on a database of this program's schema
    try {
        // A version mismatch stops every remaining command with status 2 and the error's command
        // text.
        erpdb::checkSchemaVersion(db);
    } catch (const erpdb::SchemaVersionError &e) {
        return fail(e.commandText(address), 2);
    }
    if (verb == QStringLiteral("check"))
        return check(db, parser.isSet("repair"));
    // Empty for setup and check, which take no name.
    const QString name = arguments.value(1);
    try {
        // Only installCode runs inside the transaction. syncUserPrivileges runs after the COMMIT,
        // so a failure there leaves the installed code in place.
        if (verb == QStringLiteral("setup")) {
            // the routines and triggers as this program makes them too (one of the same schema
            // version whose code changed), with the roles and privileges, in one transaction
            engines::exec(db, QStringLiteral("BEGIN"));
            try {
                erpdb::installCode(db);
                engines::exec(db, QStringLiteral("COMMIT"));
            } catch (...) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                throw;
            }
            const int users = erpdb::syncUserPrivileges(db);
            say(QStringLiteral("roles (%1_*), privileges and row-level security in place; %2 "
                               "user(s) with a login korva-admin made follow their rights")
                    .arg(erpdb::rolePrefix(db))
                    .arg(users));
            // The warning does not change the exit status, and a query that fails prints no
            // warning.
            QSqlQuery open(db);
            if (open.exec(QStringLiteral("SELECT has_schema_privilege('public', 'public', "
                                         "'CREATE')")) &&
                open.next() && open.value(0).toBool())
                std::fprintf(stderr,
                             "%s: warning: anyone may create objects in the schema public, which "
                             "is not the owner's to close; no path of the module names it, but "
                             "ask the server's administrator to run REVOKE CREATE ON SCHEMA "
                             "public FROM PUBLIC\n",
                             command);
        } else if (verb == QStringLiteral("add-user")) {
            erpdb::NewUser user;
            user.name = name;
            user.fullName = parser.value("name");
            user.companies = companies;
            // --read-only takes precedence in this chain only in form, since asking for both was
            // refused earlier. Without either flag the user is a buyer.
            user.kind = parser.isSet("read-only")   ? erpdb::UserKind::ReadOnly
                        : parser.isSet("reminders") ? erpdb::UserKind::Reminders
                                                    : erpdb::UserKind::Buyer;
            // Only PostgreSQL logins get a password. On SQLite the password is never read.
            if (engines::kindOf(db) == engines::Kind::PostgreSQL)
                user.password = readPassword(name);
            erpdb::addUser(db, user);
            // Overwrites the QString's characters once addUser has returned.
            user.password.fill(u'\0');
            say(QStringLiteral("user %1 added").arg(name.toUpper()));
        } else if (verb == QStringLiteral("remove-user")) {
            // Messages show the user in upper case and the login in lower case.
            const erpdb::RemovedUser removed = erpdb::removeUser(db, name);
            say(QStringLiteral("user %1 removed").arg(name.toUpper()));
            for (const QString &object : removed.droppedObjects)
                say(QStringLiteral("dropped with its login: %1").arg(object));
            // When the login was not made by korva-admin, the user's rows are removed but the
            // login itself is left alone.
            if (removed.loginKept)
                say(QStringLiteral("the login %1 was not made by korva-admin for this database: "
                                   "left as it is")
                        .arg(name.toLower()));
        } else if (verb == QStringLiteral("companies")) {
            erpdb::setUserCompanies(db, name, companies);
            // Echoes the list as typed, not as parsed, so "1, 3" prints with its space.
            say(QStringLiteral("user %1 sees companies %2").arg(name.toUpper(), arguments[2]));
        } else if (verb == QStringLiteral("rights")) {
            // The flags follow the program in the order of the options: insert, update, delete.
            erpdb::setUserRights(db, name,
                                 {int(program), parser.isSet("no-insert"),
                                  parser.isSet("no-update"), parser.isSet("no-delete")});
            say(QStringLiteral("rights of %1 on program %2 written")
                    .arg(name.toUpper())
                    .arg(program));
        }
    } catch (const db::Error &e) {
        // what was asked cannot be (no such user or company): bad input; the server failing: 1
        return fail(e.message(), e.nativeCode().isEmpty() ? 2 : 1);
    }
    // Every verb that gets this far without an error exits 0.
    return 0;
}
