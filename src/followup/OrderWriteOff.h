#pragma once

// An order's write-off and its undo, as two buyers may try them at once: each writes only over
// what its buyer read (an order still open; the very write-off shown), and otherwise leaves the
// stored one and says whose it is.
#include <QDate>
#include <QString>
#include <optional>

namespace korva::db {
class Query;
}

namespace korva::followup {

struct OrderKey
{
    int year = 0;
    int number = 0;
};

// A write-off as read or as stored: no date, the order is open.
struct WriteOff
{
    bool orderExists = true;
    QDate date;
    QString user;
    QString reason;
};

// The order and the write-off of a list's current row (ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA,
// DATA_BAIXA, USUARIO_BAIXA, JUSTIFICATIVA_BAIXA).
OrderKey orderOf(db::Query &orders);
WriteOff writeOffOf(db::Query &orders);

// Writes the order off with the reason, with its entry notes whose divergences all come from the
// order, in one transaction; nothing when another session wrote it off meanwhile. Nothing
// returned when written, else the write-off found.
std::optional<WriteOff> writeOff(OrderKey order, const QString &reason, QDate date,
                                 const QString &user);
// Opens the order again when its stored write-off is the one read; else nothing is written and
// the stored state is returned.
std::optional<WriteOff> undoWriteOff(OrderKey order, const WriteOff &read);

// What the buyer is told when the order is no longer as read.
QString staleWriteOffText(OrderKey order, const WriteOff &stored);

} // namespace korva::followup
