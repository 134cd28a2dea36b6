/*
 * Checks the behaviour shared by the base windows of generations 1 and 5: Enter moving focus,
 * Escape closing, the application font, which classes the two single-window types belong to, when
 * the show step runs, Enter in a plain grid and the toolbars of the query windows. The Window
 * helper builds a form that is shown and active, with a memo between two line edits. Most tests
 * drive it with QTest key clicks. Several tests also read the global CurrentWindowName, which the
 * tests expect to hold the form's object name while it is shown and to be emptied when it is
 * destroyed.
 */
#include "support/QtPrinters.h"

#include "framework/C_Global_Form.h"
#include "module/ModuleGlobals.h"
#include "platform/ui/GridView.h"

#include <QApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace korva;

namespace {

// A single window with two edits around a memo, shown and active.
template <class Form> struct Window
{
    // The children are created and added to the layout in the order first, memo, last, so focus
    // moving on from first should reach the memo before last.
    Window()
    {
        // CurrentWindowName is later compared against this name.
        form.setObjectName("F_Teste");
        first = new QLineEdit(form.clientArea());
        first->setObjectName("first");
        memo = new QPlainTextEdit(form.clientArea());
        memo->setObjectName("memo");
        last = new QLineEdit(form.clientArea());
        last->setObjectName("last");
        for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(memo),
                           static_cast<QWidget *>(last)})
            form.clientLayout()->addWidget(w);
        form.show();
        form.activateWindow();
        // qWaitForWindowActive returns false on timeout, and every test asserts on ready before
        // sending keys, since key clicks to an inactive window cannot be relied on to move focus.
        ready = QTest::qWaitForWindowActive(&form);
    }
    Form form;
    QLineEdit *first;
    QPlainTextEdit *memo;
    QLineEdit *last;
    bool ready = false;
};

// The generation argument appears in failure messages and also picks which memo behaviour is
// expected.
template <class Form> void enterMovesOn(int generation)
{
    {
        Window<Form> w;
        ASSERT_TRUE(w.ready);
        w.first->setFocus();
        QTest::keyClick(w.first, Qt::Key_Return);
        EXPECT_TRUE(w.memo->hasFocus()) << "generation " << generation;
        QTest::keyClick(w.memo, Qt::Key_Return);
        // In generation 5 the memo keeps Enter as a line break and keeps the focus. In generation
        // 1 Enter leaves the memo for last, and the memo stays empty.
        if (generation == 5) {
            EXPECT_TRUE(w.memo->hasFocus());
            EXPECT_EQ(w.memo->toPlainText(), "\n") << "the memo takes the line break";
        } else {
            EXPECT_TRUE(w.last->hasFocus());
            EXPECT_EQ(w.memo->toPlainText(), "") << "generation 1 memos never get Enter";
        }
        EXPECT_EQ(CurrentWindowName, "F_Teste");
    }
    EXPECT_EQ(CurrentWindowName, "") << "destroying the window empties the name";
}

TEST(BaseWindow, EnterMovesOnAndTheMemoRuleDependsOnTheGeneration)
{
    enterMovesOn<TF_Single_Form>(1);
    enterMovesOn<TF_Single_Form5>(5);
}

// Escape is expected to hide the form as Sair would. The B_Sair caption is the same in both
// generations, but Sair1 and the tooltip are worded differently in each.
template <class Form> void escClosesLikeSair(int generation)
{
    Window<Form> w;
    ASSERT_TRUE(w.ready);
    w.first->setFocus();
    QTest::keyClick(w.first, Qt::Key_Escape);
    EXPECT_FALSE(w.form.isVisible()) << "generation " << generation;
    EXPECT_EQ(w.form.B_Sair->text(), "&Sair");
    EXPECT_EQ(w.form.Sair1->text(), generation == 5 ? "&Sair" : "&Salir");
    EXPECT_EQ(w.form.B_Sair->toolTip(), generation == 5 ? "Fechar a tela" : "Cerra la pantalla");
}

TEST(BaseWindow, EscClosesLikeSair)
{
    escClosesLikeSair<TF_Single_Form>(1);
    escClosesLikeSair<TF_Single_Form5>(5);
}

TEST(BaseWindow, WindowsWriteInLiberationSans)
{
    // Arial's metric twin, installed by the bootstrap: without it a fresh machine falls back
    // to whatever font it has, often a monospaced one
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Liberation Sans");
}

// The qobject_cast checks show that the generation 5 single window derives from TF_Global_Form5
// and not from TF_Single_Form, and that the generation 1 window does not derive from
// TF_Global_Form5.
TEST(BaseWindow, TheGenerationsAreTwoFamilies)
{
    TF_Single_Form5 five;
    EXPECT_NE(qobject_cast<TF_Global_Form5 *>(&five), nullptr);
    EXPECT_EQ(qobject_cast<TF_Single_Form *>(&five), nullptr)
        << "the fifth generation's single window is not the first's";
    TF_Single_Form one;
    EXPECT_EQ(qobject_cast<TF_Global_Form5 *>(&one), nullptr);
    EXPECT_EQ(one.generation(), 1);
    EXPECT_EQ(five.generation(), 5);
}

TEST(BaseWindow, TheShowStepRunsOnlyWhenTheWindowIsFirstShown)
{
    Window<TF_Single_Form> w;
    ASSERT_TRUE(w.ready);
    EXPECT_EQ(CurrentWindowName, "F_Teste");
    // The name is overwritten after the first show, so any later show step that ran again would
    // put "F_Teste" back and fail the final check.
    CurrentWindowName = "F_Outra";
    w.form.showMinimized();
    w.form.showNormal();
    w.form.hide();
    w.form.show();
    EXPECT_EQ(CurrentWindowName, "F_Outra") << "a restored window keeps what it shows";
}

// With a 2×4 model and the current cell at column 0, one Return should leave the current index at
// column 1.
TEST(BaseWindow, EnterInAPlainGridMovesTheSelectedColumnOnce)
{
    Window<TF_Single_Form> w;
    ASSERT_TRUE(w.ready);
    auto *grid = new ui::DBGrid(w.form.clientArea());
    w.form.clientLayout()->addWidget(grid);
    QStandardItemModel columns(2, 4);
    grid->setModel(&columns); // the plain grid over any model of four columns
    grid->setCurrentIndex(columns.index(0, 0));
    grid->show();
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().column(), 1) << "one key, one step";
}

TEST(BaseWindow, QueryWindowsCarryTheirToolbars)
{
    TF_Consult_Form one;
    EXPECT_EQ(one.b_detalhe->text(), "&Detalhes");
    EXPECT_EQ(one.b_imprime->toolTip(), "Imprime os dados");
    EXPECT_EQ(one.windowTitle(), "F_Consult_Form");
    TF_Consult_Form5 five;
    EXPECT_EQ(five.B_Sair->toolTip(), "Fechar a janela");
    EXPECT_EQ(five.B_Localiza->text(), "&Localizar");
    EXPECT_EQ(five.b_detalhe->toolTip(), "Exibir detalhes do item selecionado");
    EXPECT_NE(five.Panel_Separator_1, nullptr);
    // Both generations are expected to carry a child object named PrintDialog1, found here by
    // name.
    EXPECT_NE(one.findChild<QObject *>("PrintDialog1"), nullptr);
    EXPECT_NE(five.findChild<QObject *>("PrintDialog1"), nullptr);
}

} // namespace
