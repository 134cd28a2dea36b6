/*
 * A password prompt for a mail account. The constructor builds a read-only email field, a masked
 * password field and a "remember" box under the inherited toolbar, and adds a Confirm button ahead
 * of the inherited exit button. Confirm closes the form with Autenticou true only when the
 * password holds non-blank text. Exit closes it with Autenticou false, so the caller reads
 * Autenticou and the fields once the form has closed.
 */
#include "U_AutenticaSenha.h"

#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QFormLayout>
#include <QLabel>
#include <QToolBar>

namespace korva {

TF_AutenticaSenha::TF_AutenticaSenha(QWidget *parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_AutenticaSenha"));
    setWindowTitle(QStringLiteral("Autenticação da Senha de Email"));
    B_Sair->setText(QStringLiteral("C&ancelar"));
    B_Sair->setToolTip(QStringLiteral("Fechar a tela cancelando o processo"));
    B_Confirma = addToolButton(QStringLiteral("B_Confirma"), QStringLiteral("&Confirmar"),
                               QStringLiteral("Confirmar a Senha"));
    // "Cancelar" to the right of "Confirmar"
    for (QAction *a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Sair) {
            // Removing the action and adding it back makes it the last one on the toolbar. The
            // loop walks the list that actions() returned before the move, and break stops it once
            // the button has been moved.
            ToolBar1->removeAction(a);
            ToolBar1->addAction(a);
            break;
        }
    auto *form = new QFormLayout();
    edtEmail = new QLineEdit(clientArea());
    edtEmail->setObjectName(QStringLiteral("edtEmail"));
    // The email is shown but can be neither edited nor focused; nothing in this constructor fills
    // it.
    edtEmail->setEnabled(false);
    edtEmail->setFocusPolicy(Qt::NoFocus);
    edtSenha = new QLineEdit(clientArea());
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    cbGravaSenha = new QCheckBox(QStringLiteral("Lembrar Senha"), clientArea());
    cbGravaSenha->setObjectName(QStringLiteral("cbGravaSenha"));
    form->addRow(QStringLiteral("Email"), edtEmail);
    form->addRow(QStringLiteral("Senha"), edtSenha);
    form->addRow(QString(), cbGravaSenha);
    clientLayout()->addLayout(form);
    // With the email field taking no focus, the password field and the check box form the tab
    // chain between these fields.
    setTabOrder(edtSenha, cbGravaSenha);
    connect(B_Confirma, &QToolButton::clicked, this, ui::guarded([this] { B_ConfirmaClick(); }));
    resize(380, 170);
    FormCreate();
}

void TF_AutenticaSenha::FormShow()
{
    TF_Single_Form5::FormShow();
    edtSenha->setFocus(); // first in tab order
}

void TF_AutenticaSenha::B_ConfirmaClick()
{
    // The text is trimmed, so a password of only spaces counts as empty: "   " becomes "", the
    // message is shown and the form stays open with Autenticou unchanged.
    if (!edtSenha->text().trimmed().isEmpty()) {
        Autenticou = true;
        close();
        return;
    }
    ui::messageBox(QStringLiteral("Informe a senha e confirme!"), ui::Icon::Information);
    edtSenha->setFocus();
}

void TF_AutenticaSenha::B_SairClick()
{
    // Cleared explicitly, so cancelling after an earlier confirm on the same form still reports no
    // authentication.
    Autenticou = false;
    close();
}

} // namespace korva
