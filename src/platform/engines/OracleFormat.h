#pragma once

#include "../db/DbExport.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace korva::engines {

// The number formats of TO_CHAR as the ERP's statements use them ("09", "FM999G999G990D00"):
// 9 a digit shown when significant, 0 a digit always shown, G and D the group and decimal
// separators (taken from nls, "DG", default ".,"), "," and "." literal separators, FM no
// padding. Without FM the text is padded to the format's width with one position for the sign.
// A number too large for the format gives "#" over the whole width.
KORVA_DB_EXPORT QString oracleNumberText(double value, const QString &format,
                                         const QString &nls = QString());

// TO_DATE: reads text by a format of DD, MM, YYYY, YY, HH24, HH, MI, SS; any other character
// of the format matches any separator. Returns nothing when the text does not fit.
KORVA_DB_EXPORT std::optional<QDateTime> oracleToDate(const QString &text, const QString &format);

} // namespace korva::engines
