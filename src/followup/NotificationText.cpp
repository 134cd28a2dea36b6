/*
 * Fills each tag's placeholder in the text with its value, ignoring case.
 */
#include "NotificationText.h"

namespace korva::followup {

QString fillTags(const QList<TTag> &tags, QString text)
{
    // Tags apply in list order, so a value holding a later tag's placeholder is filled as well.
    for (const TTag &t : tags)
        text.replace(t.variavel.toString(), t.valor.toString(), Qt::CaseInsensitive);
    return text;
}

} // namespace korva::followup
