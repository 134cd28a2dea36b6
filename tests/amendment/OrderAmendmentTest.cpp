// The order amendment window and its item line window on a real database: totals, IPI, the
// line value, freight rules, the checks before posting, and deletions in one transaction.
#include "OrderFixture.h"

#include "ErpDatabase.h"
#include "amendment/LineValue.h"
#include "amendment/U_Compra_Direta_Altera.h"
#include "amendment/U_Compra_Direta_Altera_Item.h"
#include "amendment/U_DistribuicaoUtilizacao.h"
#include "framework/C_PesquisaGlobal.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "module/U_Erro.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/engines/Engine.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Recovery.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace korva;
using korva::test::ModuleTest;
using korva::test::OrderAmendmentTest;
using korva::test::whenModal;

namespace {

TEST(LineValue, TheFormulasKeepDoublePrecisionWithoutRounding)
{
    // Quantity 2 at 100, three discounts of 10%, then a 10% and a 5% step on each unit, as the
    // per-unit chain in the comment below shows.
    const LineTerms t{2, 100, 10, 10, 10, 10, 5};
    // 100 -> 90 -> 81 -> 72.9 -> 80.19 -> 84.1995 per unit
    EXPECT_EQ(lineValue(t), 168.39900000000003);
    // 160.38 is 2 × 80.19, the per-unit value before the last 5% step. EXPECT_EQ on the line above
    // demands the exact double 168.39900000000003, so any rounding in lineValue would break it.
    EXPECT_DOUBLE_EQ(gradeLineValue(t), 160.38);
    struct Case
    {
        double items;
        QList<double> discounts;
        double freight;
        double total;
    };
    // The first case takes 1000 through 10% and 10% to 810, then adds 50 for 860. In the second,
    // zero items leave only the freight of 35. In the third, a 100% sixth discount zeroes 500 and
    // leaves the freight of 12. In the fourth, no discounts and no freight keep 200.
    for (const Case &c :
         {Case{1000, {10, 10, 0, 0, 0, 0}, 50, 860}, Case{0, {0, 0, 0, 0, 0, 0}, 35, 35},
          Case{500, {0, 0, 0, 0, 0, 100}, 12, 12}, Case{200, {0, 0, 0, 0, 0, 0}, 0, 200}})
        EXPECT_DOUBLE_EQ(orderTotal(c.items, c.discounts, c.freight), c.total);
}

// The conflict window's rows as "field / read / stored / typed" into `told`, then "Gravar o que
// eu digitei"; another window is told and closed.
void writeMineOverConflict(QWidget *m, QStringList &told)
{
    // Any other modal window is recorded under its object name and rejected, so an unexpected
    // window cannot leave the test waiting.
    auto *dialog = qobject_cast<ui::ConflictDialog *>(m);
    if (!dialog) {
        told << "not the conflict window: " + m->objectName();
        static_cast<QDialog *>(m)->done(QDialog::Rejected);
        return;
    }
    // The four cells of each row are joined in the dialog's column order, field / read / stored /
    // typed, for a direct comparison with the expected lists.
    for (int r = 0; r < dialog->gridValores->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << dialog->gridValores->item(r, c)->text();
        told << cells.join(" / ");
    }
    // The click sets the choice to Mine and accepts the dialog, so offerRecovery returns true and
    // the failed save runs again.
    QTest::mouseClick(dialog->B_GravarMeu, Qt::LeftButton);
}

// Ins pressed in a list of the item window: the name of the window it opened (closed again)
QString insertPressedIn(TF_Compra_Direta_Altera_Item &item, QWidget *list)
{
    // The item window is activated and waited for first, so the focus and the key both reach the
    // list and not another window.
    item.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&item));
    list->setFocus();
    EXPECT_TRUE(list->hasFocus());
    QString opened;
    // The watcher is set up before the key press, because it is what closes the window that the
    // key press opens.
    test::whenModal([&](QWidget *w) {
        opened = w->objectName();
        static_cast<QDialog *>(w)->done(QDialog::Rejected);
    });
    QTest::keyClick(list, Qt::Key_Insert);
    return opened;
}

TEST_P(OrderAmendmentTest, SavingTheHeaderWritesTheTotalOfTheStoredLinesAfterCascadingDiscounts)
{
    order({{"desconto", 10}, {"desconto2", 10}, {"frete", 50}, {"tipo_frete", "F"}});
    item(1, 1000, 10, 60);
    item(2, 1001, 20, 20);
    TF_Compra_Direta_Altera &w = open();
    // AlteraRegistro shows the window and does not return until it closes, so the checks and the
    // save are made from inside the watcher.
    whenModal([&](QWidget *) {
        EXPECT_EQ(w.PageControl1->currentIndex(), 0);
        EXPECT_EQ(w.Q_Item_Compra->recordCount(), 2);
        w.B_Grava->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    // The total written is the cascaded 860 from the lines as stored, not the plain sum of 1000.
    EXPECT_DOUBLE_EQ(header("valor_total").toDouble(), 860);
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
}

TEST_P(OrderAmendmentTest, ADiscountTypedAndNotLeftIsSavedWithTheTotalItGives)
{
    // One line of 10 × 100 with no freight. A 10% discount should therefore be saved with a total
    // of 900.
    order({{"tipo_frete", "F"}, {"frete", 0}});
    item(1, 1000, 10, 100);
    TF_Compra_Direta_Altera &w = open();
    whenModal([&](QWidget *) {
        w.DBEdit5->setFocus();
        w.DBEdit5->selectAll();
        // The discount is typed but its field is not left before the save. The save still has to
        // take the typed value.
        QTest::keyClicks(w.DBEdit5, "10");
        w.B_Grava->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    // 1000 less 10% is 900, and there is no freight to add.
    EXPECT_DOUBLE_EQ(header("desconto").toDouble(), 10);
    EXPECT_DOUBLE_EQ(header("valor_total").toDouble(), 900);
}

TEST_P(OrderAmendmentTest, OpeningAFreightFreeOrderClearsFreightCarrierAndLimitAndClosingAsks)
{
    fixture->insert("korva_ven.entidade",
                    {{"id_entidade", 7}, {"codigo_entidade", 7}, {"nome", "Trans"}, {"tipo", "T"}});
    fixture->insert("korva_ven.transportadora", {{"sequencial_transportadora", 3},
                                                 {"razao_social", "Transportes Sul"},
                                                 {"id_entidade", 7}});
    // An order marked "C" with freight, a carrier and a freight limit. Opening it clears those
    // three and enables neither the limit nor the freight field.
    order({{"tipo_frete", "C"},
           {"frete", 30},
           {"sequencial_transportadora", 3},
           {"limite_frete_cif", 100}});
    TF_Compra_Direta_Altera &w = open();
    bool limitShown = true, freightEnabled = true;
    whenModal([&](QWidget *) {
        limitShown = w.DBEdit14->isVisibleTo(&w);
        freightEnabled = w.DBEdit7->isEnabled();
        // The answer is "No" to the question at close, which must keep the stored header as it
        // was.
        answer = ui::Button::No;
        w.B_Sair->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    EXPECT_FALSE(limitShown);
    EXPECT_FALSE(freightEnabled);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes[0].text, "Dados alterados. Deseja gravar o registro?");
    EXPECT_DOUBLE_EQ(header("frete").toDouble(), 30) << "No keeps the stored header";

    // Opened again and closed with "Yes", the cleared values are written: freight 0, no carrier
    // and no limit.
    boxes.clear();
    TF_Compra_Direta_Altera &again = open();
    whenModal([&](QWidget *) {
        answer = ui::Button::Yes;
        again.B_Sair->click();
    });
    again.AlteraRegistro(*again.Q_Ordem_Compra);
    EXPECT_DOUBLE_EQ(header("frete").toDouble(), 0);
    EXPECT_TRUE(header("sequencial_transportadora").isNull());
    EXPECT_TRUE(header("limite_frete_cif").isNull());
}

TEST_P(OrderAmendmentTest, AnItemChangedInItsWindowIsStoredWithItsFormulaAndTheTotalFollows)
{
    order({{"tipo_frete", "F"}, {"frete", 0}});
    // One unit at 100 with 10% IPI, stored at 110.
    item(1, 1000, 1, 100, {{"percentual_ipi", 10}, {"valor_total", 110}});
    TF_Compra_Direta_Altera &w = open();
    whenModal([&](QWidget *) {
        // moveToMaterial puts the order's line query on material 1000 before the item window
        // opens.
        moveToMaterial(1000);
        // The inner watcher is set up before b_modificaClick opens the item window. The typing and
        // the item's save happen inside it.
        whenModal([&](QWidget *) {
            TF_Compra_Direta_Altera_Item &i = *w.F_Item;
            EXPECT_TRUE(QTest::qWaitForWindowActive(&i));
            // typed as a buyer types them, each field left with Enter
            for (const auto &[field, text] : {std::pair{i.DBEdit2, "2"},
                                              {i.DBEdit4, "10"},
                                              {i.DBEdit5, "10"},
                                              {i.DBEdit6, "10"},
                                              {i.DBEdit8, "5"}}) {
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, text);
                QTest::keyClick(field, Qt::Key_Return);
            }
            // Quantity 2, three discounts of 10% and a last 5% are the same terms as LineTerms t
            // in the first test. The line query must hold that test's exact double.
            EXPECT_EQ(w.Q_Item_Compra->fieldByName("VALOR_TOTAL").asFloat(), 168.39900000000003);
            // The label rounds 168.399 to two places with a decimal comma.
            EXPECT_EQ(i.lblValorTotal->text(), "168,40");
            QTest::mouseClick(i.B_Grava, Qt::LeftButton);
        });
        // The line is saved from the item window, then the header is saved so that the order's
        // total is written too.
        w.b_modificaClick();
        w.B_Grava->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
    EXPECT_NEAR(fixture
                    ->scalar("SELECT valor_total FROM korva_mat.item_compra WHERE "
                             "id_item_compra = 1")
                    .toDouble(),
                168.399, 1e-4);
    EXPECT_NEAR(header("valor_total").toDouble(), 168.399, 1e-4);
    // The line is stored with the session's user.
    EXPECT_EQ(fixture->scalar("SELECT usuario FROM korva_mat.item_compra WHERE id_item_compra = 1")
                  .toString(),
              user);
    // the header's IPI follows the saved line at once: what the line holds above its price less
    // its three discounts taken together, 168.399 - 2 x 70
    EXPECT_NEAR(header("ipi").toDouble(), 28.399, 1e-9);
}

// A saved line moves its order's total and IPI (and the supplier's kept total) in its own
// transaction: "Não" to the question at close leaves nothing behind.
TEST_P(OrderAmendmentTest, ALineSavedKeepsItsOrdersTotalAndIpiWhateverTheCloseAnswer)
{
    // An order with a 10% discount. Its one line is a unit at 100 with 10% IPI, stored at 110.
    order({{"tipo_frete", "F"}, {"frete", 0}, {"desconto", 10}});
    item(1, 1000, 1, 100, {{"percentual_ipi", 10}, {"valor_total", 110}});
    TF_Compra_Direta_Altera &w = open();
    whenModal([&](QWidget *) {
        moveToMaterial(1000);
        whenModal([&](QWidget *) {
            TF_Compra_Direta_Altera_Item &i = *w.F_Item;
            EXPECT_TRUE(QTest::qWaitForWindowActive(&i));
            i.DBEdit2->setFocus();
            i.DBEdit2->selectAll();
            QTest::keyClicks(i.DBEdit2, "3");
            QTest::keyClick(i.DBEdit2, Qt::Key_Return);
            QTest::mouseClick(i.B_Grava, Qt::LeftButton);
        });
        w.b_modificaClick();
        // what the window shows is what is stored
        EXPECT_NEAR(w.Q_Ordem_Compra->fieldByName("VALOR_TOTAL").asFloat(), 330 * 0.9, 1e-9);
        // Both values are read from the header query before the window closes. The asserts after
        // the close check that the database holds the same.
        EXPECT_NEAR(w.Q_Ordem_Compra->fieldByName("IPI").asFloat(), 30, 1e-9);
        // "No" at close must not undo the header values that the line's save already committed.
        answer = ui::Button::No;
        w.B_Sair->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    EXPECT_NEAR(header("valor_total").toDouble(), 330 * 0.9, 1e-9);
    EXPECT_NEAR(header("ipi").toDouble(), 30, 1e-9);
    // checkDerivedData compares the stored derived totals with their sources. A non-clean result
    // means the line's transaction moved only some of them.
    EXPECT_TRUE(erpdb::checkDerivedData(database->db()).clean());
}

TEST_P(OrderAmendmentTest,
       AnItemLineAnotherBuyerChangedIsToldAtItsSaveAndTheTypedValuesWrittenWhenChosen)
{
    // The header and the line both start at 100. The other session's change below makes the stored
    // line disagree with what this window read.
    order({{"tipo_frete", "F"}, {"frete", 0}, {"valor_total", 100}});
    item(1, 1000, 1, 100, {{"valor_total", 100}});
    // another buyer's session on the same database
    QSqlDatabase other =
        engines::open(engines::parseTarget(database->spec()), QStringLiteral("other-buyer"));
    // The window is opened after the second session exists but before that session changes the
    // line.
    TF_Compra_Direta_Altera &w = open();
    QStringList told;
    whenModal([&](QWidget *) {
        moveToMaterial(1000);
        whenModal([&](QWidget *) {
            TF_Compra_Direta_Altera_Item &i = *w.F_Item;
            EXPECT_TRUE(QTest::qWaitForWindowActive(&i));
            i.DBEdit2->setFocus();
            i.DBEdit2->selectAll();
            QTest::keyClicks(i.DBEdit2, "2");
            QTest::keyClick(i.DBEdit2, Qt::Key_Return);
            // meanwhile the other buyer makes the line 5 units
            EXPECT_TRUE(QSqlQuery(other).exec("UPDATE korva_mat.item_compra SET quantidade = 5, "
                                              "valor_total = 500 WHERE id_item_compra = 1"));
            // The watcher is set up just before the item's save, which meets the other buyer's
            // change and shows the conflict window.
            whenModal([&](QWidget *m) { writeMineOverConflict(m, told); }, 10000, &i);
            QTest::mouseClick(i.B_Grava, Qt::LeftButton);
        });
        w.b_modificaClick();
        w.B_Grava->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    // Quantidade: read 1, stored by the other session 5, typed 2. Valor Total: read 100, stored
    // 500, typed 200, which is 2 × 100.
    EXPECT_EQ(told, (QStringList{"Quantidade / 1 / 5 / 2", "Valor Total / 100 / 500 / 200"}));
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(
        fixture->scalar("SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 1")
            .toDouble(),
        2);
    // the header's total follows the lines as stored
    EXPECT_NEAR(header("valor_total").toDouble(), 200, 1e-9);
    // The database handle is closed and released before removeDatabase, because Qt keeps a
    // connection that still has a live handle.
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other-buyer"));
}

// The supplier's seller is written back only when the buyer changed it, and then over the name
// read: another buyer's new name survives a save that did not touch it, and is told to one that
// did (whose name then goes in when chosen).
TEST_P(OrderAmendmentTest, TheSellersNameIsWrittenOnlyWhenChangedAndNeverOverAnotherBuyers)
{
    struct Case
    {
        const char *name;
        QString typed; // empty: the seller left as shown, the discount changed
        QStringList told;
        QString stored;
    };
    // "untouched" changes only the discount, and the other buyer's JOANA must stay. "changed"
    // types PEDRO over the CARLOS that was read, so the conflict row shows CARLOS / JOANA / PEDRO
    // and "write mine" stores PEDRO.
    for (const Case &c :
         {Case{"untouched", {}, {}, "JOANA"},
          Case{"changed", "PEDRO", {"Vendedor / CARLOS / JOANA / PEDRO"}, "PEDRO"}}) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh order and a seller named CARLOS.
        database->exec("DELETE FROM korva_mat.ordem_compra");
        order({{"tipo_frete", "F"}, {"frete", 0}});
        // The seller's name is set before the window opens, so CARLOS is what the window reads.
        database->exec("UPDATE korva_mat.fornecedor SET nome_vendedor = 'CARLOS'");
        QSqlDatabase other =
            engines::open(engines::parseTarget(database->spec()), QStringLiteral("other-buyer"));
        TF_Compra_Direta_Altera &w = open();
        QStringList told;
        whenModal([&](QWidget *) {
            EXPECT_EQ(w.Edit1->text(), "CARLOS");
            // The other session renames the seller after this window has read CARLOS.
            EXPECT_TRUE(QSqlQuery(other).exec(
                "UPDATE korva_mat.fornecedor SET nome_vendedor = 'JOANA' WHERE "
                "codigo_fornecedor = 100"));
            // Changing the discount gives the save something to write without touching the
            // seller's field.
            if (c.typed.isEmpty()) {
                w.DBEdit5->setFocus();
                w.DBEdit5->selectAll();
                QTest::keyClicks(w.DBEdit5, "5");
            } else {
                w.Edit1->setFocus();
                w.Edit1->selectAll();
                QTest::keyClicks(w.Edit1, c.typed);
                // Only the case that changes the seller expects the conflict window. In the other
                // case no modal window comes.
                whenModal([&](QWidget *m) { writeMineOverConflict(m, told); });
            }
            w.B_Grava->click();
        });
        w.AlteraRegistro(*w.Q_Ordem_Compra);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(fixture->scalar("SELECT nome_vendedor FROM korva_mat.fornecedor").toString(),
                  c.stored);
        // The window and the global pointer to it are both dropped, so the next case opens a new
        // window.
        window.reset();
        F_Compra_Direta_Altera = nullptr;
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other-buyer"));
    }
}

TEST_P(OrderAmendmentTest, AStockLineOfADirectApplicationMaterialIsToldWhenShownAndWhenChosen)
{
    // Material 1000 becomes a direct-application material, while its line is stored as a stock
    // line ("E").
    QSqlQuery(database->db())
        .exec("UPDATE korva_mat.material SET aplicacao_direta = 1, tipo_material = 'M' WHERE "
              "codigo_material = 1000");
    order({{"tipo_frete", "F"}});
    item(1, 1000, 1, 10,
         {{"tipo_aplicacao", "E"}, {"codigo_unidade_medida", "UN"}, {"valor_total", 10}});
    TF_Compra_Direta_Altera &w = open();
    w.show();
    moveToMaterial(1000);
    const QString warning =
        QStringLiteral("Para o material informado, o tipo de Aplicação deve ser Direta.");
    // What the box texts and the line's application type are when the item window shows, and again
    // after the click on "Estoque".
    struct Seen
    {
        QStringList atShow, atClick;
        QString kindAtShow, kindAtClick;
    } seen;
    whenModal([&](QWidget *) {
        TF_Compra_Direta_Altera_Item &i = *w.F_Item;
        EXPECT_TRUE(QTest::qWaitForWindowActive(&i));
        seen.atShow = texts();
        seen.kindAtShow = w.Q_Item_Compra->fieldByName("TIPO_APLICACAO").asString();
        // Boxes are cleared so that what is seen at the click holds only what the click produced.
        boxes.clear();
        // the buyer picks "Estoque" again
        auto *stock = i.rgAplicacao->findChildren<QAbstractButton *>().first();
        // on its circle: a radio button takes a click only on its circle or its caption
        QTest::mouseClick(stock, Qt::LeftButton, {}, QPoint(6, stock->height() / 2));
        seen.atClick = texts();
        seen.kindAtClick = w.Q_Item_Compra->fieldByName("TIPO_APLICACAO").asString();
        answer = ui::Button::No;
        i.close(); // "&Sair" would ask for the direct line's distribution first
    });
    w.b_modificaClick();
    // Showing the window gives exactly the one warning and switches the line to "A". Choosing
    // "Estoque" warns again and leaves it at "A".
    EXPECT_EQ(seen.atShow, QStringList{warning});
    EXPECT_EQ(seen.kindAtShow, "A");
    EXPECT_TRUE(seen.atClick.contains(warning)) << seen.atClick.join("|").toStdString();
    EXPECT_EQ(seen.kindAtClick, "A");
}

TEST_P(OrderAmendmentTest,
       ALineThatFailsItsChecksIsNotWrittenAndTwoLinesOfOneMaterialCannotBeChanged)
{
    // Material 2000 has forma_compra "CO". The first save below is refused because of it.
    fixture->insert("korva_mat.material", {{"codigo_material", 2000},
                                           {"nome", "Serviço"},
                                           {"codigo_familia", 1},
                                           {"codigo_grupo", 1},
                                           {"codigo_unidade_medida", "UN"},
                                           {"forma_compra", "CO"}});
    order({{"tipo_frete", "F"}});
    item(1, 2000, 1, 10);
    item(2, 1000, 1, 10);
    item(3, 1000, 2, 10);
    TF_Compra_Direta_Altera &w = open();
    w.show(); // the lists open with the window
    db::Query &line = *w.Q_Item_Compra;
    // Grava is called without the item window being opened, so its main table is set to the
    // order's line query by hand.
    w.F_Item->MainTable = &line;
    moveToMaterial(2000);
    line.edit();
    line.fieldByName("QUANTIDADE").setValue(5);
    // The refusal arrives as a db::Error, and the line stays in Edit so the typed quantity is not
    // lost.
    try {
        w.F_Item->Grava();
        ADD_FAILURE() << "a material not bought directly was posted";
    } catch (const db::Error &e) {
        EXPECT_EQ(e.message(),
                  "Material inválido ou não cadastrado.Verifique se sua forma compra é direta !");
    }
    EXPECT_EQ(line.state(), db::DataSetState::Edit);
    line.cancel();

    // Material 1000 has two lines, of 1 and 2. Saving one of them by its material matches both
    // rows and must fail.
    moveToMaterial(1000);
    line.edit();
    line.fieldByName("QUANTIDADE").setValue(7);
    // The message is expected to contain "Update failed", and neither row changes.
    try {
        w.F_Item->Grava();
        ADD_FAILURE() << "a statement matching two lines was accepted";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message().contains("Update failed")) << e.message().toStdString();
    }
    // 1 + 2 = 3, the two quantities as inserted, so neither line took the 7.
    EXPECT_EQ(fixture
                  ->scalar("SELECT SUM(quantidade) FROM korva_mat.item_compra WHERE "
                           "codigo_material = 1000")
                  .toDouble(),
              3);
    EXPECT_EQ(line.state(), db::DataSetState::Edit);
    line.cancel();
}

TEST_P(OrderAmendmentTest, DeletingAnItemRefusesADistributedLineAndRemovesItsLotsWithIt)
{
    fixture->insert("korva_ven.produto", {{"sequencial_produto", 1},
                                          {"codigo_produto", "P1"},
                                          {"descricao", "Botão 10"},
                                          {"codigo_material", 1000},
                                          {"codigo_unidade_medida", "UN"}});
    order({{"tipo_frete", "F"}});
    item(1, 1000, 4, 10);
    item(2, 1001, 1, 10, {{"tipo_aplicacao", "A"}});
    fixture->insert("korva_mat.lote_validade", {{"id_lote_validade", 1},
                                                {"id_item_compra", 1},
                                                {"sequencial_produto", 1},
                                                {"quantidade", 4}});
    fixture->insert("korva_mat.item_compra_custo",
                    {{"id_item_compra_custo", 1}, {"id_item_compra", 2}, {"valor", 10}});
    TF_Compra_Direta_Altera &w = open();
    w.show();
    w.Q_Ordem_Compra->edit();
    moveToMaterial(1001);
    // The distributed line is refused with one warning box, and both lines stay.
    w.b_excluiClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Existe Distribuição de Custo para este Item.\r\nExclua essa "
                             "Distribuição antes de excluir o registro.");
    EXPECT_EQ(boxes[0].title, ".:: Advertência ::.");
    EXPECT_EQ(rows("korva_mat.item_compra"), 2);

    boxes.clear();
    answer = ui::Button::Yes;
    moveToMaterial(1000);
    w.b_excluiClick();
    EXPECT_EQ(texts(), QStringList({"Deseja excluir registro?"}));
    EXPECT_EQ(rows("korva_mat.item_compra"), 1);
    EXPECT_EQ(rows("korva_mat.lote_validade"), 0);
    EXPECT_DOUBLE_EQ(w.Q_Ordem_Compra->fieldByName("VALOR_TOTAL").asFloat(), 10);
}

TEST_P(OrderAmendmentTest, DeletingTheOrderNeedsTheRightAndIsAllOrNothing)
{
    fixture->insert("korva_mat.forma_pagamento",
                    {{"codigo_forma_pagamento", 1}, {"descricao", "A vista"}});
    order({{"tipo_frete", "F"}});
    item(1, 1000, 4, 10);
    fixture->insert("korva_mat.pagamento_ordem", {{"ano_ordem_compra", 2026},
                                                  {"numero_ordem_compra", 1},
                                                  {"codigo_forma_pagamento", 1},
                                                  {"percentual_pagamento", 100}});
    // a planned delivery refers to the line: the line cannot go, so nothing may go
    fixture->insert(
        "korva_mat.item_compra_entrega_futura",
        {{"id_item_compra_entrega_futura", 1}, {"id_item_compra", 1}, {"quantidade", 1}});
    // As the expected refusal below shows, the first delete is refused for lack of the right. The
    // rights are changed through usuario_programa before the next attempt.
    rights(1506, true);
    TF_Compra_Direta_Altera &w = open();
    w.show(); // the window is the one CurrentWindowName names
    CurrentWindowName = w.objectName();
    w.Q_Ordem_Compra->edit();
    // B_NovoClick is what deletes the order here, in both the refused and the accepted attempts.
    w.B_NovoClick();
    EXPECT_EQ(texts(), QStringList({"Usuário sem direito para esta operação !"}));
    EXPECT_EQ(rows("korva_mat.ordem_compra"), 1);

    // no_delete is cleared, so the next attempt gets past the rights check.
    QSqlQuery(database->db()).exec("UPDATE korva.usuario_programa SET no_delete = 0");
    boxes.clear();
    answer = ui::Button::Yes;
    // The planned delivery blocks the line's deletion. Order, line and payment all stay, and the
    // header remains in Edit.
    EXPECT_THROW(w.B_NovoClick(), db::Error);
    EXPECT_EQ(rows("korva_mat.ordem_compra"), 1);
    EXPECT_EQ(rows("korva_mat.item_compra"), 1);
    EXPECT_EQ(rows("korva_mat.pagamento_ordem"), 1);
    EXPECT_EQ(w.Q_Ordem_Compra->state(), db::DataSetState::Edit);

    // With the delivery gone, the same call deletes the order, its line and its payment, and
    // closes the window.
    QSqlQuery(database->db()).exec("DELETE FROM korva_mat.item_compra_entrega_futura");
    w.B_NovoClick();
    EXPECT_EQ(rows("korva_mat.ordem_compra"), 0);
    EXPECT_EQ(rows("korva_mat.item_compra"), 0);
    EXPECT_EQ(rows("korva_mat.pagamento_ordem"), 0);
    // No warning about the payment percentages may follow the deletion.
    EXPECT_FALSE(w.isVisible());
    // a deleted order has no payment schedule left to warn about
    EXPECT_FALSE(texts().join("|").contains("percentuais")) << texts().join("|").toStdString();
}

TEST_P(OrderAmendmentTest, PaymentPercentagesNotAddingUpToAHundredAreToldAtClose)
{
    fixture->insert("korva_mat.forma_pagamento",
                    {{"codigo_forma_pagamento", 1}, {"descricao", "30"}});
    order({{"tipo_frete", "F"}});
    // Each case is a list of payment percentages and whether the close must warn about them.
    struct Case
    {
        QList<double> lines;
        bool warned;
    };
    // summed as binary fractions, the last three make 99.99999999999999
    for (const Case &c :
         {Case{{50, 49.99}, true}, Case{{50, 50}, false}, Case{{32.12, 33.33, 34.55}, false}}) {
        // Each case replaces every payment line.
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.pagamento_ordem");
        int form = 0;
        // Each line gets its own date, the day counting up from 1.
        for (double p : c.lines)
            fixture->insert("korva_mat.pagamento_ordem", {{"ano_ordem_compra", 2026},
                                                          {"numero_ordem_compra", 1},
                                                          {"codigo_forma_pagamento", 1},
                                                          {"data", QDate(2026, 5, ++form)},
                                                          {"percentual_pagamento", p}});
        boxes.clear();
        // The window is simply closed. The warning, when there is one, comes at that close.
        TF_Compra_Direta_Altera &w = open();
        whenModal([&](QWidget *) { w.B_Sair->click(); });
        w.AlteraRegistro(*w.Q_Ordem_Compra);
        // 50 + 49.99 is warned. 50 + 50 is not. 32.12 + 33.33 + 34.55 must not be warned even
        // though its binary sum falls just short of 100, so the sum is not compared with 100 bit
        // for bit.
        EXPECT_EQ(texts().contains(QStringLiteral(
                      "ATENÇÃO: A soma dos percentuais de pagamento é diferente de 100% !")),
                  c.warned);
        EXPECT_FALSE(w.isVisible());
    }
}

TEST_P(OrderAmendmentTest,
       TheServerGoingAwayInTheMiddleOfTheSaveWritesNothingKeepsTheInputAndSavesOnceReconnected)
{
    // pg_terminate_backend and pg_backend_pid exist only on PostgreSQL.
    if (!isPostgres())
        GTEST_SKIP() << "an embedded database cannot go away";
    startSessionWithCompany(2);
    order({{"tipo_frete", "F"}, {"frete", 0}, {"valor_total", 1000}});
    item(1, 1000, 10, 100);
    // The pid of this session's backend, to be terminated from the other connection and compared
    // after the reconnect.
    const int backend = sessionScalar("SELECT pg_backend_pid()").toInt();
    // A second connection with the same settings. It is not terminated with the first, and it is
    // used both to end the first backend and to read what was committed.
    QSqlDatabase other = QSqlDatabase::cloneDatabase(database->db(), QStringLiteral("other"));
    ASSERT_TRUE(other.open());
    TF_Compra_Direta_Altera &w = open();
    w.show();
    w.MainTable = w.Q_Ordem_Compra;
    w.Q_Ordem_Compra->edit();
    w.Q_Ordem_Compra->fieldByName("DESCONTO").setValue(10);
    w.Q_Ordem_Compra->fieldByName("OBSERVACAO").setValue("entregar na doca 2");
    // the header and the seller are written; the server goes before the commit
    const auto onCommit = w.OnCommit;
    // The hook ends this session's backend just before the commit. The 300 ms wait gives the
    // termination time to take effect.
    w.OnCommit = [&](bool) {
        QSqlQuery(other).exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
        QTest::qWait(300);
    };
    // "No" to the offer to reconnect: the action ends, and the window must keep the typed values.
    answer = ui::Button::No; // not now
    w.B_Grava->click();
    // plain words instead of the driver's, and the offer to reconnect
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(db::ConnectionLost::text()))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("Reconectar agora?"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Q_Ordem_Compra->state(), db::DataSetState::Edit);
    EXPECT_DOUBLE_EQ(w.Q_Ordem_Compra->fieldByName("DESCONTO").asFloat(), 10);
    EXPECT_EQ(w.Q_Ordem_Compra->fieldByName("OBSERVACAO").asString(), "entregar na doca 2");
    // Read through the surviving connection: desconto 0, no observação and total 1000 show that
    // nothing of the save was committed.
    QSqlQuery check(other);
    check.exec("SELECT desconto, observacao, valor_total FROM korva_mat.ordem_compra");
    ASSERT_TRUE(check.next());
    EXPECT_DOUBLE_EQ(check.value(0).toDouble(), 0);
    EXPECT_TRUE(check.value(1).isNull());
    EXPECT_DOUBLE_EQ(check.value(2).toDouble(), 1000);

    // the buyer saves again and takes the offer: the session comes back with its company, and
    // the save goes through
    w.OnCommit = onCommit;
    // The session is still the terminated one, so this save meets the lost connection again. "Yes"
    // reconnects, and because the loss is not uncertain the save runs once more.
    answer = ui::Button::Yes;
    boxes.clear();
    // Only the first box is checked, because other boxes may follow it.
    w.B_Grava->click();
    ASSERT_GE(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(db::ConnectionLost::text()));
    // Browse means the repeated save went through, which the values read through the other
    // connection confirm.
    EXPECT_EQ(w.Q_Ordem_Compra->state(), db::DataSetState::Browse);
    check.exec("SELECT desconto, observacao FROM korva_mat.ordem_compra");
    ASSERT_TRUE(check.next());
    EXPECT_DOUBLE_EQ(check.value(0).toDouble(), 10);
    EXPECT_EQ(check.value(1).toString(), "entregar na doca 2");
    // A new backend pid shows the session was opened again. Its company must be 2, as set by
    // startSessionWithCompany.
    EXPECT_NE(sessionScalar("SELECT pg_backend_pid()").toInt(), backend);
    EXPECT_EQ(sessionScalar("SELECT pkg_korva_get_empresa() FROM dual").toInt(), 2)
        << "the session's company, not the fallback";
    window.reset();
    other.close();
}

TEST_P(OrderAmendmentTest, TheLockedWindowKeepsTheListsAndCtrlDelOutsideThemDoesNothing)
{
    // The rights on 1506 are set to false for this test, and the window is opened with open(true),
    // under which it is expected to be locked.
    rights(1506, false);
    order({{"tipo_frete", "F"}});
    item(1, 1000, 4, 10);
    // What the locked window enables is recorded inside the watcher and asserted after it closes.
    TF_Compra_Direta_Altera &w = open(true);
    struct Seen
    {
        bool novo = true, dataEditable = true, gridEnabled = false, buttonEnabled = true;
        bool itemWindowEditable = false; // locking the order leaves its own windows alone
    } seen;
    // The header controls and the add button are off, while the items list stays usable.
    whenModal([&](QWidget *) {
        seen.novo = w.B_Novo->isEnabled();
        seen.dataEditable = !w.DBEdit5->isReadOnly();
        seen.gridEnabled = w.DBGrid1->isEnabled();
        seen.buttonEnabled = w.b_adiciona->isEnabled();
        seen.itemWindowEditable =
            w.F_Item->rgAplicacao->isEnabled() && !w.F_Item->DBEdit2->isReadOnly();
        w.DBEdit5->setFocus();
        // With the focus in a data field, Ctrl+Del must leave the order in place.
        w.Novo1->trigger(); // Ctrl+Del outside the lists
        EXPECT_EQ(rows("korva_mat.ordem_compra"), 1);
        answer = ui::Button::Yes;
        w.DBGrid1->setFocus();
        // In the items list, Ctrl+Del with "Yes" deletes the one line.
        w.Novo1->trigger(); // Ctrl+Del in the items list deletes the line
        answer = ui::Button::No;
        w.B_Sair->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    EXPECT_FALSE(seen.novo);
    EXPECT_FALSE(seen.dataEditable);
    EXPECT_TRUE(seen.gridEnabled);
    EXPECT_FALSE(seen.buttonEnabled);
    EXPECT_TRUE(seen.itemWindowEditable);
    // The order stays, and its only line is gone.
    EXPECT_EQ(rows("korva_mat.ordem_compra"), 1);
    EXPECT_EQ(rows("korva_mat.item_compra"), 0);
}

TEST_P(OrderAmendmentTest, ANewLineOpenedWithInsStartsWithItsDefaultsApprovedOrNot)
{
    order({{"tipo_frete", "F"}});
    item(1, 1000, 4, 10, {{"codigo_unidade_medida", "UN"}});
    // The line defaults are checked with order approval off (0) and on (1).
    for (int approval : {0, 1}) {
        SCOPED_TRACE(approval);
        QSqlQuery(database->db())
            .exec(
                QStringLiteral("UPDATE korva.config_korva SET utiliza_aprovacao_ordem_compra = %1")
                    .arg(approval));
        TF_Compra_Direta_Altera &w = open();
        QVariantMap seen;
        whenModal([&](QWidget *) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
            // The inner watcher, set up before the Ins below, reads the new line's fields while
            // the item window is open, then leaves it with Escape and "No".
            whenModal(
                [&](QWidget *m) {
                    db::Query &line = *w.Q_Item_Compra;
                    seen["window"] = m->objectName();
                    for (const char *c : {"APROVADO", "TIPO_APLICACAO", "APLICACAO_DIRETA",
                                          "VALOR_UNITARIO", "ANO_ORDEM_COMPRA", "ID_ITEM_COMPRA"})
                        seen[c] = line.fieldByName(c).value();
                    seen["stockOpen"] = w.Q_Estoque_Produto->isActive();
                    answer = ui::Button::No;
                    // Escape with "No" leaves the new line without storing it.
                    QTest::keyClick(m, Qt::Key_Escape);
                },
                10000, &w);
            // Ins in the items list opens the item window on a new line.
            w.DBGrid1->setFocus();
            QTest::keyClick(w.DBGrid1, Qt::Key_Insert);
            answer = ui::Button::No;
            w.B_Sair->click();
        });
        // the stock rows of the line shown before are not the new line's
        w.Q_Estoque_Produto->open();
        w.AlteraRegistro(*w.Q_Ordem_Compra);
        EXPECT_EQ(seen["window"].toString(), "F_Compra_Direta_Altera_Item");
        // With approval on, APROVADO starts null. With approval off, it starts at 1.
        EXPECT_EQ(seen["APROVADO"].isNull(), approval == 1);
        if (approval == 0) {
            EXPECT_EQ(seen["APROVADO"].toInt(), 1);
        }
        EXPECT_EQ(seen["TIPO_APLICACAO"].toString(), "E");
        EXPECT_EQ(seen["APLICACAO_DIRETA"].toInt(), 0);
        EXPECT_EQ(seen["VALOR_UNITARIO"].toDouble(), 0);
        EXPECT_EQ(seen["ANO_ORDEM_COMPRA"].toInt(), 2026);
        EXPECT_GT(seen["ID_ITEM_COMPRA"].toLongLong(), 0);
        // The stock query must be closed for the new line. It is opened before AlteraRegistro, so
        // this check is not met merely because the query was never opened.
        EXPECT_FALSE(seen["stockOpen"].toBool());
        EXPECT_EQ(rows("korva_mat.item_compra"), 1) << "leaving with No stores nothing";
    }
}

TEST_P(OrderAmendmentTest, AnInactiveCarrierIsRefusedWhenTypedAndWhenTheHeaderIsSaved)
{
    // Carrier 7 is inactive (ativa 0) and carrier 8 is active.
    for (const auto &[id, active] : {std::pair{7, 0}, {8, 1}}) {
        fixture->insert("korva_ven.entidade", {{"id_entidade", id},
                                               {"codigo_entidade", id},
                                               {"nome", "Trans"},
                                               {"tipo", "T"},
                                               {"ativa", active}});
        fixture->insert("korva_ven.transportadora",
                        {{"sequencial_transportadora", id},
                         {"razao_social", QStringLiteral("Transportes %1").arg(id)},
                         {"id_entidade", id}});
    }
    const QString refusal = QStringLiteral("Atenção! Essa Transportadora encontra-se inativada no "
                                           "Sistema. Verificar o Cadastro de Entidades! ");
    order({{"tipo_frete", "F"}, {"sequencial_transportadora", 7}});
    TF_Compra_Direta_Altera &w = open();
    // the error window's text for what `act` does, the window closed
    auto errorOf = [&](const std::function<void()> &act) {
        auto shown = std::make_shared<QString>();
        whenModal(
            [shown](QWidget *m) {
                if (m == F_Erro)
                    *shown = F_Erro->sMensagemTecnica;
                static_cast<QDialog *>(m)->done(QDialog::Rejected);
            },
            1000, &w);
        act();
        // 1100 ms outlasts the watcher's 1000 ms, so the next errorOf starts with no watcher of
        // its own still waiting.
        QTest::qWait(1100); // the watcher is done, whether a window came or not
        w.activateWindow(); // back from the error window, as the buyer is
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return *shown;
    };
    struct Seen
    {
        QString typed, saved;
        bool stayed = false;
    } seen;
    whenModal([&](QWidget *) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        // the stored inactive carrier refuses the save
        seen.saved = errorOf([&] { w.B_Grava->click(); });
        // Replaces the carrier field's text with the given code without leaving the field.
        auto type = [&](const char *code) {
            w.DBEdit13->setFocus();
            w.DBEdit13->selectAll();
            QTest::keyClicks(w.DBEdit13, code);
        };
        // Typing 8 and leaving the field is accepted, because 8 is active.
        type("8");
        QTest::keyClick(w.DBEdit13, Qt::Key_Tab);
        type("7");
        // Typing 7 and leaving the field shows the refusal, and the focus stays in the field.
        seen.typed = errorOf([&] { QTest::keyClick(w.DBEdit13, Qt::Key_Tab); });
        seen.stayed = w.DBEdit13->hasFocus();
        type("8");
        QTest::keyClick(w.DBEdit13, Qt::Key_Tab);
        // With 8 in place, the header saves, and the stored carrier becomes 8.
        w.B_Grava->click();
    });
    w.AlteraRegistro(*w.Q_Ordem_Compra);
    EXPECT_EQ(seen.saved, refusal);
    EXPECT_EQ(seen.typed, refusal);
    EXPECT_TRUE(seen.stayed);
    EXPECT_EQ(header("sequencial_transportadora").toInt(), 8);
}

KORVA_DB_TEST_SUITE(OrderAmendmentTest);

} // namespace

namespace {

// The cost distribution of a direct-application line of total 100.
class DistributionTest : public OrderAmendmentTest
{
protected:
    // One line of 1 × 100 with direct application, so every distribution in these tests is
    // compared with 100.
    void SetUp() override
    {
        OrderAmendmentTest::SetUp();
        order({{"tipo_frete", "F"}});
        item(1, 1000, 1, 100, {{"tipo_aplicacao", "A"}, {"codigo_unidade_medida", "UN"}});
    }
    void distribution(int id, double value)
    {
        fixture->insert("korva_mat.item_compra_custo",
                        {{"id_item_compra_custo", id}, {"id_item_compra", 1}, {"valor", value}});
    }
    TF_Compra_Direta_Altera_Item &itemWindow() { return OrderAmendmentTest::itemWindow(1000); }
};

TEST_P(DistributionTest, TheWindowClosesOnlyWhenTheRemainderIsZeroToTheCent)
{
    struct Case
    {
        QList<double> values;
        bool closes;
        QString message;
    };
    // In the first case, 60 + 40 closes. In the second, 99.99 leaves 0,01 to distribute. In the
    // third, 100.004 is 100.00 to the cent and closes. In the fourth, 100.005 is over. With no
    // distribution at all, the window closes.
    QList<Case> cases{{{60, 40}, true, {}},
                      {{60, 39.99},
                       false,
                       "Ainda existe valor a ser distribuído ...\rDistribuído  =>99,99\rA "
                       "Distribuir =>0,01"},
                      {{60, 40.004}, true, {}},
                      {{60, 40.005},
                       false,
                       "Valor a ser distribuído foi ultrapassado...\rDistribuído  "
                       "=>100,005\rValor passado =>000"},
                      {{}, true, {}}};
    // one rounding, to the cent: -0.00495 is -0.00; rounded to four places first it was -0.005
    // and refused (only the embedded engine keeps the fifth decimal: the server stores 40.0050)
    if (!isPostgres())
        cases << Case{{60, 40.00495}, true, {}};
    for (const Case &c : cases) {
        // The case is traced by its last value, or by 0 for the case without distributions.
        SCOPED_TRACE(c.values.size() ? c.values.last() : 0);
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.item_compra_custo");
        int id = 0;
        for (double v : c.values)
            distribution(++id, v);
        boxes.clear();
        TF_Compra_Direta_Altera_Item &item = itemWindow();
        item.close();
        EXPECT_EQ(!item.isVisible(), c.closes);
        EXPECT_EQ(texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A refused close keeps the line in Edit.
        if (!c.closes) {
            EXPECT_EQ(window->Q_Item_Compra->state(), db::DataSetState::Edit);
        }
    }
}

TEST_P(DistributionTest, ALineMayTakeOnlyWhatIsStillUndistributed)
{
    // 55 + 40 = 95, so 5.00 is still undistributed on the line of 100.
    distribution(1, 55);
    distribution(2, 40);
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    db::Query &lines = *item.Q_Distrib;
    ASSERT_EQ(lines.recordCount(), 2);
    // Moves to the distribution of value `from`, refreshes the distributed total, and tries to
    // post `to`. A refused post is cancelled and returns false.
    auto change = [&](double from, double to) {
        for (lines.first(); !lines.eof(); lines.next())
            if (lines.fieldByName("VALOR").asFloat() == from)
                break;
        item.Abre_Total_Distribuido();
        lines.edit();
        lines.fieldByName("VALOR").setValue(to);
        try {
            lines.post();
            return true;
        } catch (const std::exception &) {
            lines.cancel();
            return false;
        }
    };
    // 40 to 45.01 adds 5.01, over the 5.00 left.
    EXPECT_FALSE(change(40, 45.01));
    EXPECT_EQ(texts(), QStringList{"Valor a ser distribuído foi ultrapassado !"});
    boxes.clear();
    // 40 to 45 adds exactly the 5.00 left.
    EXPECT_TRUE(change(40, 45)) << "the remainder 5.00 covers an increase of 5";
    // The accepted change is discarded, so the next case again starts from 55 + 40.
    lines.cancelUpdates();
    EXPECT_FALSE(change(40, 0));
    EXPECT_EQ(texts(), QStringList{"O Valor deve ser maior do que 0 (zero)."});
    lines.cancelUpdates();
}

TEST_P(DistributionTest, ADirectLineIsSavedOnlyWhenItsDistributionMatchesItsTotal)
{
    // No distribution yet: the line's 100 against 0 distributed must abort with one box.
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    EXPECT_THROW(item.Valida_Distribuicao(), db::Abort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Atenção");
    EXPECT_EQ(boxes[0].text, "Valor da distribuição divergente!\rValor do Item: 100,00 , Valor "
                             "distribuido: 0,00'");
    // A distribution of 100 matches the line, and validation passes silently.
    distribution(1, 100);
    boxes.clear();
    EXPECT_NO_THROW(item.Valida_Distribuicao());
    EXPECT_TRUE(boxes.isEmpty());

    // a stock line keeps none: its rows go at once
    window->Q_Item_Compra->fieldByName("TIPO_APLICACAO").setValue("E");
    // For a stock line, reopening and validating the distribution removes its rows from the
    // database.
    item.Abre_Distribuicao();
    item.Valida_Distribuicao();
    EXPECT_EQ(rows("korva_mat.item_compra_custo"), 0);
}

// A line of 100 distributed 60 + 40 whose quantity the buyer makes 2: however the window is left
// or saved, with the field left or still being typed, the distribution is compared with the new
// total first, and the line stays stored at 100.
TEST_P(DistributionTest, AQuantityTypedIsCheckedAgainstTheDistributionHoweverTheLineIsSaved)
{
    distribution(1, 60);
    distribution(2, 40);
    struct Case
    {
        const char *how;
        bool leaveField;    // Tab out of Quantidade first
        const char *button; // clicked; none: the title-bar close, answered "Sim"
    };
    const Case cases[] = {
        {"left, title-bar close, Sim", true, nullptr},
        {"typed, title-bar close, Sim", false, nullptr},
        {"typed, Sair", false, "B_Sair"},
        {"typed, Grava", false, "B_Grava"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        boxes.clear();
        // Each case opens a new item window on the line of 100.
        TF_Compra_Direta_Altera_Item &item = itemWindow();
        item.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&item));
        item.DBEdit2->setFocus();
        item.DBEdit2->selectAll();
        QTest::keyClicks(item.DBEdit2, "2");
        // In the "left" case the field is left with Tab. In the others, the 2 is still being typed
        // when the window is closed or saved.
        if (c.leaveField)
            QTest::keyClick(item.DBEdit2, Qt::Key_Tab);
        answer = ui::Button::Yes;
        // The button is found by its object name, B_Sair or B_Grava.
        if (c.button)
            QTest::mouseClick(item.findChild<QToolButton *>(c.button), Qt::LeftButton);
        else
            item.close();
        // Every way is refused: the window stays open, and the box shows 200,00 against 100,00.
        EXPECT_TRUE(item.isVisible());
        EXPECT_TRUE(texts().contains("Valor da distribuição divergente!\rValor do Item: 200,00 , "
                                     "Valor distribuido: 100,00'"))
            << texts().join("|").toStdString();
        // The stored line keeps quantity 1 and total 100.
        EXPECT_DOUBLE_EQ(fixture
                             ->scalar("SELECT quantidade FROM korva_mat.item_compra WHERE "
                                      "id_item_compra = 1")
                             .toDouble(),
                         1);
        EXPECT_DOUBLE_EQ(
            fixture
                ->scalar("SELECT valor_total FROM korva_mat.item_compra WHERE id_item_compra = 1")
                .toDouble(),
            100);
        // The edit is cancelled and the window closed with "No". Then the window and its global
        // pointer are dropped for the next case.
        answer = ui::Button::No; // leaves without saving
        window->Q_Item_Compra->cancel();
        item.close();
        window.reset();
        F_Compra_Direta_Altera = nullptr;
    }
}

// Ins in the distribution list adds a distribution, not a new item line.
TEST_P(DistributionTest, InsInTheDistributionListAddsADistribution)
{
    distribution(1, 100);
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    // F_DistribuicaoUtilizacao is the distribution entry window, and the order's lines stay at
    // one.
    EXPECT_EQ(insertPressedIn(item, item.grdDistribUtilizacao), "F_DistribuicaoUtilizacao");
    EXPECT_EQ(window->Q_Item_Compra->recordCount(), 1) << "no new item line";
}

// "Exclui" of the distribution list deletes a distribution only with the delete right, by
// button or by key.
TEST_P(DistributionTest, ADistributionGoesOnlyWithTheDeleteRight)
{
    // Each way is tried with and without the delete right. Way 0 is the "Exclui" button and way 1
    // is Ctrl+Del, matching the order of the names.
    deleteRightCases(
        "korva_mat.item_compra_custo", {"Exclui", "Ctrl+Del"}, [&] { distribution(1, 100); },
        [&](TF_Compra_Direta_Altera &w, int way) {
            TF_Compra_Direta_Altera_Item &item = *w.F_Item;
            // For the key, the focus is put in the distribution list first, so Ctrl+Del reaches it
            // and not the window.
            if (way == 1) {
                item.grdDistribUtilizacao->setFocus();
                QTest::keyClick(item.grdDistribUtilizacao, Qt::Key_Delete, Qt::ControlModifier);
            } else {
                QTest::mouseClick(item.b_excluiDistrib, Qt::LeftButton);
            }
            const int left = rows("korva_mat.item_compra_custo");
            // what is left is checked at once: a line without its distribution may not close,
            // which is another check's business
            item.done(QDialog::Rejected);
            return left;
        });
}

TEST_P(DistributionTest, LeavingDirectApplicationAsksBeforeTheDistributionGoes)
{
    distribution(1, 100);
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    db::Query &line = *window->Q_Item_Compra;
    // The line becomes a stock line while a distribution of 100 exists.
    line.fieldByName("TIPO_APLICACAO").setValue("E");
    answer = ui::Button::No;
    // "No" puts the application back to "A" and keeps the distribution.
    item.rgAplicacaoClick();
    EXPECT_EQ(line.fieldByName("TIPO_APLICACAO").asString(), "A");
    EXPECT_EQ(rows("korva_mat.item_compra_custo"), 1);

    // Set to "E" again. This time "Yes" deletes the distribution and hides its group box.
    line.fieldByName("TIPO_APLICACAO").setValue("E");
    answer = ui::Button::Yes;
    item.rgAplicacaoClick();
    EXPECT_EQ(rows("korva_mat.item_compra_custo"), 0);
    EXPECT_FALSE(item.gbDistribUtilizacao->isVisible());
    EXPECT_EQ(texts().first(),
              "Esta alteração irá excluir a distribuição financeira! Deseja continuar?");
}

TEST_P(DistributionTest, ACommitmentMustSuitTheLinesMaterialOrTheBuyer)
{
    // Accounts 3.1 and 9.9 exist. Only 3.1 is listed for the material's family and group.
    fixture->insert("korva_ger.grupo_empenho",
                    {{"codigo_grupo_empenho", 1}, {"descricao", "Despesas"}, {"tipo", "D"}});
    for (const char *code : {"3.1", "9.9"})
        fixture->insert("korva_ger.empenho", {{"codigo_empenho", code},
                                              {"descricao", QStringLiteral("Conta %1").arg(code)},
                                              {"codigo_grupo_empenho", 1}});
    // the material's group lists 3.1 only
    fixture->insert("korva_mat.grupo_objeto_empenho",
                    {{"codigo_familia", 1}, {"codigo_grupo", 1}, {"codigo_empenho", "3.1"}});
    // The distribution window of the line. Empresa is set to company 1, in which the fixture's
    // rows are checked.
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    TF_DistribuicaoUtilizacao &distribution = *item.F_Distrib;
    distribution.Empresa = 1;
    db::Query &lines = *item.Q_Distrib;
    // One new distribution row is edited for all three cases.
    lines.insert();
    struct Case
    {
        QString application, code;
        QString refusal; // empty: accepted
    };
    const QList<Case> cases{
        {"A", "3.1", {}},
        {"A", "9.9",
         "Esta conta contábil pode não estar cadastrada, pode não estar ativa ou pode não estar "
         "no grupo famila deste material! Verifique o cadastro de Conta Contábil!"},
        {"E", "3.1",
         "Este empenho pode não estar cadastrado ou então não permitido para o usuário, pode não "
         "estar ativo ou não ser um empenho financeiro! Verifique no cadastro de empenho!"}};
    for (const Case &c : cases) {
        SCOPED_TRACE((c.application + c.code).toStdString());
        // For "A" (direct), 3.1 is taken and 9.9 refused as not in the material's group. For "E",
        // 3.1 is refused with the commitment message instead.
        window->Q_Item_Compra->fieldByName("TIPO_APLICACAO").setValue(c.application);
        lines.fieldByName("CODIGO_EMPENHO").setValue(c.code);
        lines.fieldByName("DESCRICAO_EMPENHO").clear();
        boxes.clear();
        if (c.refusal.isEmpty()) {
            EXPECT_NO_THROW(distribution.dbEmpenhoExit());
            EXPECT_EQ(lines.fieldByName("DESCRICAO_EMPENHO").asString(), "Conta 3.1");
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            EXPECT_THROW(distribution.dbEmpenhoExit(), db::Abort);
            EXPECT_EQ(texts(), QStringList{c.refusal});
        }
    }
    // the lookup lists only what the check would take: 3.1 for this material
    window->Q_Item_Compra->fieldByName("TIPO_APLICACAO").setValue("A");
    // The code is cleared, so the lookup button opens the search.
    lines.fieldByName("CODIGO_EMPENHO").clear();
    int listed = -1;
    // The search must list only 3.1, and OK copies its code and description into the row.
    whenModal([&](QWidget *) {
        listed = F_PesquisaGlobal->Query->recordCount();
        F_PesquisaGlobal->B_OK->click();
    });
    distribution.b_EmpenhoClick();
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(lines.fieldByName("CODIGO_EMPENHO").asString(), "3.1");
    EXPECT_EQ(lines.fieldByName("DESCRICAO_EMPENHO").asString(), "Conta 3.1");
    lines.cancel();
}

TEST_P(DistributionTest, UnderTheUnifiedChartTheAccountDecidesTheCostObjectAndMustBeTheCompanys)
{
    // Under the unified chart the account comes from conta_contabil. 3.1 has one cost object and a
    // cost center, 3.2 has no cost center, and 4.1 belongs to company 2.
    QSqlQuery(database->db()).exec("UPDATE korva.config_korva SET plano_contas_unificado = 1");
    fixture->company(2);
    fixture->insert("korva_ger.grupo_empenho",
                    {{"codigo_grupo_empenho", 1}, {"descricao", "Despesas"}, {"tipo", "D"}});
    fixture->insert("korva_ger.objeto_custo",
                    {{"codigo_objeto_custo", 5}, {"descricao", "Fábrica"}});
    fixture->insert("korva_ger.objeto_custo", {{"codigo_objeto_custo", 6}, {"descricao", "Loja"}});
    struct Account
    {
        int id;
        const char *code;
        int company;
        int costCenter;
    };
    for (const Account &a :
         {Account{1, "3.1", 1, 1}, Account{2, "3.2", 1, 0}, Account{3, "4.1", 2, 1}}) {
        fixture->insert(
            "korva_ger.empenho",
            {{"codigo_empenho", a.code}, {"descricao", a.code}, {"codigo_grupo_empenho", 1}});
        fixture->insert("korva_fis.conta_contabil", {{"codigo_conta_contabil", a.id},
                                                     {"codigo_empresa", a.company},
                                                     {"conta", a.code},
                                                     {"descricao", a.code},
                                                     {"codigo_grupo_empenho", 1},
                                                     {"possui_centro_custo", a.costCenter}});
    }
    // Account 1, code 3.1, is tied to cost object 5 only.
    fixture->insert("korva_fis.conta_contabil_objeto_custo",
                    {{"codigo_conta_contabil", 1}, {"codigo_objeto_custo", 5}});
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    TF_DistribuicaoUtilizacao &distribution = *item.F_Distrib;
    distribution.Empresa = 1;
    distribution.plano_contas_unificado = 1;
    db::Query &lines = *item.Q_Distrib;
    // The distributed total is loaded first, so the posts below are checked against the line's
    // 100.
    item.Abre_Total_Distribuido();

    // one cost object and a cost center: that object, locked
    lines.insert();
    // Account 3.1 fills in its one cost object, 5, and locks the field and its button.
    lines.fieldByName("VALOR").setValue(60);
    lines.fieldByName("CODIGO_EMPENHO").setValue("3.1");
    distribution.verifica_conta_contabil("3.1");
    EXPECT_EQ(lines.fieldByName("CODIGO_OBJETO_CUSTO").asInteger(), 5);
    EXPECT_TRUE(distribution.dbObjCusto->isReadOnly());
    EXPECT_FALSE(distribution.b_ObjCusto->isEnabled());
    lines.post();
    lines.cancel();

    // no cost center: the cost object goes
    lines.insert();
    // Account 3.2 has no cost center, so the 6 typed is cleared at post.
    lines.fieldByName("VALOR").setValue(10);
    lines.fieldByName("CODIGO_EMPENHO").setValue("3.2");
    lines.fieldByName("CODIGO_OBJETO_CUSTO").setValue(6);
    lines.post();
    EXPECT_TRUE(lines.fieldByName("CODIGO_OBJETO_CUSTO").isNull());

    // another company's account is refused
    lines.insert();
    // Account 4.1 is company 2's and must be refused for company 1.
    lines.fieldByName("VALOR").setValue(10);
    lines.fieldByName("CODIGO_EMPENHO").setValue("4.1");
    try {
        lines.post();
        ADD_FAILURE() << "another company's account was taken";
    } catch (const db::Error &e) {
        EXPECT_TRUE(e.message().startsWith("Conta Contábil inválida, não pertencente á empresa"))
            << e.message().toStdString();
    }
    lines.cancel();
    lines.cancelUpdates();
}

TEST_P(DistributionTest, AStockLinesAccountAndACostObjectAreCheckedWhenTheFieldIsLeft)
{
    // A stock line under the unified chart. 3.1 is company 1's account and is visible to finance.
    // 3.9 has no account.
    QSqlQuery(database->db()).exec("UPDATE korva.config_korva SET plano_contas_unificado = 1");
    fixture->insert("korva_ger.grupo_empenho",
                    {{"codigo_grupo_empenho", 1}, {"descricao", "Despesas"}, {"tipo", "D"}});
    for (const char *code : {"3.1", "3.9"})
        fixture->insert("korva_ger.empenho", {{"codigo_empenho", code},
                                              {"descricao", QStringLiteral("Conta %1").arg(code)},
                                              {"codigo_grupo_empenho", 1},
                                              {"tipo_empenho_financeiro", 1}});
    // only 3.1 is an account of company 1 visible to the finance module; it takes a cost
    // object of the buyer's choice
    fixture->insert("korva_fis.conta_contabil", {{"codigo_conta_contabil", 1},
                                                 {"codigo_empresa", 1},
                                                 {"conta", "3.1"},
                                                 {"descricao", "3.1"},
                                                 {"codigo_grupo_empenho", 1},
                                                 {"possui_centro_custo", 1}});
    // Cost object 5 is active and 6 is inactive. Nothing is inserted with code 9.
    fixture->insert("korva_ger.objeto_custo",
                    {{"codigo_objeto_custo", 5}, {"descricao", "Fábrica"}, {"ativo", 1}});
    fixture->insert("korva_ger.objeto_custo",
                    {{"codigo_objeto_custo", 6}, {"descricao", "Loja"}, {"ativo", 0}});
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    window->Q_Item_Compra->fieldByName("TIPO_APLICACAO").setValue("E");
    TF_DistribuicaoUtilizacao &distribution = *item.F_Distrib;
    distribution.Empresa = 1;
    distribution.plano_contas_unificado = 1;
    item.Q_Distrib->insert();
    distribution.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&distribution));
    struct Case
    {
        ui::DBEdit *field;
        QString typed, message, description;
    };
    // The cases run in order on the same row: a refused account, then an accepted one, then two
    // refused cost objects, then an accepted one.
    const QList<Case> cases{
        {distribution.dbEmpenho,
         "3.9",
         "Esta conta contábil pode não estar cadastrada, pode não estar ativa ou não estar "
         "marcada como visível para o módulo financeiro! Verifique o cadastro de Conta "
         "Contábil!",
         {}},
        {distribution.dbEmpenho, "3.1", {}, "Conta 3.1"},
        {distribution.dbObjCusto, "6", "\"Objeto de Custo\" não ativado!", {}},
        {distribution.dbObjCusto, "9", "\"Objeto de Custo\" não encontrado!", {}},
        {distribution.dbObjCusto, "5", {}, "Fábrica"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        boxes.clear();
        c.field->setFocus();
        c.field->selectAll();
        QTest::keyClicks(c.field, c.typed);
        QTest::keyClick(c.field, Qt::Key_Tab);
        EXPECT_EQ(texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        // A refusal keeps the focus in the field, while an accepted value lets Tab move on.
        EXPECT_EQ(c.field->hasFocus(), !c.message.isEmpty()) << "a refusal keeps the field";
        if (!c.description.isEmpty()) {
            const char *column =
                c.field == distribution.dbEmpenho ? "DESCRICAO_EMPENHO" : "DESCRICAO_OBJ";
            EXPECT_EQ(item.Q_Distrib->fieldByName(column).asString(), c.description);
        }
    }
    distribution.hide();
    item.Q_Distrib->cancel();
}

TEST_P(DistributionTest, AnApportionmentTableDistributesTheLineWhenConfirmed)
{
    fixture->insert("korva_ger.grupo_empenho",
                    {{"codigo_grupo_empenho", 1}, {"descricao", "Despesas"}, {"tipo", "D"}});
    for (const char *code : {"3.1", "3.2"})
        fixture->insert(
            "korva_ger.empenho",
            {{"codigo_empenho", code}, {"descricao", code}, {"codigo_grupo_empenho", 1}});
    // Table 7, "Metade", splits into 60% to 3.1 and 40% to 3.2.
    fixture->insert("korva_ger.tabela_rateio", {{"id_tabela_rateio", 7}, {"descricao", "Metade"}});
    for (const auto &[seq, code, percent] : {std::tuple{1, "3.1", 60.0}, {2, "3.2", 40.0}})
        fixture->insert("korva_ger.tabela_rateio_item", {{"id_tabela_rateio", 7},
                                                         {"sequencia", seq},
                                                         {"codigo_empenho", code},
                                                         {"percentual", percent}});
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    // Typing the table number and leaving the field shows the table's name in Label12.
    item.Edit1->setText("7");
    item.Edit1Exit();
    EXPECT_EQ(item.Label12->text(), "Metade");
    answer = ui::Button::No;
    // "No" to the question adds no distribution.
    item.SpeedButton2Click();
    EXPECT_EQ(rows("korva_mat.item_compra_custo"), 0);
    answer = ui::Button::Yes;
    // "Yes" creates two rows, 60 and 40 of the line's 100.
    item.SpeedButton2Click();
    EXPECT_EQ(texts().last(),
              "Deseja incluir a Distribuição Financeira com base na Tabela Metade?");
    EXPECT_EQ(item.Q_Distrib->recordCount(), 2);
    // 60 + 40 = 100, the line's total.
    EXPECT_DOUBLE_EQ(
        fixture->scalar("SELECT SUM(valor) FROM korva_mat.item_compra_custo").toDouble(), 100);
}

KORVA_DB_TEST_SUITE(DistributionTest);

} // namespace

namespace {

// An item line of a material whose family records lots, in two products: a box of 10 and a
// unit.
class LotsTest : public OrderAmendmentTest
{
protected:
    // Family 2 records lots, and material 3000 belongs to it.
    void SetUp() override
    {
        OrderAmendmentTest::SetUp();
        fixture->family(2, true);
        fixture->group(2, 1);
        fixture->material(3000, "Linha", 2, 1);
        // Product CX10 counts 10 units per lot quantity and product UN counts 1.
        for (const auto &[seq, code, factor] : {std::tuple{1, "CX10", 10.0}, {2, "UN", 1.0}})
            fixture->insert("korva_ven.produto", {{"sequencial_produto", seq},
                                                  {"codigo_produto", code},
                                                  {"descricao", code},
                                                  {"codigo_material", 3000},
                                                  {"codigo_unidade_medida", "UN"},
                                                  {"fator_conversao", factor}});
        order({{"tipo_frete", "F"}});
    }
    void lot(int id, int product, double quantity)
    {
        fixture->insert("korva_mat.lote_validade", {{"id_lote_validade", id},
                                                    {"id_item_compra", 1},
                                                    {"sequencial_produto", product},
                                                    {"quantidade", quantity}});
    }
    TF_Compra_Direta_Altera_Item &itemWindow() { return OrderAmendmentTest::itemWindow(3000); }
};

TEST_P(LotsTest, TheConvertedLotTotalMustEqualTheQuantityExactlyBeforeTheWindowCloses)
{
    for (double quantity : {22.0, 21.999}) {
        SCOPED_TRACE(quantity);
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.lote_validade");
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.item_compra");
        item(1, 3000, quantity, 1, {{"codigo_unidade_medida", "UN"}, {"valor_total", quantity}});
        // 2 boxes of 10 plus 2 units make 22 units.
        lot(1, 1, 2); // 2 boxes of 10
        lot(2, 2, 2);
        boxes.clear();
        TF_Compra_Direta_Altera_Item &item = itemWindow();
        EXPECT_TRUE(item.PageControl1->tabBar()->isVisibleTo(&item));
        // The lot total is shown in units with three decimals.
        EXPECT_EQ(item.lblTotalLote->text(), "22,000");
        item.close();
        // 22 closes. 21.999 against 22 is refused.
        const bool matches = quantity == 22.0;
        EXPECT_EQ(!item.isVisible(), matches);
        EXPECT_EQ(texts(), matches ? QStringList()
                                   : QStringList{"Quantidade de compra divergente da quantidade "
                                                 "do Lote!"});
    }
}

// Lots of 10 on a line of 10: the buyer types 12 in Quantidade and, without leaving the field,
// asks for a new line (the button or Ins). The typed 12 is what the lots are compared with.
TEST_P(LotsTest, ANewLineComparesTheLotsWithTheQuantityBeingTyped)
{
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Ins" : "Novo");
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.lote_validade");
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.item_compra");
        item(1, 3000, 10, 1, {{"codigo_unidade_medida", "UN"}, {"valor_total", 10}});
        lot(1, 2, 10);
        boxes.clear();
        TF_Compra_Direta_Altera_Item &item = itemWindow();
        item.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&item));
        // 12 is typed over the line's 10, whose lot is 10 units.
        item.DBEdit2->setFocus();
        item.DBEdit2->selectAll();
        QTest::keyClicks(item.DBEdit2, "12");
        // Ins in the quantity field or the "Novo" button both ask for a new line.
        if (byKey)
            QTest::keyClick(item.DBEdit2, Qt::Key_Insert);
        else
            QTest::mouseClick(item.B_Novo, Qt::LeftButton);
        EXPECT_EQ(texts(), QStringList{"Quantidade de compra divergente da quantidade do Lote!"});
        EXPECT_DOUBLE_EQ(
            fixture->scalar("SELECT quantidade FROM korva_mat.item_compra WHERE id_item_compra = 1")
                .toDouble(),
            10);
        answer = ui::Button::No;
        window->Q_Item_Compra->cancel();
        // The lot is set back to 10 before the window closes, so the next case starts the same
        // way.
        QSqlQuery(database->db()).exec("UPDATE korva_mat.lote_validade SET quantidade = 10");
        item.close();
        window.reset();
        F_Compra_Direta_Altera = nullptr;
    }
}

// Ins in the lots list adds a lot (the window's own Ins, a new item line, shares the key).
TEST_P(LotsTest, InsInTheLotsListAddsALot)
{
    item(1, 3000, 10, 1, {{"codigo_unidade_medida", "UN"}, {"valor_total", 10}});
    lot(1, 2, 10);
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    item.PageControl1->setCurrentIndex(1);
    // F_PesquisaGlobal2 is what Ins in the lots list opens, and the item lines stay at one.
    EXPECT_EQ(insertPressedIn(item, item.DBGrid1), "F_PesquisaGlobal2");
    EXPECT_EQ(window->Q_Item_Compra->recordCount(), 1) << "no new item line";
}

// "Exclui" of the lots list deletes a lot only with the delete right, by button or by key.
TEST_P(LotsTest, ALotGoesOnlyWithTheDeleteRight)
{
    item(1, 3000, 10, 1, {{"codigo_unidade_medida", "UN"}, {"valor_total", 10}});
    // The lots are counted from the lots query. Way 0 is the "Exclui" button and way 1 is Ctrl+Del
    // in the lots list.
    deleteRightCases(
        "korva_mat.lote_validade", {"Exclui", "Ctrl+Del"}, [&] { lot(1, 2, 10); },
        [&](TF_Compra_Direta_Altera &w, int way) {
            TF_Compra_Direta_Altera_Item &item = *w.F_Item;
            item.PageControl1->setCurrentIndex(1);
            if (way == 1) {
                item.DBGrid1->setFocus();
                QTest::keyClick(item.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
            } else {
                QTest::mouseClick(item.b_Exclui, Qt::LeftButton);
            }
            const int left = item.Q_LoteValidade->recordCount();
            // lots that no longer make the quantity keep the window open: another check's
            // business
            item.done(QDialog::Rejected);
            return left;
        });
}

TEST_P(LotsTest, LotsAreComparedWithTheQuantityAtItsScaleNotAsBinaryFractions)
{
    // In binary, 1.1 + 2.2 sums to 3.3000000000000003, not to the 3.3 stored for the line.
    item(1, 3000, 3.3, 1, {{"codigo_unidade_medida", "UN"}, {"valor_total", 3.3}});
    lot(1, 2, 1.1);
    lot(2, 2, 2.2);
    TF_Compra_Direta_Altera &w = open();
    w.show();
    moveToMaterial(3000);
    bool closedByEsc = false;
    whenModal([&](QWidget *) {
        TF_Compra_Direta_Altera_Item &i = *w.F_Item;
        EXPECT_TRUE(QTest::qWaitForWindowActive(&i));
        answer = ui::Button::No;
        // Escape with "No" must close the window. If it does not, the lot is changed by hand so
        // the window can go.
        QTest::keyClick(&i, Qt::Key_Escape);
        closedByEsc = !i.isVisible();
        // closedByEsc must be true and no box may appear, which shows the two sides were compared
        // at the quantity's scale.
        if (!closedByEsc) {
            // the lot total fixed by hand, so the window can go
            QSqlQuery(database->db())
                .exec("UPDATE korva_mat.lote_validade SET quantidade = 2.2 "
                      "WHERE id_lote_validade = 1");
            i.close();
        }
    });
    w.b_modificaClick();
    EXPECT_TRUE(closedByEsc);
    EXPECT_EQ(texts(), QStringList());
}

TEST_P(LotsTest, AFamilyWithoutLotsShowsNoTabsAndNeverComparesQuantities)
{
    item(1, 1000, 5, 1, {{"codigo_unidade_medida", "UN"}, {"valor_total", 5}});
    TF_Compra_Direta_Altera &w = open();
    w.show();
    moveToMaterial(1000);
    w.F_Item->MainTable = w.Q_Item_Compra;
    w.F_Item->show();
    // Material 1000's family records no lots, so the tab bar stays hidden and the close asks
    // nothing.
    EXPECT_FALSE(w.F_Item->PageControl1->tabBar()->isVisibleTo(w.F_Item));
    w.F_Item->close();
    EXPECT_FALSE(w.F_Item->isVisible());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_P(LotsTest, AnAddedLotIsWrittenAtOnceAndALotOfAnUnknownProductIsDropped)
{
    item(1, 3000, 10, 1, {{"codigo_unidade_medida", "UN"}, {"valor_total", 10}});
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    db::Query &lots = *item.Q_LoteValidade;
    // One CX10 lot counts 1 × 10 = 10 units, the line's quantity.
    lots.append();
    lots.fieldByName("ID_LOTE_VALIDADE").setValue(50);
    lots.fieldByName("ID_ITEM_COMPRA").setValue(1);
    lots.fieldByName("CODIGO_PRODUTO").setValue("CX10");
    lots.fieldByName("QUANTIDADE").setValue(1);
    // The post writes the lot at once, so no updates are left pending.
    lots.post();
    EXPECT_EQ(rows("korva_mat.lote_validade"), 1);
    // One box of 10 shows as 10 units with three decimals.
    EXPECT_EQ(item.lblTotalLote->text(), "10,000");
    EXPECT_FALSE(lots.updatesPending());

    lots.edit();
    lots.fieldByName("CODIGO_PRODUTO").setValue("NAO EXISTE");
    // An unknown product aborts the post.
    EXPECT_THROW(lots.post(), db::Abort);
    // Events are processed so the dropped lot is gone from the database before it is counted.
    QTest::qWait(20);
    EXPECT_EQ(rows("korva_mat.lote_validade"), 0);
}

TEST_P(LotsTest, LeavingTheLastLotColumnDropsALineWithoutAProductAndPostsAnother)
{
    item(1, 3000, 10, 1, {{"codigo_unidade_medida", "UN"}, {"valor_total", 10}});
    lot(1, 2, 10);
    TF_Compra_Direta_Altera_Item &item = itemWindow();
    item.PageControl1->setCurrentIndex(1);
    db::Query &lots = *item.Q_LoteValidade;
    ui::DBGrid &grid = *item.DBGrid1;
    // Moving from the last column (5) to column 4 of the current row is what "leaving the last
    // column" means here.
    auto leaveLastColumn = [&] {
        grid.setCurrentIndex(grid.model()->index(lots.recNo(), 5));
        grid.setCurrentIndex(grid.model()->index(lots.recNo(), 4));
    };
    lots.first();
    lots.edit();
    lots.fieldByName("REFERENCIA").setValue("R-7");
    // The edited lot is posted as the column is left, and its reference is written.
    leaveLastColumn();
    EXPECT_EQ(lots.state(), db::DataSetState::Browse);
    EXPECT_EQ(fixture->scalar("SELECT referencia FROM korva_mat.lote_validade").toString(), "R-7");

    // An appended line without a product is dropped when the column is left, and nothing more is
    // written.
    lots.append();
    leaveLastColumn();
    EXPECT_EQ(lots.recordCount(), 1);
    EXPECT_EQ(rows("korva_mat.lote_validade"), 1);
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
}

TEST_P(LotsTest, NewRefusesLotsThatDoNotMatchAndOtherwiseDropsEmptyLotsAndSaves)
{
    item(1, 3000, 22, 1, {{"codigo_unidade_medida", "UN"}, {"valor_total", 22}});
    lot(1, 1, 2); // 2 boxes of 10
    lot(2, 2, 2);
    // 2 boxes of 10 and 2 units match the line's 22. The third lot, of quantity 0, is empty.
    lot(3, 2, 0);
    TF_Compra_Direta_Altera &w = open();
    w.show();
    moveToMaterial(3000);
    struct Seen
    {
        QStringList refused;
        bool savedOnRefusal = true, newLine = false;
    } seen;
    whenModal([&](QWidget *) {
        db::Query &line = *w.Q_Item_Compra;
        // 21.999 against the lots' 22 must be refused by "Novo", leaving 22 stored.
        line.fieldByName("QUANTIDADE").setValue(21.999);
        w.F_Item->B_Novo->click();
        seen.refused = texts();
        seen.savedOnRefusal = fixture
                                  ->scalar("SELECT quantidade FROM korva_mat.item_compra WHERE "
                                           "id_item_compra = 1")
                                  .toDouble() != 22;
        boxes.clear();
        // With 22 back and a 5% discount, "Novo" saves the line, drops the empty lot and starts a
        // new line.
        line.fieldByName("QUANTIDADE").setValue(22);
        line.fieldByName("DESCONTO_PERCENTUAL").setValue(5);
        w.F_Item->B_Novo->click();
        seen.newLine = line.state() == db::DataSetState::Insert;
        answer = ui::Button::No;
        w.F_Item->B_Sair->click();
    });
    w.b_modificaClick();
    EXPECT_EQ(seen.refused, QStringList{"Quantidade de compra divergente da quantidade do Lote!"});
    EXPECT_FALSE(seen.savedOnRefusal);
    EXPECT_TRUE(seen.newLine);
    // Two lots are left, and the new line, left untouched and closed with "No", is not stored.
    EXPECT_EQ(rows("korva_mat.lote_validade"), 2) << "the empty lot went with the save";
    EXPECT_DOUBLE_EQ(fixture
                         ->scalar("SELECT desconto_percentual FROM korva_mat.item_compra WHERE "
                                  "id_item_compra = 1")
                         .toDouble(),
                     5);
    EXPECT_EQ(rows("korva_mat.item_compra"), 1) << "the untouched new line was not kept";
}

KORVA_DB_TEST_SUITE(LotsTest);

} // namespace
