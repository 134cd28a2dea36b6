#pragma once

// The texts of what goes to a supplier (a notification, an e-mail, a reminder): placeholders such
// as "<NUMERO_ORDEM_COMPRA>" filled with their values, whatever their case. The notification
// window and the scheduled reminders fill them through here.
#include <QList>
#include <QString>
#include <QVariant>

namespace korva {

struct TTag
{
    QVariant variavel; // placeholder, e.g. "<NUMERO_ORDEM_COMPRA>"
    QVariant valor;
};

namespace followup {

QString fillTags(const QList<TTag> &tags, QString text);

} // namespace followup
} // namespace korva
