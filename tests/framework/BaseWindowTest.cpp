#include "support/QtPrinters.h"

#include "framework/C_Global_Form.h"
#include "module/ModuleGlobals.h"
#include "platform/ui/GridView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace korva;

namespace {

// A single window with two edits around a memo, shown and active.
struct Window
{
    explicit Window(int generation) : form(nullptr, generation)
    {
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
        ready = QTest::qWaitForWindowActive(&form);
    }
    TF_Single_Form form;
    QLineEdit *first;
    QPlainTextEdit *memo;
    QLineEdit *last;
    bool ready = false;
};

TEST(BaseWindow, EnterMovesOnAndTheMemoRuleDependsOnTheGeneration)
{
    for (int generation : {1, 5}) {
        Window w(generation);
        ASSERT_TRUE(w.ready);
        w.first->setFocus();
        QTest::keyClick(w.first, Qt::Key_Return);
        EXPECT_TRUE(w.memo->hasFocus()) << "generation " << generation;
        QTest::keyClick(w.memo, Qt::Key_Return);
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

TEST(BaseWindow, EscClosesLikeSair)
{
    for (int generation : {1, 5}) {
        Window w(generation);
        ASSERT_TRUE(w.ready);
        w.first->setFocus();
        QTest::keyClick(w.first, Qt::Key_Escape);
        EXPECT_FALSE(w.form.isVisible()) << "generation " << generation;
        EXPECT_EQ(w.form.B_Sair->text(), "&Sair");
        EXPECT_EQ(w.form.Sair1->text(), generation == 5 ? "&Sair" : "&Salir");
        EXPECT_EQ(w.form.B_Sair->toolTip(),
                  generation == 5 ? "Fechar a tela" : "Cerra la pantalla");
    }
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
}

} // namespace
