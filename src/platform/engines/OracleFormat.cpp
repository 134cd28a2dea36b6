#include "OracleFormat.h"

#include <cmath>

namespace korva::engines {

QString oracleNumberText(double value, const QString &format, const QString &nls)
{
    QString fmt = format.trimmed().toUpper();
    bool fillMode = false;
    if (fmt.startsWith(QStringLiteral("FM"))) {
        fillMode = true;
        fmt = fmt.mid(2);
    }
    const QChar decimalChar = nls.size() >= 1 ? nls.at(0) : QChar(u'.');
    const QChar groupChar = nls.size() >= 2 ? nls.at(1) : QChar(u',');

    qsizetype decimalPos = fmt.indexOf(u'D');
    if (decimalPos < 0)
        decimalPos = fmt.indexOf(u'.');
    const QString intFmt = decimalPos < 0 ? fmt : fmt.left(decimalPos);
    const QString fracFmt = decimalPos < 0 ? QString() : fmt.mid(decimalPos + 1);
    const int decimals = int(fracFmt.count(u'9') + fracFmt.count(u'0'));

    const bool negative = value < 0;
    const QString digits = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype dot = digits.indexOf(u'.');
    QString intDigits = dot < 0 ? digits : digits.left(dot);
    const QString fracDigits = dot < 0 ? QString() : digits.mid(dot + 1);

    const int intSlots = int(intFmt.count(u'9') + intFmt.count(u'0'));
    const qsizetype firstZero = intFmt.indexOf(u'0');
    int minDigits = 0;
    if (firstZero >= 0) {
        for (qsizetype i = firstZero; i < intFmt.size(); ++i)
            if (intFmt.at(i) == u'9' || intFmt.at(i) == u'0')
                ++minDigits;
    }
    if (intDigits == QStringLiteral("0") && minDigits == 0 && decimals > 0)
        intDigits.clear(); // Oracle writes ".5" for 0.5 with "9D9"
    const int width = int(fmt.size()) + 1;
    if (intDigits.size() > intSlots)
        return QString(width, u'#');
    while (intDigits.size() < minDigits)
        intDigits.prepend(u'0');

    // Walk the integer format from the right, placing digits and separators.
    QString intText;
    qsizetype d = intDigits.size() - 1;
    for (qsizetype i = intFmt.size() - 1; i >= 0; --i) {
        const QChar f = intFmt.at(i);
        if (f == u'9' || f == u'0') {
            if (d >= 0)
                intText.prepend(intDigits.at(d--));
            else if (!fillMode)
                intText.prepend(u' ');
        } else if (f == u'G' || f == u',') {
            const QChar sep = f == u'G' ? groupChar : QChar(u',');
            if (d >= 0)
                intText.prepend(sep);
            else if (!fillMode)
                intText.prepend(u' ');
        } else {
            intText.prepend(f);
        }
    }
    QString text = intText;
    if (decimalPos >= 0)
        text += (fmt.at(decimalPos) == u'D' ? decimalChar : QChar(u'.')) + fracDigits;
    if (fillMode) {
        text = text.trimmed();
        return negative ? u'-' + text : text;
    }
    // The sign position sits right before the first digit.
    qsizetype firstNonBlank = 0;
    while (firstNonBlank < text.size() && text.at(firstNonBlank) == u' ')
        ++firstNonBlank;
    text.insert(firstNonBlank, negative ? u'-' : u' ');
    return text;
}

std::optional<QDateTime> oracleToDate(const QString &text, const QString &format)
{
    const QString fmt = format.toUpper();
    int day = 1, month = 1, year = 1, hour = 0, minute = 0, second = 0;
    qsizetype t = 0;
    auto readNumber = [&](int maxDigits, int &out) {
        while (t < text.size() && text.at(t).isSpace())
            ++t;
        qsizetype start = t;
        while (t < text.size() && text.at(t).isDigit() && t - start < maxDigits)
            ++t;
        if (t == start)
            return false;
        out = text.mid(start, t - start).toInt();
        return true;
    };
    qsizetype f = 0;
    while (f < fmt.size()) {
        auto token = [&](const char *tok) {
            if (fmt.mid(f).startsWith(QLatin1String(tok))) {
                f += qsizetype(strlen(tok));
                return true;
            }
            return false;
        };
        bool ok = true;
        if (token("YYYY"))
            ok = readNumber(4, year);
        else if (token("YY")) {
            ok = readNumber(2, year);
            year += year < 50 ? 2000 : 1900;
        } else if (token("MM"))
            ok = readNumber(2, month);
        else if (token("DD"))
            ok = readNumber(2, day);
        else if (token("HH24") || token("HH"))
            ok = readNumber(2, hour);
        else if (token("MI"))
            ok = readNumber(2, minute);
        else if (token("SS"))
            ok = readNumber(2, second);
        else {
            // a separator of the format matches one separator of the text
            ++f;
            if (t < text.size() && !text.at(t).isLetterOrNumber())
                ++t;
        }
        if (!ok)
            return std::nullopt;
    }
    while (t < text.size() && text.at(t).isSpace())
        ++t;
    if (t != text.size())
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace korva::engines
