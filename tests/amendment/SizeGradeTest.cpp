// Item lines bought by size grade, with grade purchasing switched on: the size columns of a
// material, grade lines per destination, the line's quantity and price they give, and the stock
// and sales of each size, on a real database.
#include "OrderFixture.h"

#include "amendment/U_Compra_Direta_Altera_Item_Grade.h"
#include "platform/db/Error.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"

#include <QApplication>
#include <QDateEdit>
#include <QSqlQuery>
#include <QTest>

using namespace korva;
using korva::test::OrderAmendmentTest;
using korva::test::whenModal;

namespace {

// Order 2026/1 with line 1 of T-shirt 3000, sold in sizes P, M, G and GG (products 31 to 34);
// warehouses 1 and 2 of company 1.
class SizeGradeTest : public OrderAmendmentTest
{
protected:
    void SetUp() override
    {
        OrderAmendmentTest::SetUp();
        // Grade purchasing is switched on for every test of this suite.
        QSqlQuery(database->db()).exec("UPDATE korva.config_korva SET compra_grade = 1");
        fixture->material(3000, "Camiseta", 1, 1, "P");
        fixture->insert("korva_mat.material_fornecedor",
                        {{"codigo_material", 3000}, {"codigo_fornecedor", 100}});
        // The sizes P, M, G and GG become products 31 to 34, one per size column.
        sizedProducts(3000, 31, {"P", "M", "G", "GG"});
        // Warehouses 1 and 2 are the only valid destinations.
        for (int w : {1, 2})
            warehouse(w);
        order({{"tipo_frete", "F"}, {"frete", 0}});
        item(1, 3000, 0, 0);
    }
    void sizedProducts(int material, int firstKey, const QStringList &sizes)
    {
        // A size already present (same sigla) is reused, otherwise it is created with id `firstKey
        // + i`; the product is tied to the size's id either way. Example: sizedProducts(3002, 50,
        // {"P", "M"}) after SetUp makes products 50 and 51 tied to sizes 31 and 32.
        for (int i = 0; i < sizes.size(); ++i) {
            const int key = firstKey + i;
            if (!fixture
                     ->scalar(QStringLiteral("SELECT COUNT(*) FROM korva_ven.tamanho WHERE "
                                             "sigla = '%1'")
                                  .arg(sizes[i]))
                     .toInt())
                fixture->insert("korva_ven.tamanho", {{"id_tamanho", key},
                                                      {"sigla", sizes[i]},
                                                      {"descricao", sizes[i]},
                                                      {"ordem", i}});
            const QVariant size =
                fixture->scalar(QStringLiteral("SELECT id_tamanho FROM korva_ven.tamanho WHERE "
                                               "sigla = '%1'")
                                    .arg(sizes[i]));
            fixture->insert("korva_ven.produto",
                            {{"sequencial_produto", key},
                             {"codigo_produto", QStringLiteral("%1-%2").arg(material).arg(key)},
                             {"descricao", sizes[i]},
                             {"codigo_material", material},
                             {"codigo_unidade_medida", "UN"},
                             {"id_tamanho", size}});
        }
    }
    // A warehouse of company 1, valid as a destination.
    void warehouse(int code)
    {
        fixture->insert("korva_mat.almoxarifado",
                        {{"codigo_almoxarifado", code},
                         {"codigo_empresa", 1},
                         {"descricao", QStringLiteral("Depósito %1").arg(code)}});
    }
    // the order window shown, its lists open, line 1 current, without its own modal loop
    TF_Compra_Direta_Altera &shown()
    {
        TF_Compra_Direta_Altera &w = open();
        w.show();
        // The material's line becomes the current line, the one the grade window opens on.
        moveToMaterial(3000);
        return w;
    }
    // a grade line typed into the grade window's list and posted
    void gradeLine(TF_Compra_Direta_Altera &w, const QList<double> &sizes,
                   const QString &destination, double price)
    {
        // Each value goes to T1, T2, … in column order; `destination` lists warehouse codes
        // separated by commas; posting stores the row.
        db::Query &g = *w.Q_Item_Compra_Grade;
        g.append();
        for (int k = 0; k < sizes.size(); ++k)
            g.fieldByName(QStringLiteral("T%1").arg(k + 1)).setValue(sizes[k]);
        g.fieldByName("DESTINO").setValue(destination);
        g.fieldByName("VALOR_UNITARIO").setValue(price);
        g.post();
    }
    QVariant lineColumn(const QString &column)
    {
        return fixture->scalar(
            QStringLiteral("SELECT %1 FROM korva_mat.item_compra WHERE id_item_compra = 1")
                .arg(column));
    }
    // Type 1 is the size header row, whose columns hold product keys; type 2 are the quantity
    // rows.
    int gradeRows(int type)
    {
        return fixture
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM korva_mat.item_compra_grade WHERE "
                                    "tipo = %1")
                         .arg(type))
            .toInt();
    }
};

TEST_P(SizeGradeTest, GradeLinesCountOncePerDestinationAndGiveTheLinesQuantityAndPrice)
{
    TF_Compra_Direta_Altera &w = shown();
    struct Seen
    {
        int gradeColumns = 0, stockColumns = 0;
        QString firstTitle;
        double afterFirst = 0, quantity = 0, price = 0;
    } seen;
    whenModal([&](QWidget *) {
        TF_Compra_Direta_Altera_Item_Grade &g = *F_Compra_Direta_Altera_Item_Grade;
        EXPECT_TRUE(QTest::qWaitForWindowActive(&g)); // focus moves only in the active window
        seen.gradeColumns = g.DBGrid1->model()->columnCount();
        seen.stockColumns = g.DBGrid2->model()->columnCount();
        seen.firstTitle = g.DBGrid1->model()->headerData(0, Qt::Horizontal).toString();
        // 2 + 3 sent to two destinations count twice: (2 + 3) x 2 = 10.
        gradeLine(w, {2, 3}, "1,2", 10);
        seen.afterFirst = w.Q_Item_Compra->fieldByName("QUANTIDADE").asFloat();
        // 5 more to one destination: 10 + 5 = 15 units, worth 10 x 10 + 5 x 20 = 200.
        gradeLine(w, {5}, "1", 20);
        g.DBEdit11->setFocus(); // entering the price panel prices the line from its grade
        seen.quantity = w.Q_Item_Compra->fieldByName("QUANTIDADE").asFloat();
        seen.price = w.Q_Item_Compra->fieldByName("VALOR_UNITARIO").asFloat();
        g.B_Grava->click();
    });
    w.b_modificaClick();
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
    // The message names the trailing columns.
    EXPECT_EQ(seen.gradeColumns, 4 + 4) << "four sizes, then total, destination, note, price";
    EXPECT_EQ(seen.stockColumns, 2 + 4 + 1);
    EXPECT_EQ(seen.firstTitle, "P");
    EXPECT_DOUBLE_EQ(seen.afterFirst, 10);
    EXPECT_DOUBLE_EQ(seen.quantity, 15);
    // The unit price is the rows' value over the quantity: 200 / 15.
    EXPECT_DOUBLE_EQ(seen.price, 200.0 / 15);
    // the size header row names the products of the columns
    EXPECT_EQ(gradeRows(1), 1);
    EXPECT_EQ(fixture->scalar("SELECT destino FROM korva_mat.item_compra_grade WHERE tipo = 1")
                  .toString(),
              "1");
    // T4 of the header row holds product 34, the GG of T-shirt 3000.
    EXPECT_EQ(fixture->scalar("SELECT t4 FROM korva_mat.item_compra_grade WHERE tipo = 1").toInt(),
              34);
    // Two quantity rows, one per posted grade line.
    EXPECT_EQ(gradeRows(2), 2);
    EXPECT_DOUBLE_EQ(lineColumn("quantidade").toDouble(), 15);
    EXPECT_NEAR(lineColumn("valor_unitario").toDouble(), 13.333333, 1e-6);
    EXPECT_NEAR(lineColumn("valor_total").toDouble(), 200, 1e-4);
    // The order's total takes the line's 200.
    EXPECT_NEAR(w.Q_Ordem_Compra->fieldByName("VALOR_TOTAL").asFloat(), 200, 1e-4);
}

TEST_P(SizeGradeTest, ADestinationMustListKnownWarehousesWithoutLooseCommas)
{
    struct Case
    {
        QString destination;
        QString message;
    };
    // Blank, a leading comma, a trailing comma (even before a space), an unknown warehouse, an
    // empty code between commas and a non-number are refused; "1, 2", with a space after the
    // comma, is the one accepted, and it comes last so the stored count checks only it.
    const QList<Case> cases{
        {"  ", "Informe um destino válido !"},
        {",1", "O campo destino não poderá inicializar-se com o caracter \",\" !"},
        {"1,", "O campo destino não poderá finalizar-se com o caracter \",\" !"},
        {"1, ", "O campo destino não poderá finalizar-se com o caracter \",\" !"},
        {"1,9", "Destino 9 não é válido."},
        {"1,,2", "Destino  não é válido."},
        {"x", "Destino x não é válido."},
        {"1, 2", ""},
    };
    TF_Compra_Direta_Altera &w = shown();
    w.Q_Item_Compra->edit();
    // The grade window is made without its modal loop, so posts can be driven one by one.
    TF_Compra_Direta_Altera_Item_Grade grade(&w);
    grade.MainTable = w.Q_Item_Compra;
    // Naming the columns also writes the size header row, which is why the checks count only type
    // 2.
    w.Nomear_Nome_Coluna_Grid();
    db::Query &g = *w.Q_Item_Compra_Grade;
    for (const Case &c : cases) {
        boxes.clear();
        g.append();
        g.fieldByName("T1").setValue(1);
        g.fieldByName("DESTINO").setValue(c.destination);
        if (c.message.isEmpty()) {
            g.post();
            EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
            EXPECT_EQ(gradeRows(2), 1);
            continue;
        }
        // A refused row throws, shows its one message, stays being inserted and is not stored; it
        // is cancelled before the next case.
        EXPECT_THROW(g.post(), db::Abort) << c.destination.toStdString();
        EXPECT_EQ(texts(), QStringList{c.message});
        EXPECT_EQ(g.state(), db::DataSetState::Insert);
        EXPECT_EQ(gradeRows(2), 0);
        g.cancel();
    }
    w.Q_Item_Compra->cancel();
}

TEST_P(SizeGradeTest, AMaterialShowsAtMostFifteenSizesAndItsHeaderRowNeedsWarehouseOne)
{
    fixture->material(3001, "Meia", 1, 1, "P");
    QStringList twenty;
    // S01 … S20: the two-digit padding keeps the sizes in order by sigla.
    for (int i = 1; i <= 20; ++i)
        twenty << QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
    sizedProducts(3001, 100, twenty);
    item(2, 3001, 0, 0);
    // With warehouse 1 inactive, the header row's destination "1" is no longer valid.
    QSqlQuery(database->db())
        .exec("UPDATE korva_mat.almoxarifado SET ativo = 0 WHERE "
              "codigo_almoxarifado = 1");
    TF_Compra_Direta_Altera &w = open();
    w.show();
    moveToMaterial(3001);
    TF_Compra_Direta_Altera_Item_Grade grade(&w);
    // Naming the columns tries to post the header row and is stopped by the invalid destination.
    EXPECT_THROW(w.Nomear_Nome_Coluna_Grid(), db::Abort);
    EXPECT_EQ(texts(), QStringList{"Destino 1 não é válido."});
    EXPECT_EQ(gradeRows(1), 0);

    QSqlQuery(database->db()).exec("UPDATE korva_mat.almoxarifado SET ativo = 1");
    // The header row left being inserted by the failed post is dropped before trying again.
    w.Q_Item_Compra_Grade->cancel();
    w.Nomear_Nome_Coluna_Grid();
    // Only the first 15 of the 20 sizes get a column, followed by the four trailing ones.
    EXPECT_EQ(grade.DBGrid1->model()->columnCount(), 15 + 4);
    EXPECT_EQ(grade.DBGrid2->model()->columnCount(), 2 + 15 + 1);
    // Column 14, the fifteenth, is S15.
    EXPECT_EQ(grade.DBGrid1->model()->headerData(14, Qt::Horizontal).toString(), "S15");
    EXPECT_EQ(gradeRows(1), 1);
}

// A sized line without its header row, shown in an order opened for viewing: its columns named,
// nothing written (not even where warehouse 1 is missing).
TEST_P(SizeGradeTest, ViewingASizedLineWritesNothing)
{
    fixture->material(3001, "Meia", 1, 1, "P");
    sizedProducts(3001, 100, {"P", "M", "G"});
    item(2, 3001, 0, 0);
    QSqlQuery(database->db())
        .exec("UPDATE korva_mat.almoxarifado SET ativo = 0 WHERE codigo_almoxarifado = 1");
    // Opened for viewing, so naming the columns must not post a header row.
    TF_Compra_Direta_Altera &w = open(true);
    w.show();
    moveToMaterial(3001);
    TF_Compra_Direta_Altera_Item_Grade grade(&w);
    w.Nomear_Nome_Coluna_Grid();
    EXPECT_EQ(texts(), QStringList());
    // The columns are still named by size.
    EXPECT_EQ(grade.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), "M");
    EXPECT_EQ(gradeRows(1), 0);
}

TEST_P(SizeGradeTest, DeletingAGradeLineAsksNothingAndTakesItsQuantityFromTheLine)
{
    // 2 + 3 to two destinations plus 4 to one: (2 + 3) x 2 + 4 = 14 on screen.
    fixture->insert("korva_mat.item_compra_grade", {{"id_item_compra_grade", 1},
                                                    {"id_item_compra", 1},
                                                    {"tipo", 2},
                                                    {"t1", 2},
                                                    {"t2", 3},
                                                    {"destino", "1,2"}});
    fixture->insert("korva_mat.item_compra_grade", {{"id_item_compra_grade", 2},
                                                    {"id_item_compra", 1},
                                                    {"tipo", 2},
                                                    {"t1", 4},
                                                    {"destino", "1"}});
    TF_Compra_Direta_Altera &w = shown();
    double shownQuantity = 0, afterDelete = 0;
    whenModal([&](QWidget *) {
        TF_Compra_Direta_Altera_Item_Grade &g = *F_Compra_Direta_Altera_Item_Grade;
        shownQuantity = w.Q_Item_Compra->fieldByName("QUANTIDADE").asFloat();
        w.Q_Item_Compra_Grade->first();
        // Deleting the first row asks nothing and leaves 4 on the line.
        g.b_exclui->click();
        afterDelete = w.Q_Item_Compra->fieldByName("QUANTIDADE").asFloat();
        g.B_Grava->click();
    });
    w.b_modificaClick();
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(shownQuantity, 14);
    EXPECT_DOUBLE_EQ(afterDelete, 4);
    EXPECT_EQ(gradeRows(2), 1);
    EXPECT_DOUBLE_EQ(lineColumn("quantidade").toDouble(), 4);
}

// The grade rows are stored as they are posted or deleted: leaving the window, by "&Sair" or
// its title bar, saves the item line's quantity and totals that follow them, never one without
// the other.
TEST_P(SizeGradeTest, LeavingTheGradeWindowSavesTheLineWithTheGradeRowsItWrote)
{
    struct Case
    {
        const char *why;
        bool addRow; // else the stored row is deleted
        bool titleBar;
        double quantity;
        int rows;
    };
    // Deleting the only row leaves 0 units and no row; adding 3 to the stored 2 gives 5 and two
    // rows. The total is the quantity times 10 in both cases.
    const Case cases[] = {{"a row deleted, then Sair", false, false, 0, 0},
                          {"a row added, then the title bar's close", true, true, 5, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each pass starts from one stored row of 2 to warehouse 1 and a line of 2 at 10 that
        // agrees with it.
        QSqlQuery(database->db()).exec("DELETE FROM korva_mat.item_compra_grade");
        QSqlQuery(database->db())
            .exec("UPDATE korva_mat.item_compra SET quantidade = 2, valor_unitario = 10, "
                  "valor_total = 20 WHERE id_item_compra = 1");
        fixture->insert("korva_mat.item_compra_grade", {{"id_item_compra_grade", 1},
                                                        {"id_item_compra", 1},
                                                        {"tipo", 2},
                                                        {"t1", 2},
                                                        {"destino", "1"}});
        TF_Compra_Direta_Altera &w = shown();
        whenModal([&](QWidget *) {
            TF_Compra_Direta_Altera_Item_Grade &g = *F_Compra_Direta_Altera_Item_Grade;
            if (c.addRow) {
                gradeLine(w, {3}, "1", 10);
            } else {
                w.Q_Item_Compra_Grade->first();
                QTest::mouseClick(g.b_exclui, Qt::LeftButton);
            }
            if (c.titleBar)
                g.close();
            else
                QTest::mouseClick(g.B_Sair, Qt::LeftButton);
        });
        w.b_modificaClick();
        EXPECT_EQ(gradeRows(2), c.rows);
        EXPECT_DOUBLE_EQ(lineColumn("quantidade").toDouble(), c.quantity);
        EXPECT_DOUBLE_EQ(lineColumn("valor_total").toDouble(), c.quantity * 10);
        // The order window is closed so the next pass opens a fresh one.
        w.close();
    }
}

// Two buyers adding grade rows to one line at once: each row stored counts in the line's
// quantity and value, worked out by the database with the row, and neither buyer is told of a
// change the other made to the line.
TEST_P(SizeGradeTest, AnotherBuyersGradeRowOfTheSameLineCountsInItsQuantity)
{
    QSqlQuery(database->db())
        .exec("UPDATE korva_mat.item_compra SET valor_unitario = 10 WHERE id_item_compra = 1");
    fixture->insert("korva_mat.item_compra_grade", {{"id_item_compra_grade", 1},
                                                    {"id_item_compra", 1},
                                                    {"tipo", 2},
                                                    {"t1", 2},
                                                    {"destino", "1"}});
    // On screen the line starts at the stored row's 2.
    TF_Compra_Direta_Altera &w = shown();
    double shownQuantity = 0;
    whenModal([&](QWidget *) {
        TF_Compra_Direta_Altera_Item_Grade &g = *F_Compra_Direta_Altera_Item_Grade;
        // the other buyer, on a session of its own, adds a row of the line meanwhile
        fixture->insert("korva_mat.item_compra_grade", {{"id_item_compra_grade", 2},
                                                        {"id_item_compra", 1},
                                                        {"tipo", 2},
                                                        {"t1", 4},
                                                        {"destino", "1"}});
        // Posting this row brings in the other buyer's row too: 2 + 4 + 3 = 9, not the 5 the
        // screen alone would give.
        gradeLine(w, {3}, "1", 10);
        shownQuantity = w.Q_Item_Compra->fieldByName("QUANTIDADE").asFloat();
        QTest::mouseClick(g.B_Sair, Qt::LeftButton);
    });
    w.b_modificaClick();
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
    EXPECT_EQ(gradeRows(2), 3);
    EXPECT_DOUBLE_EQ(shownQuantity, 9);
    EXPECT_DOUBLE_EQ(lineColumn("quantidade").toDouble(), 9);
    // 9 units at the unit price of 10.
    EXPECT_DOUBLE_EQ(lineColumn("valor_total").toDouble(), 90);
}

// The grade window's "&Exclui" deletes a grade line only with the delete right.
TEST_P(SizeGradeTest, AGradeLineGoesOnlyWithTheDeleteRight)
{
    // Runs the case with and without the delete right on the grade table; the callback clicks
    // "Exclui" and returns the number of quantity rows left, which the helper checks against the
    // right given.
    deleteRightCases(
        "korva_mat.item_compra_grade", {"&Exclui"},
        [&] {
            fixture->insert("korva_mat.item_compra_grade", {{"id_item_compra_grade", 1},
                                                            {"id_item_compra", 1},
                                                            {"tipo", 2},
                                                            {"t1", 2},
                                                            {"destino", "1"}});
        },
        [&](TF_Compra_Direta_Altera &w, int) {
            TF_Compra_Direta_Altera_Item_Grade &g = *F_Compra_Direta_Altera_Item_Grade;
            w.Q_Item_Compra_Grade->first();
            QTest::mouseClick(g.b_exclui, Qt::LeftButton);
            const int left = gradeRows(2);
            // Rejecting ends the grade window's modal loop so the order window gets control back.
            g.done(QDialog::Rejected);
            return left;
        });
}

TEST_P(SizeGradeTest, TheFirstGradeRowOfANewLineStoresTheLineAtACentAndLocksItsMaterial)
{
    fixture->material(3002, "Bermuda", 1, 1, "P");
    sizedProducts(3002, 50, {"P", "M"});
    TF_Compra_Direta_Altera &w = shown(); // a sized line is selected: adding opens the grade
    struct Seen
    {
        bool window = false, materialOpen = false, materialLocked = false;
    } seen;
    whenModal([&](QWidget *) {
        // If adding did not open the grade window, the pointer is null; the callback returns at
        // once and the test fails on `seen.window` instead of crashing.
        TF_Compra_Direta_Altera_Item_Grade *g = F_Compra_Direta_Altera_Item_Grade;
        seen.window = g != nullptr;
        if (!g)
            return;
        EXPECT_TRUE(QTest::qWaitForWindowActive(g));
        seen.materialOpen = g->DBEdit1->isEnabled();
        g->DBEdit1->setFocus();
        QTest::keyClicks(g->DBEdit1, "3002");
        g->AdrockDateTimeEdit1->setFocus(); // leaving the material names the sizes
        // Once the sizes are named, both the material field and its lookup button are switched
        // off.
        seen.materialLocked = !g->DBEdit1->isEnabled() && !g->b_material->isEnabled();
        g->B_Sair->click();
    });
    w.b_adicionaClick();
    EXPECT_TRUE(seen.window);
    EXPECT_TRUE(seen.materialOpen);
    EXPECT_TRUE(seen.materialLocked);
    EXPECT_TRUE(boxes.isEmpty()) << texts().join("|").toStdString();
    // The new line was stored with a unit price of one cent, with no quantity row typed yet.
    EXPECT_DOUBLE_EQ(fixture
                         ->scalar("SELECT valor_unitario FROM korva_mat.item_compra WHERE "
                                  "codigo_material = 3002")
                         .toDouble(),
                     0.01);
    // The new line's header row was written.
    EXPECT_EQ(gradeRows(1), 1);
    // The global pointer is cleared once the window is released.
    EXPECT_EQ(F_Compra_Direta_Altera_Item_Grade, nullptr) << "released after use";
}

TEST_P(SizeGradeTest, TheStockPanelShowsStockAndSalesPerSizeOfThePeriod)
{
    fixture->insert(
        "korva_mat.tipo_movimentacao",
        {{"codigo_tipo_movimentacao", 1}, {"descricao", "Compra"}, {"classificacao", "C"}});
    fixture->insert(
        "korva_mat.tipo_movimentacao",
        {{"codigo_tipo_movimentacao", 2}, {"descricao", "Venda"}, {"classificacao", "V"}});
    // Five days ago lies inside the period shown at first; 65 days ago does not.
    const QDate day = QDate::currentDate().addDays(-5);
    int id = 0;
    auto move = [&](int product, int warehouse, int kind, const char *op, double quantity,
                    const QDate &date) {
        fixture->insert("korva_ven.conta_corrente_produto", {{"id_conta_corrente", ++id},
                                                             {"sequencial_produto", product},
                                                             {"codigo_almoxarifado", warehouse},
                                                             {"codigo_tipo_movimentacao", kind},
                                                             {"operacao", op},
                                                             {"data_saldo", date},
                                                             {"quantidade", quantity}});
    };
    // Size P (product 31): 10 in at warehouse 1, 5 in at warehouse 2, 3 sold, so 12 in stock.
    move(31, 1, 1, "E", 10, day);
    move(31, 2, 1, "E", 5, day);
    move(31, 1, 2, "S", 3, day);
    // Size G (product 33) sold once before the period: stock -1, no sale in the period.
    move(33, 1, 2, "S", 1, day.addDays(-60)); // a sale before the period
    TF_Compra_Direta_Altera &w = shown();
    TF_Compra_Direta_Altera_Item_Grade grade(&w);
    w.Nomear_Nome_Coluna_Grid();
    db::Query &stock = *w.Q_Estoque_Produto;
    // One stock row and one sales row.
    ASSERT_EQ(stock.recordCount(), 2);
    stock.first();
    EXPECT_EQ(stock.fieldByName("DESCRICAO").asString(), "Estoque");
    EXPECT_DOUBLE_EQ(stock.fieldByName("QUANTIDADE1").asFloat(), 12);
    EXPECT_DOUBLE_EQ(stock.fieldByName("QUANTIDADE3").asFloat(), -1);
    // 12 - 1 = 11 over every size.
    EXPECT_DOUBLE_EQ(stock.fieldByName("QUANTIDADE_TOTAL").asFloat(), 11);
    stock.next();
    EXPECT_EQ(stock.fieldByName("DESCRICAO").asString(), "Venda");
    EXPECT_DOUBLE_EQ(stock.fieldByName("QUANTIDADE1").asFloat(), 3);
    // Only P's 3 sales fall in the period.
    EXPECT_DOUBLE_EQ(stock.fieldByName("QUANTIDADE_TOTAL").asFloat(), 3);

    // a period that takes in the older sale
    grade.AdrockDateTimeEdit1->setDate(day.addDays(-90));
    // Reruns the stock query from the new start date.
    grade.b_executa_produto->click();
    stock.last();
    // Now the older G sale counts: 3 + 1 = 4.
    EXPECT_DOUBLE_EQ(stock.fieldByName("QUANTIDADE3").asFloat(), 1);
    EXPECT_DOUBLE_EQ(stock.fieldByName("QUANTIDADE_TOTAL").asFloat(), 4);
}

TEST_P(SizeGradeTest, AGradeLineIsTypedIntoTheGridWithEnterMovingOn)
{
    TF_Compra_Direta_Altera &w = shown();
    struct Seen
    {
        double quantity = 0;
        bool newRowOpen = false;
    } seen;
    // No answers the question asked on leaving; the typed row was already stored when it was
    // posted.
    answer = ui::Button::No;
    whenModal([&](QWidget *) {
        TF_Compra_Direta_Altera_Item_Grade &g = *F_Compra_Direta_Altera_Item_Grade;
        EXPECT_TRUE(QTest::qWaitForWindowActive(&g));
        g.DBGrid1->setFocus();
        auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
        // each key to the control that has the focus then (the first one opens the cell editor)
        auto type = [](const char *text) {
            for (const char *c = text; *c; ++c)
                QTest::keyClicks(QApplication::focusWidget(), QString(QChar(*c)));
        };
        key(Qt::Key_Return); // an empty list: a new line
        // T1 gets 2, T2 gets 3; T3 and T4 are passed over empty.
        type("2");
        key(Qt::Key_Return);
        type("3");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return); // past "Total", which is not typed into
        // The destination; the note after it is passed over empty.
        type("1,2");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        type("10");
        key(Qt::Key_Return); // the last column: the line is written, a new one opens
        // (2 + 3) x 2 destinations = 10.
        seen.quantity = w.Q_Item_Compra->fieldByName("QUANTIDADE").asFloat();
        seen.newRowOpen = w.Q_Item_Compra_Grade->state() == db::DataSetState::Insert;
        g.B_Sair->click();
    });
    w.b_modificaClick();
    EXPECT_DOUBLE_EQ(seen.quantity, 10);
    EXPECT_TRUE(seen.newRowOpen);
    QSqlQuery q(database->db());
    ASSERT_TRUE(q.exec("SELECT t1, t2, destino, valor_unitario FROM korva_mat.item_compra_grade "
                       "WHERE tipo = 2"));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 2);
    EXPECT_DOUBLE_EQ(q.value(1).toDouble(), 3);
    EXPECT_EQ(q.value(2).toString(), "1,2");
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 10);
    // Only the typed row is stored.
    EXPECT_FALSE(q.next()) << "the empty line opened last was dropped on leaving";
    // Leaving asked this one question.
    EXPECT_EQ(texts(), QStringList{"Dados alterados. Deseja gravar o registro?"});
}

TEST_P(SizeGradeTest, AGradeLineStillInItsCellEditorIsSavedByGravaOrStopsIt)
{
    TF_Compra_Direta_Altera &w = shown();
    struct Seen
    {
        QStringList refusal;
        bool openAfterRefusal = false;
        QString typedDestination;
        double storedQuantityMeanwhile = -1;
    } seen;
    whenModal([&](QWidget *) {
        TF_Compra_Direta_Altera_Item_Grade &g = *F_Compra_Direta_Altera_Item_Grade;
        EXPECT_TRUE(QTest::qWaitForWindowActive(&g));
        g.DBGrid1->setFocus();
        auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
        auto type = [](const char *text) {
            for (const char *c = text; *c; ++c)
                QTest::keyClicks(QApplication::focusWidget(), QString(QChar(*c)));
        };
        key(Qt::Key_Return); // a new line
        type("2");
        for (int i = 0; i < 4; ++i)
            key(Qt::Key_Return); // to "Destino", past "Total"
        type("9");               // the cell editor still open
        // Grava first takes the text still in the cell editor, so the row is posted with
        // destination 9 and refused.
        QTest::mouseClick(g.B_Grava, Qt::LeftButton);
        seen.refusal = texts();
        seen.openAfterRefusal = g.isVisible();
        seen.typedDestination = w.Q_Item_Compra_Grade->fieldByName("DESTINO").asString();
        // The refused row did not get the item line saved: it still holds 0.
        seen.storedQuantityMeanwhile = lineColumn("quantidade").toDouble();
        // corrected in the same cell, the editor again left open
        g.DBGrid1->setFocus();
        type("1");
        QTest::mouseClick(g.B_Grava, Qt::LeftButton);
    });
    w.b_modificaClick();
    EXPECT_EQ(seen.refusal, QStringList{"Destino 9 não é válido."});
    EXPECT_TRUE(seen.openAfterRefusal);
    EXPECT_EQ(seen.typedDestination, "9");
    EXPECT_DOUBLE_EQ(seen.storedQuantityMeanwhile, 0) << "the item was not saved on a refusal";
    QSqlQuery q(database->db());
    ASSERT_TRUE(q.exec("SELECT t1, destino FROM korva_mat.item_compra_grade WHERE tipo = 2"));
    ASSERT_TRUE(q.next());
    EXPECT_DOUBLE_EQ(q.value(0).toDouble(), 2);
    EXPECT_EQ(q.value(1).toString(), "1");
    // 2 units to one destination.
    EXPECT_DOUBLE_EQ(lineColumn("quantidade").toDouble(), 2);
    // The window was released after Grava saved and closed it.
    EXPECT_FALSE(F_Compra_Direta_Altera_Item_Grade);
}

TEST_P(SizeGradeTest, DeletingASizedLineTakesItsGradeAlong)
{
    fixture->insert("korva_mat.item_compra_grade", {{"id_item_compra_grade", 1},
                                                    {"id_item_compra", 1},
                                                    {"tipo", 1},
                                                    {"t1", 31},
                                                    {"destino", "1"}});
    fixture->insert("korva_mat.item_compra_grade", {{"id_item_compra_grade", 2},
                                                    {"id_item_compra", 1},
                                                    {"tipo", 2},
                                                    {"t1", 4},
                                                    {"destino", "1"}});
    TF_Compra_Direta_Altera &w = shown();
    // The header is put in edit state before the line is deleted.
    w.Q_Ordem_Compra->edit();
    // Yes confirms the deletion question.
    answer = ui::Button::Yes;
    w.b_excluiClick();
    EXPECT_EQ(texts(), QStringList{"Deseja excluir registro?"});
    EXPECT_EQ(fixture->scalar("SELECT COUNT(*) FROM korva_mat.item_compra").toInt(), 0);
    // The grade rows went with the line, with no further question asked.
    EXPECT_EQ(fixture->scalar("SELECT COUNT(*) FROM korva_mat.item_compra_grade").toInt(), 0);
}

KORVA_DB_TEST_SUITE(SizeGradeTest);

} // namespace
