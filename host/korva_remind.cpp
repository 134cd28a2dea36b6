// korva-remind: reminders of overdue deliveries, escalating by days late, sent to the suppliers
// by e-mail or stored as notifications; meant to run from a timer, one run at a time.
//   korva-remind --db sqlite:DIR|postgresql://user@host:port/db [--user NAME] [--company N]
//                [--supplier N] [--dry-run] [--date YYYY-MM-DD]
#include "ErpDatabase.h"

#include "followup/Reminders.h"
#include "module/ModuleGlobals.h"
#include "platform/CommandLine.h"
#include "platform/db/Error.h"
#include "platform/db/Settings.h"
#include "platform/engines/Engine.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cstdio>
#include <memory>
#include <sys/prctl.h>

using namespace korva;

namespace {

// Writes one line to standard output and flushes it at once, so each reminder's result reaches a
// pipe or log in order, even if a later send stalls or the process ends early.
void out(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Error lines go to standard error with the program's name in front. The summary lines go to
// standard output, so a log that captures both streams keeps the two apart.
void err(const QString &line)
{
    std::fprintf(stderr, "korva-remind: %s\n", qPrintable(line));
}

} // namespace

// Every check of the arguments comes before the window system and the database are touched. A run
// then takes one of two paths: it closes one interrupted send with --resolve, or it reports
// interrupted sends and goes through the groups that are due. Once the session is open, each
// return leaves through the destructors of the run lock and then of sessionEnd.
int main(int argc, char **argv)
{
    // the process holds the mail passwords in the clear while it sends: no core dump and no
    // other process of the user may read its memory
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Sends the suppliers reminders of their overdue deliveries: for each supplier (or\n"
        "head-office group) the highest escalation level due decides the text and the channel;\n"
        "the pending deliveries report goes by e-mail or as a stored notification, and each\n"
        "order's level is recorded so that it goes once. One run at a time per database.\n"
        "Without --db, the installation's database (KORVA_DB or the installation file's\n"
        "server= line). --resolve closes a send a run stopped in the middle of, once someone\n"
        "checked with the supplier.\n"
        "Exit status: 0 all went out (or nothing was due), 1 some failed (tried again by the\n"
        "next run) or an earlier run stopped in the middle of a send of an order still owed,\n"
        "2 bad input, another run in progress, or the run could not work (no database, a\n"
        "database error, levels out of step, every send failed).\n"
        "Example: korva-remind --db sqlite:demo-db --dry-run --date 2026-12-20\n"
        "         korva-remind --resolve 2026/15 --as sent");
    // Kept as an object because the option is read in two ways: through this object when the
    // options are filled, and by its name "dry-run" when the run's turn is taken.
    const QCommandLineOption dryRun("dry-run", "Tells what would be sent; changes nothing.");
    parser.addOption({"db",
                      "The database: sqlite:DIR or postgresql://user@host:port/db (the password "
                      "comes from KORVA_DB_PASSWORD or the installation file).",
                      "spec"});
    parser.addOption({"user", "SQLite: the database user of the session.", "name", "COMPRADOR"});
    // 0 means every company for the reminders, but the session itself is then opened on company 1.
    parser.addOption({"company", "Only this company's orders; 0: every company.", "n", "0"});
    parser.addOption({"supplier", "Only this supplier's orders; 0: every supplier.", "n", "0"});
    parser.addOption(dryRun);
    parser.addOption({"date",
                      "Runs as if on that day (YYYY-MM-DD); default today. A day to come only "
                      "with --dry-run.",
                      "day"});
    parser.addOption(
        {"resolve", "Closes the interrupted send of this order (YEAR/NUMBER).", "order"});
    parser.addOption({"as",
                      "With --resolve: sent (it reached the supplier) or failed (send it "
                      "again).",
                      "outcome"});
    // A result of zero or more is an exit status to return at once (help, or a parsing error). A
    // negative result means the run goes on.
    if (const int done = cli::parse(parser, argc, argv, "korva-remind"); done >= 0)
        return done;
    const auto refuse = [](const QString &why) { return cli::refuse("korva-remind", why); };
    // without --db, the installation's database, as the scheduled unit runs it
    QString address = parser.value("db").trimmed();
    // Reading the installation setting can throw; that counts as bad input and ends with 2 before
    // any window or database is opened.
    if (address.isEmpty()) {
        try {
            address = db::installationSetting("KORVA_DB", QStringLiteral("server")).trimmed();
        } catch (const std::exception &e) {
            err(QString::fromUtf8(e.what()));
            return 2;
        }
    }
    if (address.isEmpty())
        return refuse(QStringLiteral("no database: give --db, or server= in the installation "
                                     "file"));
    int resolveYear = 0, resolveNumber = 0;
    bool resolveSent = false;
    // The order is matched after trimming: a four-digit year, a slash and 1 to 9 digits. Nine
    // digits at most keep toInt inside an int, since 999999999 is below 2147483647. For example, "
    // 2026/15 " gives year 2026 and number 15. The refusal quotes the value as it was given.
    if (parser.isSet("resolve")) {
        static const QRegularExpression order(QStringLiteral("^(\\d{4})/(\\d{1,9})$"));
        const auto m = order.match(parser.value("resolve").trimmed());
        if (!m.hasMatch())
            return refuse(QStringLiteral("--resolve takes an order as YEAR/NUMBER, not \"%1\"")
                              .arg(parser.value("resolve")));
        // --as must be exactly "sent" or "failed". It is compared as given, so "Sent" or " sent"
        // is refused.
        if (parser.value("as") != QStringLiteral("sent") &&
            parser.value("as") != QStringLiteral("failed"))
            return refuse(QStringLiteral("--resolve needs --as sent or --as failed"));
        resolveYear = m.captured(1).toInt();
        resolveNumber = m.captured(2).toInt();
        resolveSent = parser.value("as") == QStringLiteral("sent");
    } else if (parser.isSet("as")) {
        return refuse(QStringLiteral("--as goes with --resolve"));
    }
    followup::ReminderOptions options;
    if (const int bad =
            cli::wholeNumbers(parser, "korva-remind",
                              {{"company", &options.company}, {"supplier", &options.supplier}});
        bad >= 0)
        return bad;
    options.dryRun = parser.isSet(dryRun);
    QDate day;
    // The format "yyyy-MM-dd" wants two-digit months and days, so "2026-2-3" is refused. Today and
    // any past day are allowed in a real run. Only a day after today needs --dry-run.
    if (parser.isSet("date")) {
        day = QDate::fromString(parser.value("date"), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            return refuse(QStringLiteral("--date is a day as YYYY-MM-DD, not \"%1\"")
                              .arg(parser.value("date")));
        // a real run never records sends on a day that has not come
        if (day > QDate::currentDate() && !options.dryRun)
            return refuse(QStringLiteral("--date %1 has not come: only --dry-run may look ahead")
                              .arg(parser.value("date")));
    }

    // Set only when the caller left it unset, so a platform chosen in the environment wins. The
    // default lets a timer run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the reports are drawn without a window
    QApplication app(argc, argv);
    QApplication::setApplicationName("korva-remind");
    erpdb::ensureRoutinesRegistered();
    QSqlDatabase db;
    try {
        engines::Target target = db::commandLineTarget(address);
        if (target.kind == engines::Kind::SQLite)
            target.user = parser.value("user");
        // The session is opened on the given company, or on company 1 when --company is 0 (every
        // company), and always with language 1.
        db = erpdb::openSession(target, "korva-remind",
                                int(options.company > 0 ? options.company : 1), 1);
    } catch (const erpdb::SchemaVersionError &e) {
        err(e.commandText(address));
        return 2;
    } catch (const std::exception &e) {
        err(QString::fromUtf8(e.what()));
        return 2;
    }
    // the run's value lists and hand-over go with it
    const erpdb::SessionEnd sessionEnd(db);
    int status = 0;
    {
        // sessionEnd is declared before this block, so on any return the lock is destroyed first
        // and the session is ended after it. The third argument is true exactly when this is not a
        // dry run. Building the lock can throw, which is reported as "the turn could not be
        // taken".
        std::unique_ptr<erpdb::ExclusiveRun> lock;
        try {
            lock = std::make_unique<erpdb::ExclusiveRun>(db, QStringLiteral("korva-remind"),
                                                         !parser.isSet("dry-run"));
        } catch (const std::exception &e) {
            err(QStringLiteral("the run's turn could not be taken: ") +
                QString::fromUtf8(e.what()));
            return 2;
        }
        // holder() may be empty; the parenthesis is only added when it names something.
        if (!lock->acquired()) {
            err(QStringLiteral("another run is in progress on this database") +
                (lock->holder().isEmpty() ? QString()
                                          : QStringLiteral(" (") + lock->holder() + u')'));
            return 2;
        }
        try {
            // The module is started and handed this connection before any Reminders object is
            // built, in the same order the host follows.
            module::startUp();
            module::synchronise(&db);
            // With --date the session's 'today' is set to the ISO day, for example '2026-12-20',
            // before Reminders reads what is due. Without --date the value is left alone.
            if (day.isValid()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT kit_set('today', ?) FROM dual"));
                q.addBindValue(day.toString(Qt::ISODate));
                if (!q.exec())
                    throw db::Error(QStringLiteral("the session's day could not be set"));
            }
            followup::Reminders reminders(options);
            // With --resolve no reminder is sent: zero rows closed means the order had no
            // interrupted send, which is bad input and ends with 2.
            if (parser.isSet("resolve")) {
                const int rows = reminders.resolve(resolveYear, resolveNumber, resolveSent);
                if (rows == 0) {
                    err(QStringLiteral("%1/%2 has no interrupted send")
                            .arg(resolveYear)
                            .arg(resolveNumber));
                    return 2;
                }
                out(QStringLiteral("%1/%2: %3 interrupted send(s) closed as %4")
                        .arg(resolveYear)
                        .arg(resolveNumber)
                        .arg(rows)
                        .arg(resolveSent ? QStringLiteral("sent") : QStringLiteral("failed")));
                module::finish();
                return 0;
            }
            // Orders an earlier run left in the middle of a send are reported and not sent again.
            // They set status 1 but do not stop this run's other groups.
            for (const QString &order : reminders.interrupted()) {
                err(QStringLiteral("%1: an earlier run stopped while sending it; not sent again "
                                   "(check with the supplier, then mark it in the reminder "
                                   "history)")
                        .arg(order));
                status = 1;
            }
            // In a dry run each group is only printed as "a enviar:" and send is never called. In
            // a real run each group is sent in turn, and a failure is counted without stopping the
            // rest.
            const QList<followup::ReminderGroup> due = reminders.due();
            int failed = 0;
            for (const followup::ReminderGroup &group : due) {
                const QString line = followup::Reminders::summary(group);
                if (options.dryRun) {
                    out(QStringLiteral("a enviar: ") + line);
                    continue;
                }
                const followup::ReminderOutcome outcome = reminders.send(group);
                if (outcome.sent) {
                    out(QStringLiteral("enviado: ") + line);
                } else {
                    out(QStringLiteral("falhou: ") + line);
                    err(line + QStringLiteral(": ") + outcome.reason);
                    status = 1;
                    ++failed;
                }
            }
            // With nothing due, status keeps whatever the interrupted orders set, so it is 0 or 1.
            if (due.isEmpty())
                out(QStringLiteral("nenhum lembrete a enviar"));
            // Only a real run can end with every group failed. For example, 3 due and 3 failed
            // gives 2, while 3 due and 1 failed gives 1. An empty list or a dry run never reaches
            // 2 here.
            module::finish();
            // nothing went out of what was due: the run did not work (the scheduler is told)
            if (!due.isEmpty() && failed == due.size()) {
                err(QStringLiteral("every reminder failed"));
                return 2;
            }
        } catch (const db::Error &e) {
            err(e.technicalText());
            return 2;
        } catch (const std::exception &e) {
            err(QString::fromUtf8(e.what()));
            return 2;
        }
    }
    // 0 when everything went out or nothing was due. 1 when some send failed or an interrupted
    // send is still owed.
    return status;
}
