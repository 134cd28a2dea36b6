#pragma once

#include "DbExport.h"

#include <QString>
#include <QStringList>

namespace korva::db {

// A statement with its named parameters (":NAME") replaced by positional markers.
struct KORVA_DB_EXPORT ParsedSql
{
    QString positional;       // the text with every ":NAME" turned into "?"
    QStringList occurrences;  // the parameter name of each "?", in text order
    QStringList uniqueNames;  // each name once, in order of first appearance
    QList<qsizetype> markers; // the position of each "?" in positional
};

// Finds the named parameters of a statement. Names inside string literals, quoted identifiers
// and comments are not parameters, nor is a PostgreSQL cast ("::type"). Names compare without
// regard to case; the first spelling is kept. In the positional text the characters that a
// driver could take for a placeholder or a quote (? : ' " $ \) are blanked out of comments,
// since drivers look for placeholders without knowing comments.
KORVA_DB_EXPORT ParsedSql parseSql(const QString &sql);

// Encloses a column name in double quotes, doubling any double quote inside it.
KORVA_DB_EXPORT QString quoteIdentifier(const QString &name);

// Writes a text as an SQL string literal, doubling every single quote.
KORVA_DB_EXPORT QString quoteLiteral(const QString &text);

} // namespace korva::db
