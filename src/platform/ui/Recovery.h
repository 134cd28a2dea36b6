#pragma once

// What the buyer is offered when a write fails for a reason that can be put right: another
// user changed the row (write mine, use the stored values, or leave it), or the server dropped
// the session (reconnect). The guard runs the failed action again when the answer asks for it.
#include <QDialog>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace korva::db {
class Conflict;
}

namespace korva::ui {

// Who changed the row and when, as the database knows it ("MARIA em 15/12/2026 10:02"), or
// nothing.
using ConflictAuthor = std::function<QString(const db::Conflict &)>;

// The conflict window: the message, and per column what was read, what is stored now and what
// was typed.
class ConflictDialog : public QDialog
{
    Q_OBJECT
public:
    enum Choice { Mine, Stored, Leave };
    ConflictDialog(const db::Conflict &conflict, const QString &author, QWidget *parent = nullptr);

    QLabel *lblMensagem;
    QTableWidget *gridValores;
    QPushButton *B_GravarMeu;
    QPushButton *B_UsarGravado;
    QPushButton *B_Cancelar;
    Choice choice() const { return m_choice; }

private:
    Choice m_choice = Leave;
};

// Offered for a conflict or a lost connection: nothing when the failure is neither (it goes to
// the error window), true when the action is to run again, false when it ends here.
std::optional<bool> offerRecovery(const std::exception &error, const ConflictAuthor &author = {});

} // namespace korva::ui
