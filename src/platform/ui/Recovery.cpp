/*
 * Turns a failed database write into an offer to the user. offerRecovery looks at the dynamic type
 * of the exception. For a db::Conflict it shows a ConflictDialog built from the conflict's columns
 * and applies the choice through the conflict's query. For a db::Busy it asks a connection outside
 * any transaction who holds the row and shows the answer. For a db::ConnectionLost it asks whether
 * to reconnect, then reconnects every lost connection and asks again on each failure. The optional
 * result tells the caller whether to run the action again, end it, or leave the failure to the
 * error window.
 */
#include "Recovery.h"

#include "Guard.h"
#include "MessageBox.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace korva::ui {

namespace {

// Text for one grid cell. An invalid or null value and a value whose display text comes out empty
// both read "(vazio)", so an empty value is never shown as a blank cell.
QString shown(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(vazio)");
    // a date read as a date and time shows as the date the buyer typed
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().time() == QTime(0, 0))
        return format::displayText(value.toDateTime().date(), QString());
    const QString text = format::displayText(value, QString());
    return text.isEmpty() ? QStringLiteral("(vazio)") : text;
}

// The parent for the dialogs shown here. The active modal widget comes first, so a dialog raised
// while a modal window is open belongs to that window rather than to the one beneath it. Otherwise
// it is the active window, which may be null.
QWidget *activeWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// Reconnects every connection whose lost() is true. A db::Error from any reconnect asks whether to
// try again, and Yes restarts the pass from the first connection, checking lost() again for each
// one. The result is true only when a whole pass ends without an error, and false as soon as the
// user answers anything but Yes.
bool reconnectLost()
{
    for (;;) {
        try {
            for (db::Connection *connection : db::Connection::all())
                if (connection->lost())
                    connection->reconnect();
            return true;
        } catch (const db::Error &e) {
            // The driver's message is put into the question, so the user can decide whether
            // another attempt is worth it.
            if (messageBox(QStringLiteral("Não foi possível reconectar: %1\n\nTentar de novo?")
                               .arg(e.message()),
                           Icon::Warning, Button::Yes | Button::No) != Button::Yes)
                return false;
        }
    }
}

} // namespace

// Builds the message label, the four-column read-only grid with one row per column of the
// conflict, and the three buttons. m_choice stays Leave unless one of the two write buttons sets
// it before accepting, so closing the dialog by any other way counts as Leave.
ConflictDialog::ConflictDialog(const db::Conflict &conflict, const QString &author, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Conflito"));
    setWindowTitle(QStringLiteral("Registro alterado por outro usuário"));
    auto *layout = new QVBoxLayout(this);
    QString text = conflict.message();
    // The author line is added only when the caller's ConflictAuthor produced a text.
    if (!author.isEmpty())
        text += QStringLiteral("\nÚltima alteração: %1.").arg(author);
    lblMensagem = new QLabel(text, this);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setWordWrap(true);
    layout->addWidget(lblMensagem);

    const db::Query *query = conflict.query();
    // One row per conflicting column and a fixed four columns, matching the header labels set just
    // below.
    gridValores = new QTableWidget(int(conflict.columns().size()), 4, this);
    gridValores->setObjectName(QStringLiteral("gridValores"));
    gridValores->setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Você leu"),
                                            QStringLiteral("Gravado agora"),
                                            QStringLiteral("Você digitou")});
    gridValores->verticalHeader()->hide();
    gridValores->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridValores->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    int row = 0;
    // The field is shown by the query's display label when the conflict carries a query, else by
    // its raw field name. For a column the user did not change, the last cell reads "(não
    // alterado)" instead of a value.
    for (const db::Conflict::Column &c : conflict.columns()) {
        const QStringList cells{
            query ? query->displayLabel(c.field) : c.field, shown(c.read), shown(c.stored),
            c.changedByUser() ? shown(c.typed) : QStringLiteral("(não alterado)")};
        for (int col = 0; col < cells.size(); ++col)
            gridValores->setItem(row, col, new QTableWidgetItem(cells[col]));
        ++row;
    }
    // as tall as its rows
    gridValores->setFixedHeight(gridValores->horizontalHeader()->sizeHint().height() +
                                gridValores->verticalHeader()->defaultSectionSize() * row +
                                2 * gridValores->frameWidth() + 2);
    // A conflict with no columns shows only the message, without an empty grid.
    gridValores->setVisible(!conflict.columns().isEmpty());
    layout->addWidget(gridValores);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch();
    B_GravarMeu = new QPushButton(QStringLiteral("&Gravar o que eu digitei"), this);
    B_GravarMeu->setObjectName(QStringLiteral("B_GravarMeu"));
    B_UsarGravado = new QPushButton(QStringLiteral("&Usar o que está gravado"), this);
    B_UsarGravado->setObjectName(QStringLiteral("B_UsarGravado"));
    B_Cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    B_Cancelar->setObjectName(QStringLiteral("B_Cancelar"));
    // a deleted row has nothing to write over nor to take
    B_GravarMeu->setVisible(!conflict.deleted());
    B_UsarGravado->setVisible(!conflict.deleted());
    for (QPushButton *b : {B_GravarMeu, B_UsarGravado, B_Cancelar})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // Cancel is the default button, so Enter in the dialog rejects it and leaves the choice at
    // Leave rather than writing anything.
    B_Cancelar->setDefault(true);
    connect(B_GravarMeu, &QPushButton::clicked, this, [this] {
        m_choice = Mine;
        accept();
    });
    connect(B_UsarGravado, &QPushButton::clicked, this, [this] {
        m_choice = Stored;
        accept();
    });
    connect(B_Cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The width is fixed at 640 while the height follows the contents, which include the grid's
    // fixed height computed above.
    resize(640, sizeHint().height());
}

// The dialog's exec() result is not used. Only choice() decides what happens, so Escape or the
// title-bar close ends as Leave. The query may be null, and every use of it is guarded.
std::optional<bool> offerRecovery(const std::exception &error, const ConflictAuthor &author)
{
    if (const auto *conflict = dynamic_cast<const db::Conflict *>(&error)) {
        // The author is looked up only when a callback was passed. An empty function gives an
        // empty author, and then no author line is shown.
        ConflictDialog dialog(*conflict, author ? author(*conflict) : QString(), activeWindow());
        dialog.exec();
        db::Query *query = conflict->query();
        switch (dialog.choice()) {
        case ConflictDialog::Mine:
            // what the buyer typed goes over the other's values; where the buyer typed nothing
            // the other's value stays, and the action runs again
            if (query)
                query->takeStoredValues(*conflict, true);
            // true makes the caller run the failed action again, now with the merged values in the
            // query.
            return true;
        case ConflictDialog::Stored:
            // useStored is called only when it is set, and it runs before the query takes the
            // stored values.
            if (conflict->useStored)
                conflict->useStored();
            // After taking the stored values, a query that writes each row as it is edited and is
            // still being edited is posted at once through runGuarded. A query with cached
            // updates, or one already in Browse, is left for its own save. Either way the action
            // is not repeated.
            if (query) {
                query->takeStoredValues(*conflict);
                // a row written as it is edited is written now; a window's record waits for
                // its save
                if (!query->cachedUpdates() && query->state() != db::DataSetState::Browse)
                    runGuarded([query] { query->post(); });
            }
            return false;
        case ConflictDialog::Leave:
            return false;
        }
        return false;
    }
    if (const auto *busy = dynamic_cast<const db::Busy *>(&error)) {
        // PostgreSQL named the table whose row it waited for: who holds it, now that this
        // session's transaction is rolled back and may ask
        const QString table = busy->table();
        // Without a table name there is nothing to ask, so the failure goes on to the error
        // window.
        if (table.isEmpty())
            return std::nullopt;
        QStringList holders;
        // The connections are asked in order. Only those that are connected and not inside a
        // transaction qualify, and asking stops at the first one that returns a non-empty list. If
        // none does, the message is built from an empty list.
        for (db::Connection *connection : db::Connection::all())
            if (holders.isEmpty() && connection->isConnected() && !connection->inTransaction())
                holders = connection->lockHolders(table, busy->tuple());
        // The user is only told, and false ends the action without repeating it.
        messageBox(db::Busy::heldText(holders), Icon::Warning);
        return false;
    }
    if (const auto *lost = dynamic_cast<const db::ConnectionLost *>(&error)) {
        // work that may be stored already is not repeated unasked
        const QString question =
            lost->message() + (lost->uncertain()
                                   ? QStringLiteral("\n\nReconectar agora?")
                                   : QStringLiteral("\n\nReconectar agora? A operação é "
                                                    "repetida em seguida."));
        // Any answer but Yes ends the action and leaves the connections as they are.
        if (messageBox(question, Icon::Warning, Button::Yes | Button::No) != Button::Yes)
            return false;
        // After a successful reconnect, the action repeats only when the loss was not uncertain.
        // An uncertain write is not run twice, which matches the question, since it promised no
        // repeat in that case.
        return reconnectLost() && !lost->uncertain();
    }
    // Any other exception is not handled here, and nullopt sends it on to the error window.
    return std::nullopt;
}

} // namespace korva::ui
