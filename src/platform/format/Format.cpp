/*
 * Formats numbers and dates for display and reads typed text back, all with the separators and
 * date and time formats of the one Settings object returned by settings(). formatFloat splits a
 * display pattern into sections, parses the chosen one into a Section, takes rounded digits from
 * roundedDigits and groups them with groupThousands. floatToText, fixedText and numberText format
 * numbers without a pattern. parseDate and parseNumber read typed text in the same convention, and
 * displayText and variantToText choose a formatter by the type held in a QVariant.
 */
#include "Format.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace korva::format {

Settings &settings()
{
    // One instance for the whole program: a change to its fields affects every later call of these
    // functions.
    static Settings s;
    return s;
}

namespace {

// One parsed pattern section: minInt counts the integer places from the first '0' on, minDec is
// the place of the last '0' after the point, maxDec the number of decimal places; "#,##0.00" gives
// thousands, minInt 1, minDec 2, maxDec 2.
struct Section
{
    QString prefix;
    QString suffix;
    bool thousands = false;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool hasDigits = false;
};

QStringList splitSections(const QString &pattern)
{
    QStringList sections;
    QString current;
    QChar quote;
    // A ';' inside quotes belongs to the text; the quotes are kept for parseSection to drop, and
    // an unclosed quote takes the rest of the pattern.
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    sections << current;
    return sections;
}

Section parseSection(const QString &text)
{
    Section s;
    bool afterPoint = false;
    bool seenDigit = false;
    int intPlaceholders = 0;
    int firstZeroInt = -1;
    int decPlaceholders = 0;
    int lastZeroDec = 0;
    QString literalRun;
    QChar quote;
    for (QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                literalRun += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'0' || c == u'#') {
            if (!seenDigit) {
                s.prefix = literalRun;
                literalRun.clear();
            }
            seenDigit = true;
            if (afterPoint) {
                ++decPlaceholders;
                if (c == u'0')
                    lastZeroDec = decPlaceholders;
            } else {
                if (c == u'0' && firstZeroInt < 0)
                    firstZeroInt = intPlaceholders;
                ++intPlaceholders;
            }
        } else if (c == u'.' && !afterPoint) {
            if (!seenDigit) {
                s.prefix = literalRun;
                literalRun.clear();
            }
            seenDigit = true;
            afterPoint = true;
        } else if (c == u',') {
            s.thousands = true;
        } else {
            // Literal text met after the first placeholder collects here until the end and becomes
            // the suffix, so "0-0" prints 5 as "05-"; a second '.' is also literal.
            literalRun += c;
        }
    }
    if (seenDigit)
        s.suffix = literalRun;
    else
        s.prefix = literalRun;
    s.hasDigits = seenDigit;
    s.minInt = firstZeroInt < 0 ? 0 : intPlaceholders - firstZeroInt;
    s.minDec = lastZeroDec;
    s.maxDec = decPlaceholders;
    return s;
}

// Decimal digits of |value| rounded half away from zero to `decimals` places, read from its
// 15 significant digits so that binary noise (0.30000000000000004) does not decide a rounding.
void roundedDigits(double value, int decimals, QString &intPart, QString &fracPart)
{
    const QString e = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde±x
    QString mantissa = e.left(1) + e.mid(2, 14);
    const int exponent = e.mid(e.indexOf(u'e') + 1).toInt();
    // digits before the point = exponent + 1
    int pointPos = exponent + 1;
    // A value below 1 gets leading zeros so the point falls after the first digit: 0.0456 has
    // exponent -2, so two zeros are prepended and the digits read "0" then "0456...".
    if (pointPos <= 0) {
        mantissa.prepend(QString(-pointPos + 1, u'0'));
        pointPos = 1;
    }
    // Padding with zeros makes the digit at pointPos + decimals exist however many places are
    // asked for.
    if (mantissa.size() < pointPos + decimals + 1)
        mantissa += QString(pointPos + decimals + 1 - mantissa.size(), u'0');
    QString kept = mantissa.left(pointPos + decimals);
    // The next digit decides, on the absolute value, hence half away from zero: 2.675 to 2 places
    // keeps "267", sees '5' and gives "268"; 9.995 carries through every digit to "1000" with
    // pointPos 2, giving "10" and "00".
    const bool roundUp = mantissa.at(pointPos + decimals) >= u'5';
    if (roundUp) {
        int i = int(kept.size()) - 1;
        while (i >= 0) {
            if (kept[i] == u'9') {
                kept[i] = u'0';
                --i;
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        if (i < 0) {
            kept.prepend(u'1');
            ++pointPos;
        }
    }
    intPart = kept.left(pointPos);
    fracPart = kept.mid(pointPos);
    // The zeros prepended for a small value are dropped, keeping one so intPart is never empty.
    while (intPart.size() > 1 && intPart.startsWith(u'0'))
        intPart.remove(0, 1);
}

QString groupThousands(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes before each digit that starts a group of three counted from the right:
        // "1234567" gives "1.234.567" with the default settings.
        if (i > 0 && (n - i) % 3 == 0)
            out += settings().thousandSeparator;
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString formatFloat(const QString &pattern, double value)
{
    if (pattern.isEmpty())
        return floatToText(value);
    const QStringList sections = splitSections(pattern);
    QString text = sections.at(0);
    bool writeSign = value < 0;
    // A negative value with its own section gets no '-': that section writes its own sign, if any.
    // The zero section is chosen by the unrounded value.
    if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty()) {
        text = sections.at(1);
        writeSign = false;
    } else if (value == 0 && sections.size() >= 3 && !sections.at(2).isEmpty()) {
        text = sections.at(2);
    }
    const Section s = parseSection(text);
    // A section with no placeholders prints its literal text alone.
    if (!s.hasDigits)
        return s.prefix;

    QString intPart, fracPart;
    roundedDigits(value, s.maxDec, intPart, fracPart);
    // Trailing zeros go down to minDec: "0.0#" prints 1.5 as "1,5" and 1.25 as "1,25".
    while (fracPart.size() > s.minDec && fracPart.endsWith(u'0'))
        fracPart.chop(1);
    // With no '0' before the point a zero integer part disappears: "#.00" prints 0.5 as ",50".
    if (intPart == QStringLiteral("0") && s.minInt == 0)
        intPart.clear();
    while (intPart.size() < s.minInt)
        intPart.prepend(u'0');
    const auto nonZero = [](const QString &digits) {
        return std::any_of(digits.begin(), digits.end(), [](QChar c) { return c != u'0'; });
    };
    if (!nonZero(intPart) && !nonZero(fracPart))
        writeSign = false; // a value that rounds to zero shows no sign
    if (s.thousands)
        intPart = groupThousands(intPart);
    QString out = s.prefix;
    if (writeSign)
        out += u'-';
    out += intPart;
    if (!fracPart.isEmpty())
        out += settings().decimalSeparator + fracPart;
    return out + s.suffix;
}

QString floatToText(double value)
{
    // Negative zero also compares equal to 0 and prints "0".
    if (value == 0)
        return QStringLiteral("0");
    QString text = QString::number(value, 'g', 15);
    // Exponent forms are uppercased: 1.5e+20 gives "1,5E+20".
    if (text.contains(u'e'))
        return text.replace(u'.', settings().decimalSeparator).toUpper();
    return text.replace(u'.', settings().decimalSeparator);
}

QString fixedText(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(u'-') && text.mid(1).toDouble() == 0)
        text.remove(0, 1);
    return text.replace(u'.', settings().decimalSeparator);
}

QString numberText(double value, int decimals)
{
    const QString fixed = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype dot = fixed.indexOf(u'.');
    QString out = groupThousands(dot < 0 ? fixed : fixed.left(dot));
    if (dot >= 0)
        out += settings().decimalSeparator + fixed.mid(dot + 1);
    // The sign is added only when the rounded text is not zero, as in fixedText.
    if (value < 0 && fixed.toDouble() != 0)
        out.prepend(u'-');
    return out;
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(settings().shortDateFormat) : QString();
}

QString dateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    if (value.time() == QTime(0, 0))
        return dateText(value.date());
    return dateText(value.date()) + u' ' + value.time().toString(settings().longTimeFormat);
}

QDate parseDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'/');
    if (parts.size() < 2 || parts.size() > 3)
        return QDate();
    bool okDay = false, okMonth = false, okYear = true;
    const int day = parts.at(0).trimmed().toInt(&okDay);
    const int month = parts.at(1).trimmed().toInt(&okMonth);
    int year = QDate::currentDate().year();
    if (parts.size() == 3) {
        const QString y = parts.at(2).trimmed();
        year = y.toInt(&okYear);
        // Day comes first; without a year the current one is used; one or two digits below 50 go
        // to 2000 and up, others to 1900 and up: "5/3/07" is 5 March 2007, "5/3/75" 5 March 1975.
        if (okYear && y.size() <= 2)
            year += year < 50 ? 2000 : 1900;
    }
    if (!okDay || !okMonth || !okYear)
        return QDate();
    // An out-of-range day or month gives an invalid QDate.
    return QDate(year, month, day);
}

std::optional<double> parseNumber(const QString &text)
{
    // sign, integer digits (thousand separators only between whole groups of three), an
    // optional decimal part and exponent; anything else is not a number in this convention
    const QString t = text.trimmed();
    const QChar thousand = settings().thousandSeparator;
    const QChar decimal = settings().decimalSeparator;
    QString plain;
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (i < n && (t.at(i) == u'-' || t.at(i) == u'+'))
        plain += t.at(i++);
    int groupDigits = 0;
    int intDigits = 0;
    bool grouped = false;
    while (i < n && (isDigit(t.at(i)) || t.at(i) == thousand)) {
        if (t.at(i) == thousand) {
            // A separator needs digits before it; the first group may have one to three digits,
            // each later one exactly three. "10.5" passes its separator but ends in a one-digit
            // group, refused after the loop; "1.234,56" becomes "1234.56".
            if (intDigits == 0 || (grouped ? groupDigits != 3 : groupDigits > 3))
                return std::nullopt;
            grouped = true;
            groupDigits = 0;
        } else {
            plain += t.at(i);
            ++groupDigits;
            ++intDigits;
        }
        ++i;
    }
    if (grouped && groupDigits != 3)
        return std::nullopt;
    int fracDigits = 0;
    if (i < n && t.at(i) == decimal) {
        plain += u'.';
        ++i;
        while (i < n && isDigit(t.at(i))) {
            plain += t.at(i++);
            ++fracDigits;
        }
    }
    // A lone sign or separator is not a number, while ",5" is 0.5.
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    if (i < n && (t.at(i) == u'e' || t.at(i) == u'E')) {
        plain += u'e';
        ++i;
        if (i < n && (t.at(i) == u'-' || t.at(i) == u'+'))
            plain += t.at(i++);
        const qsizetype start = i;
        while (i < n && isDigit(t.at(i)))
            plain += t.at(i++);
        if (i == start)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString displayText(const QVariant &value, const QString &pattern)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return formatFloat(pattern, value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Integers keep their own exact text when there is no pattern; with one they go through
        // double.
        return pattern.isEmpty() ? value.toString() : formatFloat(pattern, value.toDouble());
    case QMetaType::QDate:
        return dateText(value.toDate());
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QByteArray:
        // Binary values show a placeholder instead of their bytes.
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

QString variantToText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return floatToText(value.toDouble());
    case QMetaType::QDate:
        return dateText(value.toDate());
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

} // namespace korva::format
