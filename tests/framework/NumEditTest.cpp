/*
 * Drives TNumEdit through single keystrokes, text-to-value conversion, formatted painting and
 * focus changes, under settings where comma is the decimal separator and point groups thousands.
 * Each key case builds a fresh edit, sets its decimals, text and caret or a whole selection, sends
 * one character, then compares the text and, when asked, the caret. The focus tests show real
 * windows and wait for activation. Moving to another control in the same window fires exited or
 * the range check, while another window taking the focus does not.
 */
#include "support/QtPrinters.h"

#include "framework/NumEdit.h"

#include <QTest>
#include <gtest/gtest.h>

using korva::TNumEdit;

namespace {

struct KeyCase
{
    // Printed with any failing expectation to name the case.
    const char *why;
    int decimals;
    QString text;
    int caret; // -1: the whole text selected
    QChar key;
    QString expected;
    int expectedCaret; // -1: not checked
};

TEST(NumEdit, KeystrokesUnderBrazilianSettings)
{
    // Example from the separator cases: on "12345" with the caret at 2 and 2 decimals, a separator
    // keeps "12", moves the next two digits behind the comma ("12,34") and drops the rest, leaving
    // the caret at 3.
    const KeyCase cases[] = {
        {"no decimals refuse the comma", 0, "123", 3, u',', "123", 3},
        {"no decimals refuse the point", 0, "123", 3, u'.', "123", 3},
        {"a digit is typed", 0, "123", 3, u'4', "1234", 4},
        {"a letter is refused", 0, "123", 3, u'a', "123", 3},
        {"minus makes it negative, caret follows the digits", 2, "123", 1, u'-', "-123", 2},
        {"minus again makes it positive", 2, "-123", 2, u'-', "123", 1},
        {"minus on zero does nothing", 2, "0", 1, u'-', "0", 1},
        {"minus replaces a whole selection", 2, "123", -1, u'-', "-", 1},
        {"nothing before the minus sign", 2, "-12", 0, u'5', "-12", 0},
        {"separator cuts to the decimals first", 2, "12345", 2, u',', "12,34", 3},
        {"point is the separator too", 2, "12345", 2, u'.', "12,34", 3},
        {"second separator jumps behind the first", 2, "12,34", 0, u',', "12,34", 3},
        {"full decimals at the end refuse a digit", 2, "12,34", 5, u'9', "12,34", 5},
        {"full decimals inside make room", 2, "12,34", 3, u'9', "12,93", 4},
        {"separator replaces a whole selection", 2, "123", -1, u',', ",", 1},
        {"digits of another script are refused", 0, "123", 3, QChar(0x0664), "123", 3},
    };
    for (const KeyCase &c : cases) {
        TNumEdit edit;
        edit.setDecimals(c.decimals);
        edit.setText(c.text);
        if (c.caret < 0)
            edit.selectAll();
        else
            edit.setCursorPosition(c.caret);
        if (c.key.unicode() < 128)
            QTest::keyClick(&edit, c.key.toLatin1());
        else // keyClick takes Latin-1 only
            QTest::sendKeyEvent(QTest::Press, &edit, Qt::Key_unknown, QString(c.key),
                                Qt::NoModifier);
        EXPECT_EQ(edit.text(), c.expected) << c.why;
        if (c.expectedCaret >= 0) {
            EXPECT_EQ(edit.cursorPosition(), c.expectedCaret) << c.why;
        }
    }
}

TEST(NumEdit, ValueIgnoresEverythingButDigitsAndOneSeparator)
{
    // Group points are dropped, a minus counts only in front ("12-3" is 123), only the first comma
    // is the separator ("1,2,3" is 1.23), and an empty text or a lone "-" is 0.
    const QList<QPair<QString, double>> cases{
        {"1.234.567", 1234567}, {"-", 0},       {"12-3", 123}, {"", 0},
        {"1.234,56", 1234.56},  {"-0,5", -0.5}, {"abc7", 7},   {"1,2,3", 1.23}};
    TNumEdit edit;
    for (const auto &[text, expected] : cases) {
        edit.setText(text);
        EXPECT_DOUBLE_EQ(edit.value(), expected) << text.toStdString();
    }
    edit.setDecimals(2);
    // setValue writes fixed notation with as many decimals as set and no grouping. Lowering
    // decimals to 0 rounds "-1234,50" to "-1235".
    edit.setValue(-1234.5);
    EXPECT_EQ(edit.text(), "-1234,50") << "fixed notation, no separators";
    edit.setDecimals(0);
    EXPECT_EQ(edit.text(), "-1235");
}

TEST(NumEdit, PaintsTheValueFormattedWhenNotFocused)
{
    TNumEdit edit;
    edit.setDecimals(0);
    edit.resize(120, 24);
    const QImage blank = edit.grab().toImage();
    edit.setText("1234567");
    // shownText is the grouped form painted while the edit has no focus. The text itself stays
    // ungrouped.
    EXPECT_EQ(edit.shownText(), "1.234.567");
    const QImage withSeparators = edit.grab().toImage();
    EXPECT_NE(withSeparators, blank) << "the text is drawn";
    edit.setShowSeparator(false);
    EXPECT_EQ(edit.shownText(), "1234567");
    edit.setDecimals(2);
    edit.setText("-1234,5");
    edit.setShowSeparator(true);
    EXPECT_EQ(edit.shownText(), "-1.234,50");
    EXPECT_EQ(edit.text(), "-1234,5") << "painting never changes the text";
}

TEST(NumEdit, OnlyMovingToAnotherControlIsLeaving)
{
    QWidget window;
    auto *edit = new TNumEdit(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    edit->setDecimals(0);
    int exits = 0;
    QObject::connect(edit, &TNumEdit::exited, [&] { ++exits; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    // Entering an empty field fills it with "0".
    EXPECT_EQ(edit->text(), "0") << "an empty field shows 0 on entry";
    // another window takes the focus, as the lookup that F3 opens does
    QWidget lookup;
    auto *lookupEdit = new QLineEdit(&lookup);
    lookup.show();
    lookup.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&lookup));
    lookupEdit->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(exits, 0) << "the control was not left";
    lookup.hide();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    other->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(exits, 1);
}

TEST(NumEdit, LeavingOutsideTheRangeKeepsTheFocus)
{
    QWidget window;
    auto *edit = new TNumEdit(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    edit->setDecimals(0);
    edit->setMinValue(1);
    edit->setMaxValue(10);
    int outOfRange = 0, exits = 0;
    // OnOutOfRange is called when the edit is left with a value outside 1 to 10.
    edit->OnOutOfRange = [&](TNumEdit *) { ++outOfRange; };
    QObject::connect(edit, &TNumEdit::exited, [&] { ++exits; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    // 11 is above the maximum, so leaving fires the range callback once and no exited signal,
    // keeps the focus and selects the text.
    edit->setText("11");
    other->setFocus();
    QTest::qWait(50);
    EXPECT_EQ(outOfRange, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), "11");
    edit->setText("5");
    other->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(edit->hasFocus());
}

} // namespace
