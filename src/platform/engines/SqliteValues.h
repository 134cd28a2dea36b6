#pragma once

// Helpers for C++ functions registered on SQLite: reading arguments and returning text, with
// dates as ISO-8601 text ("yyyy-MM-dd", or "yyyy-MM-dd HH:mm:ss" when there is a time).
#include "../db/DbExport.h"

#include <QDateTime>
#include <QString>
#include <optional>

struct sqlite3_context;
struct sqlite3_value;

namespace korva::engines {

KORVA_DB_EXPORT QString argText(sqlite3_value *value);
KORVA_DB_EXPORT bool argIsNull(sqlite3_value *value);
KORVA_DB_EXPORT double argDouble(sqlite3_value *value);
// A date argument (check for NULL first). Text that is not a date sets an SQL error on ctx and
// gives an empty optional: the caller then returns without a result of its own.
KORVA_DB_EXPORT std::optional<QDateTime> argDateTime(sqlite3_context *ctx, sqlite3_value *value);
KORVA_DB_EXPORT std::optional<QDateTime> parseDateTime(const QString &text,
                                                       Qt::TimeSpec spec = Qt::LocalTime);
// The date part of ISO text; an invalid date when the text does not start with one.
KORVA_DB_EXPORT QDate parseIsoDate(const QString &text);
KORVA_DB_EXPORT QString dateTimeText(const QDateTime &value);
KORVA_DB_EXPORT void resultText(sqlite3_context *ctx, const QString &text);

} // namespace korva::engines
