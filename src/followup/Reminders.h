#pragma once

// Reminders of overdue deliveries, sent by themselves: for every supplier (or head-office group)
// with overdue pending orders, the highest escalation level due decides the text and the
// channel; the supplier gets the "Relação de Entregas Pendentes" of those orders by e-mail or as
// a stored notification, and each order's level is recorded so that it goes once.
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace korva::followup {

struct ReminderOptions
{
    qint64 company = 0;  // 0: every company
    qint64 supplier = 0; // 0: every supplier
    bool dryRun = false; // tell what would go, change nothing
};

struct ReminderOrder
{
    int year = 0;
    int number = 0;
    QString document; // NUMERO_ORDEM
    int supplier = 0;
    int level = 0;
    int daysLate = 0;
    QDate promise;      // the promised day the level counts from
    bool retry = false; // a failed send of this level is tried again
    // the supplier's own name, address, entity, and its level's channel and texts
    QString supplierName;
    QString address;
    QVariant entity;
    QString channel, subject, text;
};

// One reminder: a supplier, or the suppliers of one head office together.
struct ReminderGroup
{
    int company = 0;
    QList<int> suppliers;
    int recipient = 0; // the supplier the reminder is addressed to
    QString recipientName;
    QString address; // its e-mail
    QVariant entity; // its entity (notifications)
    int level = 0;   // the highest level due among the orders
    QString channel; // "N" stored notification, "E" e-mail
    QString subject;
    QString text;
    QList<ReminderOrder> orders;
};

struct ReminderOutcome
{
    bool sent = false;
    QString reason; // why not (never a password)
};

class Reminders
{
public:
    // The session's "today" is the day the run is made for (the kit's sysdate() follows it).
    explicit Reminders(const ReminderOptions &options);

    // the reminders due, in company and supplier order
    QList<ReminderGroup> due();
    // reminders a run stopped in the middle of: handed over, outcome unknown ("ano/numero nível"),
    // of orders still owed
    QStringList interrupted();
    // closes an interrupted send of the order as sent or as failed (tried again by the next run);
    // the rows closed
    int resolve(int year, int number, bool sent);
    // renders the PDF, sends or stores it and records each order's level
    ReminderOutcome send(const ReminderGroup &group);
    // the reminder's "Relação de Entregas Pendentes" as PENDENCIAS.PDF in the folder
    QString renderPdf(const ReminderGroup &group, const QString &folder);
    // the selection statement (for plans and benchmarks)
    static QString dueStatement();

    // the one-line summary of a reminder
    static QString summary(const ReminderGroup &group);

private:
    void checkLevels();
    static ReminderGroup finished(ReminderGroup group);
    void record(const ReminderGroup &group, const QString &situation, const QString &reason);
    ReminderOutcome sendMail(const ReminderGroup &group, const QString &pdf);
    ReminderOutcome storeNotification(const ReminderGroup &group, const QString &pdf);

    ReminderOptions m_options;
    QSet<QString> m_counted; // the orders of the attempt whose try was counted
};

} // namespace korva::followup
