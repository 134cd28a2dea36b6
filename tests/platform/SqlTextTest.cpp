#include "platform/db/SqlText.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using korva::db::parseSql;

TEST(SqlText, NameUsedThreeTimesIsOneParameterWithThreePlaces)
{
    const auto parsed = parseSql("SELECT * FROM t WHERE a = DECODE(:P, 0, a, :p) AND b <> :P");
    EXPECT_EQ(parsed.uniqueNames, QStringList{"P"});
    EXPECT_EQ(parsed.occurrences, (QStringList{"P", "P", "P"}));
    EXPECT_EQ(parsed.positional, "SELECT * FROM t WHERE a = DECODE(?, 0, a, ?) AND b <> ?");
}

TEST(SqlText, ColonsThatAreNotParametersStay)
{
    struct Case
    {
        const char *why;
        QString sql;
        QString positional;
        QStringList names;
    };
    const Case cases[] = {
        {"inside a literal",
         "SELECT ':x', 'it''s :y' FROM dual WHERE a = :a",
         "SELECT ':x', 'it''s :y' FROM dual WHERE a = ?",
         {"a"}},
        // comments go out with what a driver could read as a marker or quote blanked
        {"inside a block comment",
         "SELECT 1 /* :wordsearch ? it's */ FROM dual WHERE a = :a",
         "SELECT 1 /*  wordsearch   it s */ FROM dual WHERE a = ?",
         {"a"}},
        {"inside a line comment",
         "SELECT 1 -- :x \"y\"\nFROM dual WHERE b = :b",
         "SELECT 1 --  x  y \nFROM dual WHERE b = ?",
         {"b"}},
        {"marker lines stay readable",
         "SELECT * FROM t\n/* Clausula WHERE */\nWHERE a = :a",
         "SELECT * FROM t\n/* Clausula WHERE */\nWHERE a = ?",
         {"a"}},
        {"quoted identifier", "SELECT \"a:b\" FROM t", "SELECT \"a:b\" FROM t", {}},
        {"postgres cast", "SELECT :v::numeric FROM t", "SELECT ?::numeric FROM t", {"v"}},
        {"numeric name", "SELECT x FROM t WHERE k = :1", "SELECT x FROM t WHERE k = ?", {"1"}},
        {"old values",
         "UPDATE t SET a = :A WHERE k = :OLD_K",
         "UPDATE t SET a = ? WHERE k = ?",
         {"A", "OLD_K"}},
    };
    for (const Case &c : cases) {
        const auto parsed = parseSql(c.sql);
        EXPECT_EQ(parsed.positional, c.positional) << c.why;
        EXPECT_EQ(parsed.uniqueNames, c.names) << c.why;
    }
}

TEST(SqlText, QuotingDoublesTheQuoteCharacter)
{
    EXPECT_EQ(korva::db::quoteIdentifier("Razão \"Social\""), "\"Razão \"\"Social\"\"\"");
    EXPECT_EQ(korva::db::quoteLiteral("D'Ávila"), "'D''Ávila'");
}
