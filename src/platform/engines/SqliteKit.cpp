// The function kit on SQLite: the same names and meanings as the PostgreSQL functions in
// kit_postgresql.sql, registered on every connection.
#include "Engine.h"
#include "OracleFormat.h"
#include "SqliteValues.h"

#include "../db/Error.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace korva::engines {

namespace {

void destroySession(void *p)
{
    delete static_cast<SqliteSessionPtr *>(p);
}

void fnSysdate(sqlite3_context *ctx, int, sqlite3_value **)
{
    // the session may run as if on another day (kit_set('today', 'yyyy-MM-dd'))
    if (const QString day = sqliteSessionOf(ctx).settings.value(QStringLiteral("today"));
        !day.isEmpty()) {
        const QByteArray text =
            (day + QTime::currentTime().toString(QStringLiteral(" HH:mm:ss"))).toUtf8();
        sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    // a statement asks for it on every row: the local time is worked out once a second
    thread_local qint64 second = -1;
    thread_local QByteArray text;
    const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000;
    if (now != second) {
        text = QDateTime::fromSecsSinceEpoch(now)
                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                   .toUtf8();
        second = now;
    }
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void fnDaysBetween(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (argIsNull(argv[0]) || argIsNull(argv[1]))
        return sqlite3_result_null(ctx);
    const auto a = argDateTime(ctx, argv[0]);
    const auto b = argDateTime(ctx, argv[1]);
    if (!a || !b)
        return; // the error is already set
    // calendar days and clock time, never the local time zone: a day is a day across a
    // daylight-saving change
    const double days = double(a->date().toJulianDay() - b->date().toJulianDay());
    const double time =
        double(a->time().msecsSinceStartOfDay() - b->time().msecsSinceStartOfDay()) / 86400000.0;
    sqlite3_result_double(ctx, days + time);
}

void fnAddDays(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (argIsNull(argv[0]) || argIsNull(argv[1]))
        return sqlite3_result_null(ctx);
    const auto a = argDateTime(ctx, argv[0]);
    if (!a)
        return;
    // whole days on the calendar, fractions as clock time; the time of day is kept
    const double days = sqlite3_value_double(argv[1]);
    const qint64 whole = qint64(std::floor(days));
    const QDateTime moved =
        QDateTime(a->date().addDays(whole), a->time(), Qt::UTC)
            .addMSecs(qint64(std::llround((days - double(whole)) * 86400000.0)));
    resultText(ctx, dateTimeText(moved));
}

void fnTruncDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (argIsNull(argv[0]))
        return sqlite3_result_null(ctx);
    const auto a = argDateTime(ctx, argv[0]);
    if (!a)
        return;
    resultText(ctx, a->date().toString(QStringLiteral("yyyy-MM-dd")));
}

void fnToDate(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = argText(argv[0]);
    const QString format =
        argc > 1 ? argText(argv[1])
                 : sqliteSessionOf(ctx).settings.value(QStringLiteral("nls_date_format"),
                                                       QStringLiteral("DD/MM/YYYY"));
    const auto value = oracleToDate(text, format);
    if (!value) {
        const QByteArray message =
            "invalid date for format " + format.toUtf8() + ": " + text.toUtf8();
        sqlite3_result_error(ctx, message.constData(), -1);
        return;
    }
    resultText(ctx, dateTimeText(*value));
}

void fnToChar(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString format = argc > 1 ? argText(argv[1]) : QString();
    if (type == SQLITE_TEXT) {
        if (const auto when = parseDateTime(argText(argv[0]), Qt::UTC)) {
            QString out = format.isEmpty() ? QStringLiteral("DD/MM/YYYY") : format.toUpper();
            out.replace(QStringLiteral("YYYY"), when->toString(QStringLiteral("yyyy")));
            out.replace(QStringLiteral("HH24"), when->toString(QStringLiteral("HH")));
            out.replace(QStringLiteral("MI"), when->toString(QStringLiteral("mm")));
            out.replace(QStringLiteral("SS"), when->toString(QStringLiteral("ss")));
            out.replace(QStringLiteral("DD"), when->toString(QStringLiteral("dd")));
            out.replace(QStringLiteral("MM"), when->toString(QStringLiteral("MM")));
            resultText(ctx, out);
            return;
        }
    }
    if (format.isEmpty()) {
        resultText(ctx, argText(argv[0]));
        return;
    }
    // the decimal and group characters: 'NLS_NUMERIC_CHARACTERS=,.' as Oracle takes it, else
    // the session's own (set_nls_parameters), else ".,"
    QString nls = sqliteSessionOf(ctx).settings.value(QStringLiteral("nls_numeric_characters"));
    if (argc > 2) {
        const QString param = argText(argv[2]);
        const qsizetype eq = param.indexOf(u'=');
        nls = param.mid(eq + 1).remove(u'\'').remove(u'"').trimmed();
    }
    resultText(ctx, oracleNumberText(sqlite3_value_double(argv[0]), format, nls));
}

void fnNextval(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    sqlite3 *db = sqlite3_context_db_handle(ctx);
    const QByteArray name = argText(argv[0]).trimmed().toLower().toUtf8();
    sqlite3_stmt *stmt = nullptr;
    auto fail = [&](const QByteArray &message) {
        if (stmt)
            sqlite3_finalize(stmt);
        sqlite3_result_error(ctx, message.constData(), -1);
    };
    if (sqlite3_prepare_v2(db,
                           "UPDATE main.kit_sequence SET last_value = last_value + increment_by "
                           "WHERE name = ?1 RETURNING last_value",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW)
        return fail(rc == SQLITE_DONE ? "sequence " + name + " does not exist"
                                      : QByteArray(sqlite3_errmsg(db)));
    const sqlite3_int64 value = sqlite3_column_int64(stmt, 0);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    sqlite3_result_int64(ctx, value);
}

void fnDbUser(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, sqliteSessionOf(ctx).user);
}

void fnUpper(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv[0]).toUpper());
}

void fnLower(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv[0]).toLower());
}

void fnTrunc(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const int places = argc > 1 ? sqlite3_value_int(argv[1]) : 0;
    const double factor = std::pow(10.0, places);
    // truncate the decimal value, not its binary neighbour (0.29 * 100 is 28.999999999999996)
    double scaled = sqlite3_value_double(argv[0]) * factor;
    const double nearest = std::round(scaled);
    if (std::fabs(scaled - nearest) <= 1e-9 * std::max(1.0, std::fabs(scaled)))
        scaled = nearest;
    const double value = std::trunc(scaled) / factor;
    if (places <= 0 && std::fabs(value) < 9.0e15)
        sqlite3_result_int64(ctx, sqlite3_int64(value));
    else
        sqlite3_result_double(ctx, value);
}

void fnKitSet(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const QString value = sqlite3_value_type(argv[1]) == SQLITE_NULL ? QString() : argText(argv[1]);
    sqliteSessionOf(ctx).settings.insert(argText(argv[0]).toLower(), value);
    resultText(ctx, value);
}

void fnKitGet(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const QString value = sqliteSessionOf(ctx).settings.value(argText(argv[0]).toLower());
    if (value.isEmpty())
        return sqlite3_result_null(ctx);
    resultText(ctx, value);
}

} // namespace

void registerSqliteFunction(sqlite3 *handle, const char *name, int args, SqliteFunction fn,
                            const SqliteSessionPtr &session, bool deterministic)
{
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    const int rc =
        sqlite3_create_function_v2(handle, name, args, flags, new SqliteSessionPtr(session), fn,
                                   nullptr, nullptr, destroySession);
    if (rc != SQLITE_OK)
        throw db::Error(
            QStringLiteral("Não foi possível registrar a função %1: %2")
                .arg(QString::fromLatin1(name), QString::fromUtf8(sqlite3_errmsg(handle))));
}

SqliteSession &sqliteSessionOf(sqlite3_context *context)
{
    return **static_cast<SqliteSessionPtr *>(sqlite3_user_data(context));
}

void registerSqliteKit(sqlite3 *handle, const SqliteSessionPtr &session)
{
    registerSqliteFunction(handle, "sysdate", 0, fnSysdate, session);
    registerSqliteFunction(handle, "days_between", 2, fnDaysBetween, session, true);
    registerSqliteFunction(handle, "trunc_date", 1, fnTruncDate, session, true);
    registerSqliteFunction(handle, "add_days", 2, fnAddDays, session, true);
    registerSqliteFunction(handle, "to_date", 1, fnToDate, session, true);
    registerSqliteFunction(handle, "to_date", 2, fnToDate, session, true);
    registerSqliteFunction(handle, "to_char", 1, fnToChar, session, true);
    registerSqliteFunction(handle, "to_char", 2, fnToChar, session, true);
    registerSqliteFunction(handle, "to_char", 3, fnToChar, session, true);
    registerSqliteFunction(handle, "nextval", 1, fnNextval, session);
    registerSqliteFunction(handle, "db_user", 0, fnDbUser, session);
    registerSqliteFunction(handle, "upper", 1, fnUpper, session, true);
    registerSqliteFunction(handle, "lower", 1, fnLower, session, true);
    registerSqliteFunction(handle, "trunc", 1, fnTrunc, session, true);
    registerSqliteFunction(handle, "trunc", 2, fnTrunc, session, true);
    registerSqliteFunction(handle, "kit_set", 2, fnKitSet, session);
    registerSqliteFunction(handle, "kit_get", 1, fnKitGet, session);
}

} // namespace korva::engines
