/*
 * Converts between SQLite's C values and Qt values for C++ functions registered on SQLite.
 * Arguments are read as UTF-8 text, a NULL test or a double. Dates are parsed by hand from ISO
 * text by parseIsoDate and parseDateTime, both built on digitsAt, and argDateTime adds the SQL
 * error for text that is not a date. dateTimeText and resultText go the other way and hand ISO
 * text back to SQLite.
 */
#include "SqliteValues.h"

#include <sqlite3.h>

namespace korva::engines {

QString argText(sqlite3_value *value)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    // A NULL argument has no text and gives a null QString; the byte count is passed so the text
    // is read to its full length, not to a first zero byte.
    return text ? QString::fromUtf8(text, sqlite3_value_bytes(value)) : QString();
}

bool argIsNull(sqlite3_value *value)
{
    return sqlite3_value_type(value) == SQLITE_NULL;
}

double argDouble(sqlite3_value *value)
{
    return sqlite3_value_double(value);
}

namespace {

// Digits at text[pos, pos+n) as a number, or -1.
int digitsAt(const QString &text, qsizetype pos, int n)
{
    int value = 0;
    for (int i = 0; i < n; ++i) {
        // Every caller makes sure the n characters exist: the date parsers check the length first,
        // and the fraction is padded to three.
        const QChar c = text.at(pos + i);
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QDate parseIsoDate(const QString &text)
{
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return QDate();
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return QDate();
    // Text after the tenth character is not looked at, and an impossible date such as month 13
    // gives an invalid QDate.
    return QDate(year, month, day);
}

// Hand-written: dates are read for every row of every query, and QDate::fromString is slow.
std::optional<QDateTime> parseDateTime(const QString &text, Qt::TimeSpec spec)
{
    const qsizetype n = text.size();
    if (n < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    // Accepted lengths: 10 (a date at midnight), 16 (minutes), 19 (seconds), or more than 19 with
    // a fraction.
    if (n == 10)
        return QDateTime(date, QTime(0, 0), spec);
    if (n < 16 || (text.at(10) != u' ' && text.at(10) != u'T') || text.at(13) != u':')
        return std::nullopt;
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2);
    int second = 0, msec = 0;
    if (n >= 19) {
        if (text.at(16) != u':')
            return std::nullopt;
        second = digitsAt(text, 17, 2);
        if (n > 19) {
            if (text.at(19) != u'.')
                return std::nullopt;
            // The fraction is read as milliseconds: ".5" becomes "500" and ".123456" keeps "123",
            // the digits after the third unchecked.
            const QString fraction = text.mid(20, 3).leftJustified(3, u'0');
            msec = digitsAt(fraction, 0, 3);
        }
    } else if (n != 16) {
        return std::nullopt;
    }
    const QTime time(hour, minute, second, msec);
    if (hour < 0 || minute < 0 || second < 0 || msec < 0 || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, spec);
}

std::optional<QDateTime> argDateTime(sqlite3_context *ctx, sqlite3_value *value)
{
    // A NULL gives an empty optional with no error set, a bad date gives one with the error; the
    // caller tells them apart by checking for NULL first.
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    const QString text = argText(value);
    // the routines work on the calendar and the clock: a value without a time zone, which also
    // spares a look at the system's zone for every value
    auto parsed = parseDateTime(text, Qt::UTC);
    if (!parsed) {
        const QByteArray message = "not a date: " + text.toUtf8();
        sqlite3_result_error(ctx, message.constData(), -1);
    }
    return parsed;
}

QString dateTimeText(const QDateTime &value)
{
    if (value.time() == QTime(0, 0))
        return value.date().toString(QStringLiteral("yyyy-MM-dd"));
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy, since utf8 is destroyed when the function
    // returns.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace korva::engines
