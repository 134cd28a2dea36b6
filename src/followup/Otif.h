#pragma once

// On time, in full: how reliably a supplier delivers. Among the approved item lines of sent
// orders whose promised day lies in a period and has passed, the share received complete by that
// day, by the goods receipts' dates. Counted twice: against the order's first promise (the
// original date, or the current one when it never moved) and against the current one. Calendar
// days only. What became of each order's lines is kept by the database itself (the summary its
// triggers maintain); the figures here are sums of it over the period.
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace korva::db {
class Query;
}

namespace korva::followup::otif {

// Promised days from `from` to `to`, both included; only days before today count as due.
struct Period
{
    QDate from, to;
};
// The twelve months up to today.
Period lastTwelveMonths(const QDate &today);

// What became of the lines due against one promise.
struct Counts
{
    int due = 0;         // promised in the period, day passed
    int onTime = 0;      // received complete by the promised day
    int late = 0;        // complete, but after it
    int shortLines = 0;  // the order was written off before the line was complete
    int openOverdue = 0; // still owed
    int unknown = 0;     // complete, but its receipts do not tell when: left out of the share
    // on time over the lines known; none when no line is known
    std::optional<double> percent() const;
};

// "87,5 %", or "sem dados" when nothing known was due.
QString text(const Counts &counts);

struct Score
{
    Counts original, current;
};

// Which orders count: the company (0 for every one the user may see) and the supplier (0 for
// every one).
struct Scope
{
    int company = 0;
    int supplier = 0;
};

// The due lines' counts per supplier (DEVIDAS_, NO_PRAZO_, ATRASADAS_, INCOMPLETAS_, VENCIDAS_
// and DESCONHECIDAS_ of ORIGINAL and ATUAL), with OTIF_ORIGINAL and OTIF_ATUAL as percentages
// (NULL when nothing known was due). Parameters DE, ATE, EMPRESA, FORNECEDOR (0: every supplier,
// unless oneSupplier: the statement then finds that supplier's rows by its key).
QString suppliersSql(bool oneSupplier = false);

// Sets a statement's DE, ATE, EMPRESA and FORNECEDOR.
void bindParameters(db::Query &q, const Period &period, const Scope &scope);

// Every supplier's score in the scope (suppliers with nothing due are absent).
QHash<int, Score> scores(const Period &period, const Scope &scope);
// One supplier's score (nothing due: every count 0).
Score score(const Period &period, const Scope &scope);

// The orders of the scope with lines due (only those with lines that lowered the score: late,
// short or still owed), the most such lines first: ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA,
// ORDEM_COMPRA (year/number), NUMERO_ORDEM, PROMESSA_ORIGINAL, PROMESSA_ATUAL, FORA_ORIGINAL and
// FORA_ATUAL (those lines) and the counts of both promises as suppliersSql has them.
QString ordersSql(bool loweringOnly = true);

} // namespace korva::followup::otif
