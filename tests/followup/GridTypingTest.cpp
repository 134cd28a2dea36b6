// The detail window worked as a buyer does: real clicks and keys into the grids and their cell
// editors, through to the database, on both engines.
#include "FollowUpFixture.h"
#include "support/Modal.h"

#include "module/U_Erro.h"
#include "platform/db/Query.h"
#include "platform/ui/GridView.h"
#include "platform/ui/MasterDetailView.h"

#include "platform/engines/Engine.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <chrono>
#include <future>
#include <thread>

using namespace korva;

namespace {

// Each test sends real key and mouse events, so the window must be shown and active before input.
// Most tests start from shownDetail, and the helpers below always aim input at whichever widget
// has focus at that moment.
class GridTypingTest : public korva::test::FollowUpTest
{
protected:
    // supplier 10, one open order of one item of 10 units, its detail window shown and active
    TF_Detalhe_Follow_up &shownDetail(const QList<double> &deliveries = {})
    {
        fixture->supplier(10, "Fornecedor");
        // The order's promise lies five days ahead. Its one line of 10 units is the total that the
        // future deliveries are checked against in the over-the-limit tests.
        order(2024, 1, 10, todayDate.addDays(5), {{1000, 10, 0, 1.0}});
        // Delivery ids count from 1 in the order given. Passing {4, 5} gives ids 1 and 2 on item
        // 1, and stored() lists them in that same order.
        int id = 0;
        for (double quantity : deliveries)
            fixture->insert("korva_mat.item_compra_entrega_futura",
                            {{"id_item_compra_entrega_futura", ++id},
                             {"id_item_compra", 1},
                             {"quantidade", quantity}});
        return shownDetailOf(10);
    }
    // Looking up the focus at each keystroke follows it as it moves: an open cell editor gets the
    // keys, otherwise the grid does. QApplication::focusWidget is null unless one of the
    // application's windows is active, which is why the tests wait for activation.
    static QWidget *focused() { return QApplication::focusWidget(); }
    static void type(const QString &text) { QTest::keyClicks(focused(), text); }
    static void press(Qt::Key key) { QTest::keyClick(focused(), key); }
    static void click(QAbstractItemView *view, const QModelIndex &index)
    {
        // The view is scrolled first so that visualRect gives a rectangle inside the viewport. The
        // click then lands on the cell itself.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(index).center());
    }
    // the stored future deliveries as "quantity date" lines
    QStringList stored()
    {
        // A fresh query reads the table itself, so only posted rows appear, never the dataset's
        // pending insert.
        db::Query q;
        q.setSql("SELECT quantidade, data_entrega FROM korva_mat.item_compra_entrega_futura "
                 "ORDER BY id_item_compra_entrega_futura");
        // Declaring the column as a date makes displayText give dd/MM/yyyy. A null date shows
        // empty, so a delivery of 4 with no date reads "4 ", with a trailing space.
        q.declareField("data_entrega", db::FieldType::Date);
        q.open();
        QStringList rows;
        for (; !q.eof(); q.next())
            rows << QString("%1 %2").arg(q.field(0).asFloat()).arg(q.field(1).displayText());
        return rows;
    }
    int columnOf(ui::GridView *grid, const QString &field)
    {
        const auto &columns = grid->queryModel()->columns();
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].fieldName == field)
                return c;
        // Returns -1 when no column of the grid's model carries the field.
        return -1;
    }
};

TEST_P(GridTypingTest, ATypedFutureDeliveryIsStoredWithTab)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    // SpeedButton3 starts an insert with the quantity editor focused, which the typing below
    // relies on.
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    ASSERT_EQ(d.Q_ItemCompraEntregaFutura->state(), db::DataSetState::Insert);
    type("7");
    press(Qt::Key_Tab);
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->fieldByName("QUANTIDADE").asFloat(), 7.0)
        << "the quantity stays when Tab moves on";
    // indexOfDetail maps the current record's number to its grid cell in column 0. The grid shows
    // the quantity with a decimal comma and four places.
    EXPECT_EQ(d.cxGrid2->detailModel()
                  ->indexOfDetail(d.Q_ItemCompraEntregaFutura->recNo(), 0)
                  .data()
                  .toString(),
              "7,0000")
        << "shown in its display format";
    // The date is typed as bare digits. stored() reads it back as 31/12/2027.
    type("31122027");
    press(Qt::Key_Tab); // past the row's last cell: the row is done and written
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->state(), db::DataSetState::Browse);
    EXPECT_EQ(stored(), QStringList{"7 31/12/2027"});
}

// The new-row line under an expanded item opens an insert. Enter then moves from quantity to date,
// and a second Enter posts the row.
TEST_P(GridTypingTest, TheNewRowLineOpensARowAndEnterMovesOn)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    ui::MasterDetailView *grid = d.cxGrid2;
    auto *model = grid->detailModel();
    const QModelIndex item = model->index(0, 0);
    // The item is expanded first so that its new-row line has an on-screen rectangle to click.
    grid->setMasterExpanded(0, true);
    click(grid, model->index(ui::MasterDetailModel::NewRowLine, 0, item));
    ASSERT_EQ(d.Q_ItemCompraEntregaFutura->state(), db::DataSetState::Insert);
    // Typed with a decimal comma, the quantity reads back from the database as 2.5.
    type("2,5");
    press(Qt::Key_Return);
    type("01022027");
    press(Qt::Key_Return);
    EXPECT_EQ(stored(), QStringList{"2.5 01/02/2027"});
}

// Enter on a planned delivery's cell with no editor open moves along the row, as Tab does: the
// focus stays in the grid (on the next cell) and nothing is written.
TEST_P(GridTypingTest, EnterOnADeliveryCellWithoutAnEditorMovesAlongTheRow)
{
    TF_Detalhe_Follow_up &d = shownDetail({4});
    ui::MasterDetailView *grid = d.cxGrid2;
    grid->setMasterExpanded(0, true);
    // Making the stored delivery current lets recNo locate its row in the grid.
    d.Q_ItemCompraEntregaFutura->first();
    click(grid, grid->detailModel()->indexOfDetail(d.Q_ItemCompraEntregaFutura->recNo(), 0));
    // With the focus on the grid itself, Return goes to the view and not to an editor.
    ASSERT_EQ(focused(), grid) << "no cell editor open";
    const QModelIndex before = grid->currentIndex();
    press(Qt::Key_Return);
    EXPECT_TRUE(focused() == grid || grid->isAncestorOf(focused()))
        << "the focus stays in the grid";
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(grid->currentIndex().parent(), before.parent());
    EXPECT_EQ(grid->currentIndex().row(), before.row());
    // Same parent and row, one column to the right: the same move Tab makes.
    EXPECT_EQ(grid->currentIndex().column(), before.column() + 1);
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->state(), db::DataSetState::Browse);
    EXPECT_EQ(stored(), QStringList{"4 "});
}

// A planned delivery typed and not yet saved goes through its checks before the lists are read
// again: when another order is clicked, or a category ticked.
TEST_P(GridTypingTest, ADeliveryTypedIsSavedBeforeTheListsAreReadAgain)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, todayDate.addDays(5), {{1000, 10, 0, 1.0}});
    // A second order for the same supplier gives the orders grid a row 1 to click.
    order(2024, 2, 10, todayDate.addDays(6), {{1000, 10, 0, 1.0}});
    TF_Detalhe_Follow_up &d = shownDetailOf(10);
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    type("5");
    // Re-reading the lists posts the typed 5 first, so it is in the table before the refresh.
    QTest::mouseClick(d.ckAbertos, Qt::LeftButton); // a category ticked
    EXPECT_EQ(stored(), QStringList{"5 "});
    QTest::mouseClick(d.ckAbertos, Qt::LeftButton);
    // Clicking the checkbox can leave the window inactive. Without reactivation, focusWidget would
    // be null and the typing would go nowhere.
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    type("3");
    ui::GridView *orders = d.cxGrid3; // another order clicked
    const QModelIndex other = orders->model()->index(1, 1);
    QTest::mouseClick(orders->viewport(), Qt::LeftButton, {}, orders->visualRect(other).center());
    // Both deliveries are stored, in id order.
    EXPECT_EQ(stored(), (QStringList{"5 ", "3 "}));
}

TEST_P(GridTypingTest, LeavingTheRowPostsItAndTheWindowAsksBeforeClosing)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    ui::MasterDetailView *grid = d.cxGrid2;
    auto *model = grid->detailModel();
    // typed, then a click on the item row: posted and written
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    type("3");
    // A click on the item's top-level row takes the cursor off the delivery row, and that posts
    // it.
    click(grid, model->index(0, 1));
    EXPECT_EQ(stored(), QStringList{"3 "});

    // typed, then the window closed: the question, and Yes writes it
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    type("4");
    // answer sets the reply given to the window's question. boxes is cleared so that the count
    // covers this close only.
    answer = ui::Button::Yes;
    boxes.clear();
    d.close();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Existem alterações pendentes nos Itens de Compra! Deseja gravar? ");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(stored(), (QStringList{"3 ", "4 "}));

    // No leaves it unsaved
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    type("1");
    answer = ui::Button::No;
    boxes.clear();
    d.close();
    EXPECT_EQ(boxes.size(), 1) << "asked once";
    // After No, the typed 1 is not in the table.
    EXPECT_EQ(stored(), (QStringList{"3 ", "4 "}));
}

TEST_P(GridTypingTest, OverTheLimitTheMessageAndTheRowStaysInEditing)
{
    TF_Detalhe_Follow_up &d = shownDetail({4});
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    // The stored 4 plus the typed 7 comes to 11, more than the item's 10.
    type("7"); // 4 + 7 > 10
    press(Qt::Key_Tab);
    press(Qt::Key_Return); // past the last cell: posting is refused
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text,
              "A soma das quantidades não pode ultrapassar a quantidade de itens de Compra!");
    // A refused post keeps the row in Insert with the typed 7, so the buyer can correct it.
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->state(), db::DataSetState::Insert);
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->fieldByName("QUANTIDADE").asFloat(), 7.0);
    EXPECT_EQ(stored(), QStringList{"4 "});
    // corrected to 6 it goes in
    d.Q_ItemCompraEntregaFutura->fieldByName("QUANTIDADE").setValue(6);
    // The stored 4 plus 6 is exactly 10, and it goes in: a sum equal to the item's quantity is
    // allowed.
    d.Q_ItemCompraEntregaFutura->post();
    EXPECT_EQ(stored(), (QStringList{"4 ", "6 "}));
}

// Another buyer adds 6 to the same item of 10 at the same moment: its transaction holds the
// item (as the window's own write does) and commits a moment later. This buyer's 6 is checked
// against the sum once the other's is in: refused, never 12 planned.
TEST_P(GridTypingTest, TwoBuyersAddingAtOnceNeverPlanMoreThanTheItem)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    type("6");
    // The other buyer uses its own named connection to the same database, opened inside its own
    // thread.
    const engines::Target target = engines::parseTarget(database->spec());
    const bool postgres = isPostgres();
    std::promise<void> holding;
    std::thread otherBuyer([&] {
        const QString name = QStringLiteral("other-buyer-thread");
        {
            QSqlDatabase db = engines::open(target, name);
            QSqlQuery q(db);
            // On PostgreSQL the FOR UPDATE below locks the item row. On SQLite, BEGIN IMMEDIATE
            // takes the write lock at once. Either way, the window's post blocks until COMMIT.
            EXPECT_TRUE(q.exec(postgres ? "BEGIN" : "BEGIN IMMEDIATE"));
            if (postgres) {
                EXPECT_TRUE(q.exec("SELECT quantidade FROM korva_mat.item_compra WHERE "
                                   "id_item_compra = 1 FOR UPDATE"));
            }
            EXPECT_TRUE(q.exec("SELECT coalesce(sum(quantidade), 0) FROM "
                               "korva_mat.item_compra_entrega_futura WHERE id_item_compra = 1"));
            EXPECT_TRUE(q.exec("INSERT INTO korva_mat.item_compra_entrega_futura "
                               "(id_item_compra_entrega_futura, id_item_compra, quantidade) "
                               "VALUES (900, 1, 6)"))
                << q.lastError().text().toStdString();
            // Signalled only once the lock is held and the other buyer's 6 is inserted. The main
            // thread waits on it, so its post cannot run first.
            holding.set_value();
            // Holds the transaction open while the main thread posts and blocks behind it.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            EXPECT_TRUE(q.exec("COMMIT"));
            q.finish();
            db.close();
        }
        // The query and connection handles are finished and go out of scope before removeDatabase.
        // Qt warns when a connection is removed while still in use.
        QSqlDatabase::removeDatabase(name);
    });
    holding.get_future().wait();
    press(Qt::Key_Tab);
    // Once the commit lands, the sum is 6 + 6 = 12, more than 10, so this post is refused.
    press(Qt::Key_Return); // waits for the other buyer's commit, then sums
    // Joined before any check, so that the other thread's expectations have all run.
    otherBuyer.join();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text,
              "A soma das quantidades não pode ultrapassar a quantidade de itens de Compra!");
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->state(), db::DataSetState::Insert);
    EXPECT_EQ(stored(), QStringList{"6 "});
}

TEST_P(GridTypingTest, ADatabaseErrorShowsTheServersWordingAndKeepsWhatWasTyped)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    // Tab leaves the quantity empty and moves on to the date.
    press(Qt::Key_Tab); // no quantity: the database refuses the row
    type("01012027");
    QString shown;
    // The callback runs when a modal window appears. It reads the error text and closes the
    // window, which lets the blocked Return return.
    test::whenModal([&](QWidget *w) {
        shown = F_Erro->Memo1->toPlainText();
        w->close();
    });
    press(Qt::Key_Return);
    EXPECT_EQ(shown, "O campo QUANTIDADE de ITEM_COMPRA_ENTREGA_FUTURA é obrigatório.");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->state(), db::DataSetState::Insert);
    // The typed date survives the refused post.
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->fieldByName("DATA_ENTREGA").asDate(), QDate(2027, 1, 1));
    EXPECT_TRUE(stored().isEmpty());
}

TEST_P(GridTypingTest, DeletingAFutureDeliveryAsksFirst)
{
    TF_Detalhe_Follow_up &d = shownDetail({4, 5});
    ui::MasterDetailView *grid = d.cxGrid2;
    auto *model = grid->detailModel();
    grid->setMasterExpanded(0, true);
    // on the item row: nothing to delete, nothing asked
    click(grid, model->index(0, 1));
    QTest::mouseClick(d.SpeedButton4, Qt::LeftButton);
    EXPECT_TRUE(boxes.isEmpty());
    // on a delivery: the question, No keeps it, Yes deletes it
    click(grid, model->index(ui::MasterDetailModel::FirstDetailLine, 0, model->index(0, 0)));
    answer = ui::Button::No;
    QTest::mouseClick(d.SpeedButton4, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Deseja excluir registro?");
    EXPECT_EQ(stored().size(), 2);
    answer = ui::Button::Yes;
    QTest::mouseClick(d.SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(stored(), QStringList{"5 "});
    // on a delivery still being typed: dropped, nothing written
    QTest::mouseClick(d.SpeedButton3, Qt::LeftButton);
    type("1");
    // Deleting an unposted insert cancels it without asking. No box is expected here, since answer
    // only matters once a question is raised.
    QTest::mouseClick(d.SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(d.Q_ItemCompraEntregaFutura->state(), db::DataSetState::Browse);
    EXPECT_EQ(stored(), QStringList{"5 "});
}

TEST_P(GridTypingTest, ForecastAndNoteAreWrittenWhenTheCellIsFinished)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    ui::GridView *grid = d.cxGrid3;
    const int forecast = columnOf(grid, "PREVISAO_ENTREGA");
    const int note = columnOf(grid, "OBSERVACAO_FOLLOWUP");
    // Only one order exists, so the query's first row is that order.
    auto storedForecast = [&] {
        db::Query q;
        q.setSql("SELECT previsao_entrega, observacao_followup FROM korva_mat.ordem_compra");
        q.declareField("previsao_entrega", db::FieldType::Date);
        q.open();
        return q.field(0).displayText() + "|" + q.field(1).asString();
    };
    // Each finishing key writes a different date, so the Tab check cannot pass on the value left
    // by Return.
    for (Qt::Key finish : {Qt::Key_Return, Qt::Key_Tab}) {
        click(grid, grid->model()->index(0, forecast));
        // F2 opens the editor on the current cell.
        press(Qt::Key_F2);
        type(finish == Qt::Key_Return ? "31122027" : "15012028");
        press(finish);
        EXPECT_EQ(storedForecast(), finish == Qt::Key_Return ? "31/12/2027|" : "15/01/2028|");
    }
    // an editor opened and left as it was writes nothing; an emptied one clears the date
    click(grid, grid->model()->index(0, forecast));
    press(Qt::Key_F2);
    // Return with the text unchanged writes nothing, so the date from the Tab pass stays.
    press(Qt::Key_Return);
    EXPECT_EQ(storedForecast(), "15/01/2028|");
    press(Qt::Key_F2);
    // Ctrl+A selects the whole date so that Backspace empties it. The null then reads as an empty
    // part before the bar.
    QTest::keyClick(focused(), Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_Backspace);
    press(Qt::Key_Return);
    EXPECT_EQ(storedForecast(), "|");

    click(grid, grid->model()->index(0, note));
    press(Qt::Key_F2);
    type("Cobrado por telefone");
    press(Qt::Key_Return);
    EXPECT_EQ(storedForecast(), "|Cobrado por telefone");
}

TEST_P(GridTypingTest, TheTickColumnPostsAtOnce)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    ui::GridView *grid = d.cxGrid3;
    const QModelIndex tick = grid->model()->index(0, columnOf(grid, "SEL"));
    const QRect box = grid->visualRect(tick);
    // A single click on the tick box both sets SEL and posts it, which leaves the dataset in
    // Browse.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    EXPECT_EQ(d.Q_Fornecedor->fieldByName("SEL").asInteger(), 1);
    EXPECT_EQ(d.Q_Fornecedor->state(), db::DataSetState::Browse);
    EXPECT_EQ(tick.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

TEST_P(GridTypingTest, ArrowsOpenAndCloseTheItemRowTheCursorIsOn)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, todayDate.addDays(5), {{1000, 10, 0, 1.0}, {1001, 5, 0, 1.0}});
    // The main window is opened and its search run before the detail is opened for supplier 10.
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    // Called directly to load the focused order's items before the window is shown.
    d.cxGrid3DBTableView1FocusedRecordChanged();
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    ui::MasterDetailView *grid = d.cxGrid2;
    // Starts on the first item's top-level row, collapsed.
    click(grid, grid->detailModel()->index(0, 1));
    press(Qt::Key_Right);
    EXPECT_TRUE(grid->isMasterExpanded(0));
    press(Qt::Key_Left);
    EXPECT_FALSE(grid->isMasterExpanded(0));
    // Down makes item 1 current, and RecordMaterial follows the cursor.
    press(Qt::Key_Down); // the view moves the cursor to the next item itself
    EXPECT_EQ(d.RecordMaterial, 1);
    press(Qt::Key_Right);
    EXPECT_TRUE(grid->isMasterExpanded(1));
    // Opening the second item leaves the first closed.
    EXPECT_FALSE(grid->isMasterExpanded(0));
}

TEST_P(GridTypingTest, TheSelectedOrderReadsWhiteOnBlueInEveryCell)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    ui::QueryModel *model = d.cxGrid3->queryModel();
    for (const char *field : {"ORDEM_COMPRA", "ATRASO", "PREVISAO_ENTREGA", "VALOR_PENDENTE"}) {
        // styleOf takes row, column and whether the row is selected. When selected, each of the
        // four columns must give the same pair of colours.
        const ui::CellStyle style = model->styleOf(0, columnOf(d.cxGrid3, field), true);
        EXPECT_EQ(style.background, QColor(10, 36, 106)) << field;
        EXPECT_EQ(style.foreground, QColor(Qt::white)) << field;
    }
    // not selected: the open order is green, on its column's own colour
    const ui::CellStyle open = model->styleOf(0, columnOf(d.cxGrid3, "ATRASO"), false);
    EXPECT_EQ(open.foreground, QColor(0, 128, 0));
    EXPECT_EQ(open.background, QColor(255, 255, 206));
}

TEST_P(GridTypingTest, TheNamedPartsCanBeFound)
{
    TF_Detalhe_Follow_up &d = shownDetail();
    for (const char *name :
         {"cxGrid3DBTableView1", "cxGrid3DBTableView1Sel", "cxGrid3DBTableView1PrevEntrega",
          "cxGrid2DBTableView1", "cxGrid2DBTableView2", "cxGrid2DBTableView2Quantidade", "cxStyle1",
          "Q_Fornecedor", "Upd_ItemCompraEntregaFutura"})
        EXPECT_NE(d.findChild<QObject *>(name), nullptr) << name;
    auto *sel = d.findChild<ui::GridColumnObject *>("cxGrid3DBTableView1Sel");
    ASSERT_NE(sel, nullptr);
    EXPECT_EQ(sel->fieldName(), "SEL");
    auto *hidden =
        d.findChild<ui::GridColumnObject *>("cxGrid3DBTableView1QuantidadeRecebidaSolicitada");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->isVisible());
    // window is the main follow-up window. These names are looked up there, not in the detail
    // window.
    auto *style18 = window->findChild<ui::Style *>("cxStyle18");
    ASSERT_NE(style18, nullptr);
    EXPECT_EQ(style18->color, QColor(196, 255, 255));
    EXPECT_NE(window->findChild<QObject *>("cxGrid1DBBandedTableView1"), nullptr);
    EXPECT_NE(window->findChild<QObject *>("PrintDialog1"), nullptr);
}

// Registers the TEST_P cases for each engine. The concurrency test's branch on isPostgres() relies
// on this.
KORVA_DB_TEST_SUITE(GridTypingTest);

} // namespace
