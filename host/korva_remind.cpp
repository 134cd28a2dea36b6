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
#include <QSqlQuery>
#include <cstdio>
#include <sys/prctl.h>

using namespace korva;

namespace {

void out(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void err(const QString &line)
{
    std::fprintf(stderr, "korva-remind: %s\n", qPrintable(line));
}

} // namespace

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
        "Exit status: 0 all went out (or nothing was due), 1 some failed (tried again by the\n"
        "next run) or an earlier run stopped in the middle of a send, 2 bad input, no database\n"
        "or another run in progress.\n"
        "Example: korva-remind --db sqlite:demo-db --dry-run --date 2026-12-20");
    const QCommandLineOption dryRun("dry-run", "Tells what would be sent; changes nothing.");
    parser.addOption({"db",
                      "The database: sqlite:DIR or postgresql://user@host:port/db (the password "
                      "comes from KORVA_DB_PASSWORD or the installation file).",
                      "spec"});
    parser.addOption({"user", "SQLite: the database user of the session.", "name", "COMPRADOR"});
    parser.addOption({"company", "Only this company's orders; 0: every company.", "n", "0"});
    parser.addOption({"supplier", "Only this supplier's orders; 0: every supplier.", "n", "0"});
    parser.addOption(dryRun);
    parser.addOption({"date", "Runs as if on that day (YYYY-MM-DD); default today.", "day"});
    if (const int done = cli::parse(parser, argc, argv, "korva-remind"); done >= 0)
        return done;
    const auto refuse = [](const QString &why) { return cli::refuse("korva-remind", why); };
    if (parser.value("db").trimmed().isEmpty())
        return refuse(QStringLiteral("--db is required"));
    followup::ReminderOptions options;
    if (const int bad =
            cli::wholeNumbers(parser, "korva-remind",
                              {{"company", &options.company}, {"supplier", &options.supplier}});
        bad >= 0)
        return bad;
    options.dryRun = parser.isSet(dryRun);
    QDate day;
    if (parser.isSet("date")) {
        day = QDate::fromString(parser.value("date"), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid())
            return refuse(QStringLiteral("--date is a day as YYYY-MM-DD, not \"%1\"")
                              .arg(parser.value("date")));
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the reports are drawn without a window
    QApplication app(argc, argv);
    QApplication::setApplicationName("korva-remind");
    erpdb::ensureRoutinesRegistered();
    QSqlDatabase db;
    try {
        engines::Target target = db::commandLineTarget(parser.value("db"));
        if (target.kind == engines::Kind::SQLite)
            target.user = parser.value("user");
        db = erpdb::openSession(target, "korva-remind",
                                int(options.company > 0 ? options.company : 1), 1);
    } catch (const erpdb::SchemaVersionError &e) {
        err(e.commandText(parser.value("db")));
        return 2;
    } catch (const std::exception &e) {
        err(QString::fromUtf8(e.what()));
        return 2;
    }
    int status = 0;
    {
        engines::RunLock lock(db, QStringLiteral("korva-remind"));
        if (!lock.acquired()) {
            err(QStringLiteral("another run is in progress on this database"));
            return 2;
        }
        try {
            module::startUp();
            module::synchronise(&db);
            if (day.isValid()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT kit_set('today', ?) FROM dual"));
                q.addBindValue(day.toString(Qt::ISODate));
                if (!q.exec())
                    throw db::Error(QStringLiteral("the session's day could not be set"));
            }
            followup::Reminders reminders(options);
            for (const QString &order : reminders.interrupted()) {
                err(QStringLiteral("%1: an earlier run stopped while sending it; not sent again "
                                   "(check with the supplier, then mark it in the reminder "
                                   "history)")
                        .arg(order));
                status = 1;
            }
            const QList<followup::ReminderGroup> due = reminders.due();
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
                }
            }
            if (due.isEmpty())
                out(QStringLiteral("nenhum lembrete a enviar"));
            module::finish();
        } catch (const db::Error &e) {
            err(e.technicalText());
            return 1;
        } catch (const std::exception &e) {
            err(QString::fromUtf8(e.what()));
            return 1;
        }
    }
    return status;
}
