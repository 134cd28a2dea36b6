#pragma once

#include "../db/DbExport.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace korva::format {

// The workstation's regional settings as the module uses them (Brazilian by default).
struct KORVA_DB_EXPORT Settings
{
    QChar decimalSeparator = u',';
    QChar thousandSeparator = u'.';
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy"); // Qt spelling of "dd/mm/yyyy"
    QString longTimeFormat = QStringLiteral("HH:mm:ss");
};

KORVA_DB_EXPORT Settings &settings();

// Formats a number by a display pattern: '0' a digit always shown, '#' a digit shown when
// significant, ',' (anywhere among the digits) asks for thousand separators, '.' the decimal
// point, ';' separates the pattern for negative values (and a third one for zero), quoted text
// and any other character are literal. Rounds half away from zero. An empty pattern gives the
// shortest text of the number.
KORVA_DB_EXPORT QString formatFloat(const QString &pattern, double value);

// The shortest text of a number with the decimal separator of the settings ("1234,5").
KORVA_DB_EXPORT QString floatToText(double value);

// The number with exactly `decimals` digits after the separator and no thousand separators
// ("fixed"), or with thousand separators ("number"); at most 18 significant digits.
KORVA_DB_EXPORT QString fixedText(double value, int decimals);
KORVA_DB_EXPORT QString numberText(double value, int decimals);

// "dd/mm/yyyy"; a date-time adds its time only when it has one.
KORVA_DB_EXPORT QString dateText(const QDate &date);
KORVA_DB_EXPORT QString dateTimeText(const QDateTime &value);

// Reads a date typed in the short date format; day and month may have one digit, a two-digit
// year is taken in the current century. Returns an invalid date when the text is not a date.
KORVA_DB_EXPORT QDate parseDate(const QString &text);

// Reads a number typed with the settings' separators ("1.234,56", "1234,56", "-0,5"); nothing
// when the text is not a number in that convention ("10.5" is refused, never read as 105).
KORVA_DB_EXPORT std::optional<double> parseNumber(const QString &text);

// Text of any value for the screen: numbers by pattern, dates by the short date format.
KORVA_DB_EXPORT QString displayText(const QVariant &value, const QString &pattern = QString());

// Text of any value as the module converts values to text (variant to string).
KORVA_DB_EXPORT QString variantToText(const QVariant &value);

} // namespace korva::format
