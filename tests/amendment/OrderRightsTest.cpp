// What a buyer may do to an opened order, worked through its keys, menus and child windows the
// way a buyer does: the rights of the order's program hold in every path, and a locked header
// stays locked.
#include "OrderFixture.h"

#include "amendment/U_Compra_Direta_Altera.h"
#include "amendment/U_Compra_Direta_Altera_Item.h"
#include "amendment/U_Compra_Direta_Altera_Pagamento.h"
#include "framework/C_Global_Form.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"

#include <QApplication>
#include <QMenu>
#include <QSqlQuery>
#include <QTest>

using namespace korva;
using korva::test::OrderAmendmentTest;
using korva::test::whenModal;

namespace {

// Order 2026/1 with one line of 4 buttons at 10 and one payment line of 100 %.
class OrderRightsTest : public OrderAmendmentTest
{
protected:
    // Adds to the base data a payment method, the order, its single line and one payment line, so
    // every test starts from a header total of 40 that equals the line's 4 × 10.
    void SetUp() override
    {
        OrderAmendmentTest::SetUp();
        // Payment method 1 is written before the payment line that names it.
        fixture->insert("korva_mat.forma_pagamento",
                        {{"codigo_forma_pagamento", 1}, {"descricao", "A vista"}});
        // Freight type "F" with zero freight; the FOB test later rewrites these columns for every
        // order row.
        order({{"tipo_frete", "F"}, {"frete", 0}, {"valor_total", 40}});
        item(1, 1000, 4, 10, {{"codigo_unidade_medida", "UN"}, {"valor_total", 40}});
        // The payment line points at order 2026/1 and method 1, so the payment grid has exactly
        // one row to delete.
        fixture->insert("korva_mat.pagamento_ordem", {{"ano_ordem_compra", 2026},
                                                      {"numero_ordem_compra", 1},
                                                      {"codigo_forma_pagamento", 1},
                                                      {"percentual_pagamento", 100}});
    }
    // the names of the windows that opened on top of `over` while `keys` ran (each closed)
    QStringList opened(QWidget *over, const std::function<void()> &keys)
    {
        // Rejecting each dialog as it appears closes it, so the key presses that follow are not
        // held up by an open window.
        QStringList names;
        const QPointer<QTimer> watch = whenModal(
            [&](QWidget *m) {
                names << m->objectName();
                if (auto *d = qobject_cast<QDialog *>(m))
                    d->done(QDialog::Rejected);
            },
            400, over);
        // The 450 wait outlasts the 400 given to the watch, so any window opened by the last key
        // is still recorded.
        keys();
        QTest::qWait(450);
        // The watch's callback holds a reference to the local list, so a watch still pending is
        // deleted before the list goes out of scope.
        if (watch) // it captures `names`
            watch->deleteLater();
        return names;
    }
    // a double click on the first row of a list, as a mouse gives it
    static void doubleClickFirstRow(ui::DBGrid *grid)
    {
        // The centre of cell (0, 0) in viewport coordinates; a single click first selects the row,
        // then the double click acts on it.
        const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    }
    double quantity()
    {
        return fixture
            ->scalar("SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 1")
            .toDouble();
    }
    // Reads the program the database session currently holds, to check that opening child windows
    // leaves it as it was.
    QVariant currentProgram() { return sessionScalar("SELECT pkg_korva_get_programa() FROM dual"); }
};

TEST_P(OrderRightsTest, AUserWhoMayNotChangeTheOrderChangesNothingThroughAnyKeyMenuOrChildWindow)
{
    // Program 1506 bars deleting and updating but allows inserting, so only the lock and the
    // update bar can keep keys and menus from starting a line.
    rights(1506, true, true);
    TF_Compra_Direta_Altera &w = open(true); // locked, as the follow-up opens it
    struct Seen
    {
        QStringList menuItemsOn, openedByKeys;
        bool itemExit = false, paymentExit = false, itemSaves = true, itemWindowShown = false;
    } seen;
    // The callback runs once the order window goes modal inside AlteraRegistro; every check
    // happens there, and "&Sair" at its end lets AlteraRegistro return.
    whenModal([&](QWidget *) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        // Every enabled, non-separator entry of both popup menus is collected; the test expects
        // none.
        for (QMenu *menu : {w.PopupMenuItens, w.PopupMenuPagamento})
            for (QAction *a : menu->actions())
                if (!a->isSeparator() && a->isEnabled())
                    seen.menuItemsOn << a->text();
        // the windows the order owns keep their own exit while the order is view-only
        seen.itemExit = w.F_Item->B_Sair->isEnabled() && w.F_Item->Sair1->isEnabled();
        seen.paymentExit = w.F_Pagamento->B_Sair->isEnabled();
        w.DBGrid1->setFocus();
        // Ins, Alt+Return and Ctrl+Del on the item grid; any window they open is recorded by name
        // and closed.
        seen.openedByKeys << opened(&w, [&] {
            QTest::keyClick(w.DBGrid1, Qt::Key_Insert);
            QTest::keyClick(w.DBGrid1, Qt::Key_Return, Qt::AltModifier);
            QTest::keyClick(w.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        });
        // The payment grid is on the second page, so that page is shown before the grid gets
        // focus.
        w.PageControl1->setCurrentIndex(1);
        w.DBGrid2->setFocus();
        seen.openedByKeys << opened(&w, [&] {
            QTest::keyClick(w.DBGrid2, Qt::Key_Insert);
            QTest::keyClick(w.DBGrid2, Qt::Key_Delete, Qt::ControlModifier);
        });
        // Returns to the item page so the double click lands on the visible item grid.
        w.PageControl1->setCurrentIndex(0);
        // a double click shows the line, for viewing only: what is typed is never asked about
        whenModal(
            [&](QWidget *m) {
                TF_Compra_Direta_Altera_Item &i = *w.F_Item;
                seen.itemWindowShown = m == &i;
                EXPECT_TRUE(QTest::qWaitForWindowActive(&i));
                // Either the button or the menu entry being enabled counts as the window being
                // able to save.
                seen.itemSaves = i.B_Grava->isEnabled() || i.Grava1->isEnabled();
                i.DBEdit2->setFocus();
                i.DBEdit2->selectAll();
                // Typing and then Escape with no save enabled must raise no question; the empty
                // message list and the unchanged quantity of 4 check this.
                QTest::keyClicks(i.DBEdit2, "99");
                QTest::keyClick(i.DBEdit2, Qt::Key_Escape);
            },
            10000, &w);
        doubleClickFirstRow(w.DBGrid1);
        w.B_Sair->click();
    });
    // Shows the order window modally and returns only after "&Sair" is clicked inside the
    // callbacks.
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    EXPECT_EQ(seen.menuItemsOn, QStringList());
    EXPECT_EQ(seen.openedByKeys, QStringList());
    EXPECT_TRUE(seen.itemExit);
    EXPECT_TRUE(seen.paymentExit);
    EXPECT_TRUE(seen.itemWindowShown);
    EXPECT_FALSE(seen.itemSaves);
    // Not even a refusal message may appear: the locked window must stay silent, not refuse.
    EXPECT_EQ(texts(), QStringList());
    EXPECT_DOUBLE_EQ(quantity(), 4);
    EXPECT_EQ(rows("korva_mat.item_compra"), 1);
    EXPECT_EQ(rows("korva_mat.pagamento_ordem"), 1);
}

TEST_P(OrderRightsTest, TheItemWindowFollowsTheOrdersRightsAndTheSessionKeepsItsProgram)
{
    // barred from changing orders; the item window's own program grants everything
    rights(1506, false, true);
    // Program 1507 allows everything, so any block on the item window has to come from 1506's
    // update bar.
    rights(1507, false, false);
    // 1640 is neither window's program, so a switch that was not undone would show in the final
    // check.
    sessionScalar("SELECT pkg_korva_set_programa(1640) FROM dual");
    TF_Compra_Direta_Altera &w = open();
    whenModal([&](QWidget *) {
        whenModal(
            [&](QWidget *) {
                TF_Compra_Direta_Altera_Item &i = *w.F_Item;
                EXPECT_TRUE(QTest::qWaitForWindowActive(&i));
                i.DBEdit2->setFocus();
                i.DBEdit2->selectAll();
                QTest::keyClicks(i.DBEdit2, "7");
                // "Sim" is set before Escape, so a save question would have been accepted; the
                // empty message list shows none was asked.
                answer = ui::Button::Yes;
                QTest::keyClick(i.DBEdit2, Qt::Key_Escape);
            },
            10000, &w);
        doubleClickFirstRow(w.DBGrid1);
        w.B_Sair->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    EXPECT_EQ(texts(), QStringList()) << "nothing to save for a user who may not change it";
    EXPECT_DOUBLE_EQ(quantity(), 4);
    EXPECT_EQ(currentProgram().toInt(), 1640);
}

// The windows an order opens follow its insert right: a new item line by Ins or "&Novo" in the
// item window, a new payment line by "&Novo" in the payment window; refused and told without it,
// started with it.
TEST_P(OrderRightsTest, TheChildWindowsStartANewLineOnlyWithTheInsertRight)
{
    for (const bool mayInsert : {false, true}) {
        SCOPED_TRACE(mayInsert ? "may insert" : "may not insert");
        QSqlQuery(database->db()).exec("DELETE FROM korva.usuario_programa");
        // The first pass bars inserting on the order's program; the second pass allows everything.
        rights(1506, false, false, !mayInsert);
        boxes.clear();
        TF_Compra_Direta_Altera &w = open();
        struct Seen
        {
            bool itemByKey = false, itemByButton = false, payment = false;
        } seen;
        whenModal([&](QWidget *) {
            whenModal(
                [&](QWidget *) {
                    TF_Compra_Direta_Altera_Item &i = *w.F_Item;
                    EXPECT_TRUE(QTest::qWaitForWindowActive(&i));
                    i.DBEdit2->setFocus();
                    QTest::keyClick(i.DBEdit2, Qt::Key_Insert);
                    seen.itemByKey = w.Q_Item_Compra->state() == db::DataSetState::Insert;
                    // The new line is cancelled and the first line edited again, so "&Novo" is
                    // tried from the same state as Ins.
                    w.Q_Item_Compra->cancel();
                    w.Q_Item_Compra->first();
                    w.Q_Item_Compra->edit();
                    QTest::mouseClick(i.B_Novo, Qt::LeftButton);
                    seen.itemByButton = w.Q_Item_Compra->state() == db::DataSetState::Insert;
                    w.Q_Item_Compra->cancel();
                    // "Não" answers any question raised when the item window is left.
                    answer = ui::Button::No;
                    i.B_Sair->click();
                },
                10000, &w);
            doubleClickFirstRow(w.DBGrid1);
            w.PageControl1->setCurrentIndex(1);
            whenModal(
                [&](QWidget *) {
                    TF_Compra_Direta_Altera_Pagamento &p = *w.F_Pagamento;
                    EXPECT_TRUE(QTest::qWaitForWindowActive(&p));
                    QTest::mouseClick(p.B_Novo, Qt::LeftButton);
                    seen.payment = w.Q_Pagamento_Ordem->state() == db::DataSetState::Insert;
                    w.Q_Pagamento_Ordem->cancel();
                    answer = ui::Button::No;
                    p.B_Sair->click();
                },
                10000, &w);
            // The payment window's watch was set just before, so opening the window runs the
            // payment check.
            QTest::mouseClick(w.b_modifica2, Qt::LeftButton);
            answer = ui::Button::No;
            w.B_Sair->click();
        });
        w.AlteraRegistro(*w.Q_Ordem_Compra);
        EXPECT_EQ(seen.itemByKey, mayInsert);
        EXPECT_EQ(seen.itemByButton, mayInsert);
        EXPECT_EQ(seen.payment, mayInsert);
        // Three refusals without the right, one for each attempt (Ins, item "&Novo", payment
        // "&Novo").
        EXPECT_EQ(texts().count("Usuário sem direito para esta operação !"), mayInsert ? 0 : 3)
            << texts().join("|").toStdString();
        // In neither pass is a line saved, because every insert was cancelled.
        EXPECT_EQ(rows("korva_mat.item_compra"), 1);
        EXPECT_EQ(rows("korva_mat.pagamento_ordem"), 1);
        // Each pass opens a new window, so it is released here rather than left for TearDown.
        window.reset();
        F_Compra_Direta_Altera = nullptr;
    }
}

TEST_P(OrderRightsTest, WithoutTheDeleteRightNoLineGoesByButtonMenuOrKey)
{
    rights(1506, true, false);
    TF_Compra_Direta_Altera &w = open();
    struct Seen
    {
        bool buttons = true, menus = true;
    } seen;
    whenModal([&](QWidget *) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        seen.buttons = w.b_exclui->isEnabled() || w.b_exclui2->isEnabled();
        // The last action of each popup menu is taken to be its delete entry.
        seen.menus = w.PopupMenuItens->actions().last()->isEnabled() ||
                     w.PopupMenuPagamento->actions().last()->isEnabled();
        // "Sim" would accept any deletion question, so the single line and payment row still being
        // there means the deletion was refused, not declined.
        answer = ui::Button::Yes;
        w.DBGrid1->setFocus();
        QTest::keyClick(w.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        w.PageControl1->setCurrentIndex(1);
        w.DBGrid2->setFocus();
        QTest::keyClick(w.DBGrid2, Qt::Key_Delete, Qt::ControlModifier);
        answer = ui::Button::No;
        w.B_Sair->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    EXPECT_FALSE(seen.buttons);
    EXPECT_FALSE(seen.menus);
    // Exactly one refusal for each Ctrl+Del, with no question before either.
    EXPECT_EQ(texts(), QStringList({"Usuário sem direito para esta operação !",
                                    "Usuário sem direito para esta operação !"}));
    EXPECT_EQ(rows("korva_mat.item_compra"), 1);
    EXPECT_EQ(rows("korva_mat.pagamento_ordem"), 1);
}

TEST_P(OrderRightsTest, DeletingTheOrderAsksTheOrdersOwnRightAfterAChildWindowWasShown)
{
    rights(1506, false, false);
    rights(1507, true, false); // the item window's program may not delete
    TF_Compra_Direta_Altera &w = open();
    whenModal([&](QWidget *) {
        // The item window is shown and closed at once; it is only needed to have been opened.
        whenModal([&](QWidget *) { w.F_Item->B_Sair->click(); }, 10000, &w);
        doubleClickFirstRow(w.DBGrid1);
        // "Não" answers the deletion question, so the order survives even though deletion was
        // allowed.
        answer = ui::Button::No;
        w.B_Novo->click(); // "&Exclui": the whole order
        w.B_Sair->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    // The question, not a refusal, shows the order's own right (1506) was used, not the item
    // window's barred 1507.
    EXPECT_EQ(texts(), QStringList{"Deseja excluir registro?"});
    EXPECT_EQ(rows("korva_mat.ordem_compra"), 1);
}

TEST_P(OrderRightsTest, TheLockedHeaderOfAFobOrderOpensNeitherTheCarrierNorTheFreight)
{
    fixture->insert("korva_ven.entidade",
                    {{"id_entidade", 7}, {"codigo_entidade", 7}, {"nome", "Trans"}, {"tipo", "T"}});
    fixture->insert("korva_ven.transportadora", {{"sequencial_transportadora", 3},
                                                 {"razao_social", "Transportes Sul"},
                                                 {"id_entidade", 7}});
    // The same checks run for freight type "F" and then for type "I".
    for (const char *kind : {"F", "I"}) {
        SCOPED_TRACE(kind);
        // With no WHERE clause every order row is updated; the fixture has only order 2026/1.
        QSqlQuery(database->db())
            .exec(QStringLiteral("UPDATE korva_mat.ordem_compra SET tipo_frete = '%1', "
                                 "sequencial_transportadora = 3, frete = 5")
                      .arg(QLatin1String(kind)));
        boxes.clear();
        // Opened locked, as the follow-up opens it.
        TF_Compra_Direta_Altera &w = open(true);
        struct Seen
        {
            bool open = true;
            QStringList lookups;
        } seen;
        whenModal([&](QWidget *) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
            // The carrier button and both edits must be disabled.
            seen.open = w.b_transportadora->isEnabled() || w.DBEdit7->isEnabled() ||
                        w.DBEdit13->isEnabled();
            w.DBEdit13->setFocus();
            // F3 in the freight edit must open no lookup window.
            seen.lookups = opened(&w, [&] { QTest::keyClick(w.DBEdit13, Qt::Key_F3); });
            // "Sim" would accept a save question on exit, so unchanged carrier 3 and freight 5
            // show that nothing was edited.
            answer = ui::Button::Yes;
            w.B_Sair->click();
        });
        w.AlteraRegistro(*w.Q_Ordem_Compra);
        EXPECT_FALSE(seen.open);
        EXPECT_EQ(seen.lookups, QStringList());
        EXPECT_EQ(header("sequencial_transportadora").toInt(), 3);
        EXPECT_DOUBLE_EQ(header("frete").toDouble(), 5);
    }
}

// The TEST_P cases above run only through this registration of the suite.
KORVA_DB_TEST_SUITE(OrderRightsTest);

} // namespace
