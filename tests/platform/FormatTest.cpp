/*
 * Tests the formatting and parsing helpers under the Brazilian convention, where '.' groups
 * thousands and ',' marks decimals. formatFloat reads a pattern in which '0' is a fixed digit, '#'
 * an optional one, ',' turns grouping on, ';' separates the positive and negative forms, and other
 * text is copied around the number. parseDate and parseNumber read typed text back and reject what
 * does not fit the convention.
 */
#include "platform/format/Format.h"
#include "support/QtPrinters.h"
#include <optional>

#include <gtest/gtest.h>

using namespace korva::format;

TEST(Format, DisplayPatternsUnderBrazilianSettings)
{
    struct Case
    {
        const char *pattern;
        double value;
        const char *expected;
    };
    // Worked cases: ",0.00" turns 1234567.891 into grouped thousands with two decimals,
    // "1.234.567,89". With "0,00", the three zeros set a minimum of three integer digits and the
    // comma only turns grouping on, so 5 becomes "005" and 1234.567 rounds to "1.235".
    const Case cases[] = {
        {",0.00", 1234567.891, "1.234.567,89"},
        {",0.00", 0, "0,00"},
        {",0.00", -1234.5, "-1.234,50"},
        {",0.00", 2.675, "2,68"}, // rounds the decimal value, not its binary noise
        {",0.00", 0.1 + 0.2, "0,30"},
        {",0.00", -0.001, "0,00"}, // no sign on a value that rounds to zero
        {"###,###,##0.00", 1234.5, "1.234,50"},
        {"###,###,##0.00", 0.5, "0,50"},
        {"###,###,##0.000000", 12.3456789, "12,345679"},
        {",0.000000", 1.5, "1,500000"},
        {",0.0000", 10, "10,0000"},
        {"###,##0.0000", 12.5, "12,5000"},
        {"##0.00 %", 12.5, "12,50 %"},
        {"##0.00 %", 100, "100,00 %"},
        {"#,0;-#,0", 1234, "1.234"},
        {"#,0;-#,0", -1234, "-1.234"},
        {"#,0;-#,0", 0, "0"},
        {"#,0.00;-#,0.00", -0.5, "-0,50"},
        {"#,0.00;-#,0.00", 1234567.5, "1.234.567,50"},
        {",#.##", 0, ""}, // no fixed digits: zero shows nothing
        {",#.##", 12, "12"},
        {",#.##", 1234.567, "1.234,57"},
        {",#.##", 0.5, ",5"},
        {"#.## Kb", 1.5, "1,5 Kb"},
        {"#.## Kb", 2.0, "2 Kb"},
        {"#.## bytes", 1024, "1024 bytes"},
        {"0,00", 1234.567, "1.235"}, // ',' before any '.' means separators only
        {"0,00", 5, "005"},
        {"#,###,##0", 1234567, "1.234.567"},
        {"#,###,##0", 0, "0"},
        {"Total:,0", 1234, "Total:1.234"},
        {"Total:,0", 0, "Total:0"},
        {"", 1234.5, "1234,5"},
    };
    // The pattern and value are streamed on failure so a broken case can be identified among the
    // many in the table.
    for (const Case &c : cases)
        EXPECT_EQ(formatFloat(c.pattern, c.value), QString::fromUtf8(c.expected))
            << "pattern " << c.pattern << " value " << c.value;
}

TEST(Format, DatesShowTheirTimeOnlyWhenTheyHaveOne)
{
    EXPECT_EQ(dateText(QDate(2024, 3, 5)), "05/03/2024");
    // A date-time at midnight is shown as a date alone. Any other time adds hours, minutes and
    // seconds.
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), "05/03/2024");
    EXPECT_EQ(dateTimeText(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5))), "05/03/2024 14:30:05");
    // An empty QVariant displays as an empty string.
    EXPECT_EQ(displayText(QVariant()), "");
}

TEST(Format, TypedDatesAndNumbersAreRead)
{
    // A single-digit day and month and a two-digit year are accepted. An impossible day, or text
    // that is not a date, gives an invalid QDate.
    EXPECT_EQ(parseDate("5/3/2024"), QDate(2024, 3, 5));
    EXPECT_EQ(parseDate("05/03/24"), QDate(2024, 3, 5));
    EXPECT_FALSE(parseDate("31/02/2024").isValid());
    EXPECT_FALSE(parseDate("abc").isValid());
    struct Case
    {
        const char *text;
        std::optional<double> number;
    };
    // Every group after the first thousands dot must have exactly three digits, and the first
    // group at most three. So "10.5" fails with a group of one digit, and "1234.567" fails because
    // its first group has four.
    const Case numbers[] = {
        {"1.234,56", 1234.56},      // thousand groups of three
        {"1234,56", 1234.56},       // or none
        {"-0,5", -0.5},             //
        {",5", 0.5},                //
        {"1.234.567", 1234567},     //
        {" 42 ", 42},               // blanks around are no part of it
        {"1,5E3", 1500},            //
        {"10.5", std::nullopt},     // a group of one digit: not this convention's number
        {"1.23,4", std::nullopt},   //
        {"1234.567", std::nullopt}, // a first group of four digits
        {"12a", std::nullopt},      //
        {"", std::nullopt},         //
        {"-", std::nullopt},        //
        {"1,2,3", std::nullopt},    //
    };
    for (const Case &c : numbers)
        EXPECT_EQ(parseNumber(c.text), c.number) << c.text;
    // fixedText writes the given number of decimals without grouping, while numberText groups
    // thousands.
    EXPECT_EQ(fixedText(-1234.5, 2), "-1234,50");
    EXPECT_EQ(numberText(1234567, 0), "1.234.567");
}
