/*
 * Writes off a purchase order, or cancels its write-off, each inside one transaction on the
 * "Data_Base" connection. Both calls return std::nullopt when the change was written. When no row
 * matched, they roll back and return the order's current stored state, which staleWriteOffText
 * turns into the user's message. A write-off also closes the entry notes whose divergences all
 * come from the order, after the order row is updated. orderOf and writeOffOf take the key and the
 * write-off, as the window read them, from the list query's current row.
 */
#include "OrderWriteOff.h"

#include "FollowUpSql.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"

namespace korva::followup {

namespace {

db::Connection &session()
{
    return db::Connection::byName(QStringLiteral("Data_Base"));
}

// Reads the order's state as it stands now. With no row, orderExists is false and the other fields
// stay default. An invalid date means the order is open.
WriteOff storedWriteOff(OrderKey order)
{
    db::Query q;
    q.setSql(QStringLiteral("SELECT /*PRG#1712*/ DATA_BAIXA, USUARIO_BAIXA, JUSTIFICATIVA_BAIXA "
                            "FROM KORVA_MAT.ORDEM_COMPRA WHERE ANO_ORDEM_COMPRA = :ano AND "
                            "NUMERO_ORDEM_COMPRA = :numero"));
    q.declareField(QStringLiteral("DATA_BAIXA"), db::FieldType::Date);
    q.paramByName(QStringLiteral("ano")).setAsInteger(order.year);
    q.paramByName(QStringLiteral("numero")).setAsInteger(order.number);
    q.open();
    WriteOff stored;
    stored.orderExists = !q.isEmpty();
    if (stored.orderExists) {
        stored.date = q.fieldByName(QStringLiteral("DATA_BAIXA")).asDate();
        stored.user = q.fieldByName(QStringLiteral("USUARIO_BAIXA")).asString();
        stored.reason = q.fieldByName(QStringLiteral("JUSTIFICATIVA_BAIXA")).asString();
    }
    return stored;
}

// The entry notes received against the order must all be acceptable (the server says why not);
// those whose divergences all come from the order are closed with the write-off's reason.
void closeOrderNotes(OrderKey order, const QString &reason, QDate date, const QString &user)
{
    db::Query validate;
    validate.setSql(
        {QStringLiteral("SELECT /*PRG#1712*/ "
                        "pkg_nota_entrada_validar_nota(NE.SEQUENCIAL_NOTA_ENTRADA) SEQUENCIAL"),
         QStringLiteral("  FROM KORVA_MAT.ORDEM_COMPRA_ENTREGUE OCE"),
         QStringLiteral(
             "  JOIN KORVA_MAT.ORDEM_COMPRA OC ON OCE.ANO_ORDEM_COMPRA = OC.ANO_ORDEM_COMPRA"),
         QStringLiteral("   AND OCE.NUMERO_ORDEM_COMPRA = OC.NUMERO_ORDEM_COMPRA"),
         QStringLiteral("  JOIN KORVA_MAT.NOTA_ENTRADA NE ON OCE.SEQUENCIAL_NOTA_ENTRADA = "
                        "NE.SEQUENCIAL_NOTA_ENTRADA"),
         QStringLiteral(" WHERE OC.NUMERO_ORDEM_COMPRA = :ORDEM_COMPRA AND OC.ANO_ORDEM_COMPRA = "
                        ":ANO_ORDEM_COMPRA")});
    validate.paramByName(QStringLiteral("ORDEM_COMPRA")).setAsInteger(order.number);
    validate.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsInteger(order.year);
    // Its rows are never read: opening it is what runs pkg_nota_entrada_validar_nota on each note
    // received against the order, before any note is closed.
    validate.open();

    db::Query notes;
    notes.setSql(
        {QStringLiteral("SELECT /*PRG#1712*/ N.SEQUENCIAL_NOTA_ENTRADA, "
                        "COUNT(N.SEQUENCIAL_NOTA_ENTRADA) QTDE_NOTA,"),
         QStringLiteral("       SUM(CASE WHEN N.ORIGEM = 'OC' THEN 1 ELSE 0 END) QTDE_ORIGEM_OC"),
         QStringLiteral("  FROM KORVA_MAT.NOTA_ENTRADA_DIVERGENCIA N"),
         QStringLiteral("  JOIN KORVA_MAT.ORDEM_COMPRA_ENTREGUE OCE ON OCE.SEQUENCIAL_NOTA_ENTRADA "
                        "= N.SEQUENCIAL_NOTA_ENTRADA"),
         QStringLiteral(
             "  JOIN KORVA_MAT.ORDEM_COMPRA O ON OCE.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA"),
         QStringLiteral("   AND OCE.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA"),
         QStringLiteral(
             " WHERE O.ANO_ORDEM_COMPRA = :ANO AND O.NUMERO_ORDEM_COMPRA = :ORDEM_COMPRA"),
         QStringLiteral(" GROUP BY N.SEQUENCIAL_NOTA_ENTRADA")});
    notes.paramByName(QStringLiteral("ANO")).setAsInteger(order.year);
    notes.paramByName(QStringLiteral("ORDEM_COMPRA")).setAsInteger(order.number);
    notes.open();
    // Notes without divergences drop out of the grouped join, so they are never closed here.
    for (notes.first(); !notes.eof(); notes.next()) {
        // Only notes whose divergences all have origin 'OC' are closed. With 3 divergences and 2
        // from 'OC', 2 ≠ 3 and the note is skipped; with 3 of 3 it is closed.
        if (notes.fieldByName(QStringLiteral("QTDE_ORIGEM_OC")).asInteger() !=
            notes.fieldByName(QStringLiteral("QTDE_NOTA")).asInteger())
            continue;
        db::Query close;
        close.setSql(
            {QStringLiteral("UPDATE /*PRG#1712*/ KORVA_MAT.NOTA_ENTRADA"),
             QStringLiteral(
                 "   SET USUARIO_BAIXA_DIVERGENCIA = :USUARIO, DATA_BAIXA_DIVERGENCIA = :DATA,"),
             QStringLiteral("       JUSTIFICATIVA_BAIXA_DIVERGEN = :JUSTIFICATIVA, SITUACAO = 'F'"),
             QStringLiteral(" WHERE SEQUENCIAL_NOTA_ENTRADA = :SEQUENCIAL AND SITUACAO <> 'F'")});
        close.paramByName(QStringLiteral("USUARIO")).setAsString(user);
        close.paramByName(QStringLiteral("DATA")).setAsDate(date);
        close.paramByName(QStringLiteral("JUSTIFICATIVA")).setAsString(reason);
        // Column 0 is SEQUENCIAL_NOTA_ENTRADA.
        close.paramByName(QStringLiteral("SEQUENCIAL")).setAsFloat(notes.field(0).asFloat());
        close.exec();
    }
}

} // namespace

OrderKey orderOf(db::Query &orders)
{
    return {int(orders.fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asInteger()),
            int(orders.fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asInteger())};
}

// These values become the match conditions of undoWriteOff, so they must be the ones the window
// showed.
WriteOff writeOffOf(db::Query &orders)
{
    WriteOff read;
    read.date = orders.fieldByName(QStringLiteral("DATA_BAIXA")).asDate();
    read.user = orders.fieldByName(QStringLiteral("USUARIO_BAIXA")).asString();
    read.reason = orders.fieldByName(QStringLiteral("JUSTIFICATIVA_BAIXA")).asString();
    return read;
}

std::optional<WriteOff> writeOff(OrderKey order, const QString &reason, QDate date,
                                 const QString &user)
{
    // Commit is reached only when every step gets through; a rollback or an exception ends before
    // it.
    db::Transaction transaction(session());
    db::Query off;
    off.setSql(baixaSql());
    off.paramByName(QStringLiteral("data_baixa")).setAsDate(date);
    off.paramByName(QStringLiteral("justificativa")).setAsString(reason);
    off.paramByName(QStringLiteral("usuario")).setAsString(user);
    off.paramByName(QStringLiteral("ordem_compra")).setAsInteger(order.number);
    off.paramByName(QStringLiteral("ano")).setAsInteger(order.year);
    // the order first: its row is then held until the commit, and a lost race closes no note
    if (off.exec() == 0) {
        transaction.rollback();
        return storedWriteOff(order);
    }
    closeOrderNotes(order, reason, date, user);
    transaction.commit();
    return std::nullopt;
}

std::optional<WriteOff> undoWriteOff(OrderKey order, const WriteOff &read)
{
    // Without a date read, there is no write-off to match.
    if (!read.date.isValid())
        return storedWriteOff(order); // nothing read to undo
    db::Transaction transaction(session());
    db::Query undo;
    undo.setSql(cancelaBaixaSql());
    undo.paramByName(QStringLiteral("ano")).setAsInteger(order.year);
    undo.paramByName(QStringLiteral("nro_compra")).setAsInteger(order.number);
    undo.paramByName(QStringLiteral("dia")).setAsDate(read.date);
    // The date read and the day after give the statement a one-day range for the stored write-off
    // date.
    undo.paramByName(QStringLiteral("dia_seguinte")).setAsDate(read.date.addDays(1));
    undo.paramByName(QStringLiteral("usuario")).setAsString(read.user);
    undo.paramByName(QStringLiteral("justificativa")).setAsString(read.reason);
    // Zero rows: the write-off was changed or cancelled since it was read, so nothing is undone.
    if (undo.exec() == 0) {
        transaction.rollback();
        return storedWriteOff(order);
    }
    transaction.commit();
    return std::nullopt;
}

// Three cases, in order: the order is gone, the order is open again, or the order is written off
// by someone. Year Y and number N are shown as "Y/N".
QString staleWriteOffText(OrderKey order, const WriteOff &stored)
{
    const QString name = QStringLiteral("%1/%2").arg(order.year).arg(order.number);
    QString state;
    if (!stored.orderExists)
        state = QStringLiteral("A ordem de compra %1 não existe mais.").arg(name);
    else if (!stored.date.isValid())
        state = QStringLiteral("A ordem de compra %1 está em aberto: sua baixa foi cancelada por "
                               "outro usuário.")
                    .arg(name);
    else
        state =
            QStringLiteral("A ordem de compra %1 foi baixada por %2 em %3: \"%4\".")
                .arg(name, stored.user.isEmpty() ? QStringLiteral("outro usuário") : stored.user,
                     format::dateText(stored.date), stored.reason);
    // Every case ends by saying that nothing was saved and the list was read again.
    return state + QStringLiteral(" Nada foi gravado; a lista foi lida novamente.");
}

} // namespace korva::followup
