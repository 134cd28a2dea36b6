/*
 * Asks for the reason for writing off the order selected in the follow-up detail window. On OK it
 * hands that order, the reason, the date and the database user to the write-off routine. The
 * dialog must be opened with the detail window as its parent: it reads the current order from that
 * window's supplier query and refreshes it afterwards.
 */
#include "U_Justificativa_Baixa_Ordem.h"

#include "U_Detalhe_Follow_Up.h"

#include "OrderWriteOff.h"

#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/MessageBox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korva {

std::function<QDate()> TF_Justificativa_Baixa_Ordem::today = [] { return QDate::currentDate(); };

TF_Justificativa_Baixa_Ordem::TF_Justificativa_Baixa_Ordem(QWidget *parent) : TFilter(parent)
{
    setObjectName(QStringLiteral("F_Justificativa_Baixa_Ordem"));
    setWindowTitle(QStringLiteral("Justificativa de Baixa da Ordem de Compra"));
    B_OK->setText(QStringLiteral("&Aceitar"));
    body()->addWidget(new QLabel(QStringLiteral("Justificativa Baixa"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(30); // the width of the justification columns
    // Each typed change is made upper case; the caret position is saved first because setText
    // moves the caret to the end.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int caret = Edit1->cursorPosition();
        Edit1->setText(text.toUpper());
        Edit1->setCursorPosition(caret);
    });
    body()->addWidget(Edit1);
    resize(420, 110);
    Edit1->clear(); // FormCreate
}

void TF_Justificativa_Baixa_Ordem::B_OKClick()
{
    if (Edit1->text().isEmpty()) {
        ui::messageBox(QStringLiteral("Digite uma Justificativa para a Baixa!"), ui::Icon::Error);
        Edit1->setFocus();
        db::abort();
    }
    // the order of the detail window this dialog was opened from
    auto *detail = qobject_cast<TF_Detalhe_Follow_up *>(parentWidget());
    // Any other parent, a closed query or an empty order list closes the dialog as rejected, and
    // nothing is written off.
    if (!detail || !detail->Q_Fornecedor->isActive() || detail->Q_Fornecedor->isEmpty()) {
        ui::messageBox(QStringLiteral("Não há ordem de compra na lista."), ui::Icon::Information);
        reject();
        return;
    }
    const followup::OrderKey order = followup::orderOf(*detail->Q_Fornecedor);
    const std::optional<followup::WriteOff> stored =
        followup::writeOff(order, Edit1->text(), today(), GetDatabaseUser());
    // the detail window shows the order where it now belongs
    detail->readOrders();
    // The dialog closes before the warning, so the message appears over the detail window; it is
    // shown only when writeOff returned a value.
    accept();
    if (stored)
        ui::messageBox(followup::staleWriteOffText(order, *stored), ui::Icon::Warning);
    detail->cxGrid3->setFocus();
}

} // namespace korva
