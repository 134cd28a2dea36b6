/*
 * Rewrites SQL with named parameters into positional form in one left-to-right scan. parseSql
 * copies quoted runs whole, blanks risky characters inside comments, passes '::' casts through,
 * and turns each ':NAME' into '?', recording the names and marker offsets in ParsedSql. The quote
 * helpers build identifiers and literals by doubling the quote character.
 */
#include "SqlText.h"

namespace korva::db {

namespace {

bool isNameChar(QChar c)
{
    // Because '$' and '#' count as name characters, ':a$b' is one name, and a colon that follows
    // one, as in 'x:y', is not a marker.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// A comment as it is sent: what a driver might read as a marker or a quote becomes a blank.
QString harmlessComment(QStringView comment)
{
    // Characters are replaced one for one, so a comment keeps its length.
    QString out = comment.toString();
    for (QChar &c : out)
        if (c == u'?' || c == u':' || c == u'\'' || c == u'"' || c == u'$' || c == u'\\')
            c = u' ';
    return out;
}

} // namespace

ParsedSql parseSql(const QString &sql)
{
    ParsedSql parsed;
    // The output never exceeds the input: comments keep their length and each ':NAME' shrinks to
    // '?'.
    parsed.positional.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        parsed.positional += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            // literal or quoted identifier; a doubled quote stays inside
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    // A doubled quote is skipped as a pair, so in 'it''s' the scan ends at the
                    // last quote. An unclosed quote runs to the end of the text through qMin.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(qMin(j + 1, n));
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype found = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unclosed block comment swallows the rest of the text.
            const qsizetype end = found < 0 ? n : found + 2;
            parsed.positional += harmlessComment(QStringView(sql).mid(i, end - i));
            i = end;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const qsizetype found = sql.indexOf(u'\n', i);
            // The newline itself is left for the plain-character branch to copy.
            const qsizetype end = found < 0 ? n : found;
            parsed.positional += harmlessComment(QStringView(sql).mid(i, end - i));
            i = end;
        } else if (c == u':' && i + 1 < n && sql.at(i + 1) == u':') {
            // Copying both colons together keeps the second one from starting a marker, so
            // 'x::int' stays as it is.
            copyUntil(i + 2);
        } else if (c == u':' && i + 1 < n && isNameChar(sql.at(i + 1)) &&
                   (i == 0 || !isNameChar(sql.at(i - 1)))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            QString name = sql.mid(i + 1, j - i - 1);
            bool known = false;
            // The lookup ignores case, so ':Id ... :ID' records 'Id' twice in occurrences and once
            // in uniqueNames.
            for (const QString &existing : std::as_const(parsed.uniqueNames)) {
                if (existing.compare(name, Qt::CaseInsensitive) == 0) {
                    name = existing;
                    known = true;
                    break;
                }
            }
            if (!known)
                parsed.uniqueNames << name;
            parsed.occurrences << name;
            // The offset is taken before '?' is appended, so it points at that '?'.
            parsed.markers << parsed.positional.size();
            parsed.positional += u'?';
            i = j;
        } else {
            parsed.positional += c;
            ++i;
        }
    }
    return parsed;
}

QString quoteIdentifier(const QString &name)
{
    QString inner = name;
    // For example, a"b becomes "a""b".
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

QString quoteLiteral(const QString &text)
{
    QString inner = text;
    // For example, O'Neil becomes 'O''Neil'.
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

} // namespace korva::db
