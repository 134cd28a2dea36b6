// The buyer's flow on both engines: the suppliers that owe deliveries, one supplier's orders
// in their categories, forecasts and future deliveries written back, write-off and its undo.
#include "FollowUpFixture.h"
#include "support/Modal.h"

#include "ErpDatabase.h"
#include "followup/U_Detalhe_Follow_Up.h"
#include "followup/U_Follow_Up.h"
#include "followup/U_Justificativa_Baixa_Ordem.h"
#include "framework/NumEdit.h"
#include "module/U_Erro.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MasterDetailView.h"

#include <QDir>
#include <QTest>

using namespace korva;
using korva::test::FollowUpTest;

namespace {

TEST_P(FollowUpTest, SuppliersOweDeliveriesWithWholeOrderFigures)
{
    // Supplier 10 owes items and supplier 20 owes nothing. Both are still expected in the list,
    // because only the unsent order is filtered out of it.
    fixture->supplier(10, "Fornecedor Pendente");
    fixture->supplier(20, "Fornecedor Quitado");
    // supplier 10: pending order due in 10 days, a delivered one that had been due 5 days ago
    order(2024, 1, 10, todayDate.addDays(10), {{1000, 10, 4, 2.0}, {1001, 5, 0, 10.0}});
    // Order 2024/2 is fully received, yet its forecast five days back is the one DATA_ENTREGA
    // later expects. The earliest forecast is taken over all of the supplier's orders, not just
    // pending ones.
    order(2024, 2, 10, todayDate.addDays(-5), {{1000, 3, 3, 1.0}});
    // the same pending number in another year counts once
    order(2025, 1, 10, todayDate.addDays(20), {{1001, 2, 0, 10.0}});
    // supplier 20: one order written off, one fully received
    order(2024, 3, 20, todayDate.addDays(-30), {{1000, 10, 1, 1.0}},
          {{"data_baixa", todayDate.addDays(-1)}});
    order(2024, 4, 20, todayDate.addDays(-30), {{1000, 10, 10, 1.0}});
    // not sent: never listed
    order(2024, 5, 10, todayDate, {{1000, 1, 0, 1.0}}, {{"enviada", 0}});

    openWindow(0);
    // With no arguments, run() leaves Edit1 and edtMaterial empty and CheckBox1 off, which lists
    // every supplier.
    db::Query &q = run();
    ASSERT_EQ(q.recordCount(), 2);
    const QVariantMap pending = row(q, "CODIGO_FORNECEDOR", 10);
    // QUANTIDADE counts the three sent orders of supplier 10: 2024/1, 2024/2 and 2025/1. The
    // unsent 2024/5 is not counted.
    EXPECT_EQ(pending["QUANTIDADE"].toInt(), 3);
    EXPECT_EQ(pending["QUANTIDADE_PENDENTE"].toInt(), 1) << "orders 1 of two years count once";
    // Pending is quantity minus received, times price. Order 2024/1 gives (10 - 4) × 2.0 = 12 plus
    // 5 × 10.0 = 50. Order 2025/1 gives 2 × 10.0 = 20, for a total of 82. Order 2024/2 adds
    // nothing.
    EXPECT_DOUBLE_EQ(pending["VALOR_PENDENTE"].toDouble(), 6 * 2.0 + 5 * 10.0 + 2 * 10.0);
    EXPECT_EQ(pending["DATA_ENTREGA"].toDateTime().date(), todayDate.addDays(-5))
        << "the earliest forecast over all the supplier's orders";
    const QVariantMap settled = row(q, "CODIGO_FORNECEDOR", 20);
    // With nothing pending, the forecast and the pending value come back null rather than zero,
    // while the pending count reads 0.
    EXPECT_TRUE(settled["DATA_ENTREGA"].isNull());
    EXPECT_EQ(settled["QUANTIDADE_PENDENTE"].toInt(), 0);
    EXPECT_TRUE(settled["VALOR_PENDENTE"].isNull());
    // VALOR_TOTAL adds the valor_total that order() wrote, 10 × 1.0 for each order. The
    // written-off order still counts toward it.
    EXPECT_DOUBLE_EQ(settled["VALOR_TOTAL"].toDouble(), 20.0);
    EXPECT_TRUE(window->b_detalhe->isEnabled());

    // a material restricts which suppliers qualify, not what their orders add up to
    db::Query &byMaterial = run(QString(), "1001");
    // Only orders 2024/1 and 2025/1 carry material 1001, so QUANTIDADE drops to 2. VALOR_PENDENTE
    // stays 82, the whole of both orders, not 50 + 20 for their 1001 items alone.
    ASSERT_EQ(byMaterial.recordCount(), 1);
    EXPECT_DOUBLE_EQ(byMaterial.fieldByName("VALOR_PENDENTE").asFloat(),
                     6 * 2.0 + 5 * 10.0 + 2 * 10.0);
    EXPECT_EQ(byMaterial.fieldByName("QUANTIDADE").asInteger(), 2);

    // supplier 0 typed: every supplier, head-office box off
    run("0");
    // The code "0" behaves like an empty box, but it also disables CheckBox1 because there is no
    // single supplier to group by.
    EXPECT_FALSE(window->CheckBox1->isEnabled());
    EXPECT_EQ(window->Q_Principal->recordCount(), 2);
    // nothing found: no details, no printing
    run("99");
    // With no row to act on, the detail and print buttons are disabled.
    EXPECT_FALSE(window->b_detalhe->isEnabled());
    EXPECT_FALSE(window->b_imprime->isEnabled());
}

TEST_P(FollowUpTest, HeadOfficeGroupListsEverySupplierOfTheRegistration)
{
    fixture->supplier(10, "Matriz", "11.111.111/0001-11", "11.111.111/0001-11");
    fixture->supplier(11, "Mesmo CNPJ", "11.111.111/0001-11");
    fixture->supplier(12, "Filial", "11.111.111/0002-22", "11.111.111/0001-11");
    fixture->supplier(13, "Outro", "22.222.222/0001-22", "22.222.222/0001-22");
    // n numbers the orders 1 to 4 in 2024, so each supplier gets its own pending order of 5 units.
    int n = 0;
    for (int s : {10, 11, 12, 13})
        order(2024, ++n, s, todayDate.addDays(5), {{1000, 5, 0, 1.0}});
    openWindow(0);
    // With the box ticked, supplier 10 widens to three rows. Unticked, it lists supplier 10 alone.
    EXPECT_EQ(run("10", QString(), true).recordCount(), 3);
    EXPECT_EQ(run("10", QString(), false).recordCount(), 1);
    window->Edit1->setText("12");
    // Edit1Exit looks up the typed code and puts the supplier's name in Label2.
    window->Edit1Exit();
    EXPECT_EQ(window->Label2->text(), "Filial");
    // A real supplier code enables CheckBox1, unlike the "0" case in the first test.
    EXPECT_TRUE(window->CheckBox1->isEnabled());
    window->Edit1->clear();
    window->Edit1Exit();
    // Clearing Edit1 and leaving it shows the all-suppliers label again.
    EXPECT_EQ(window->Label2->text(), "< Todos >");
}

TEST_P(FollowUpTest, UnknownMaterialIsRefusedAndCleared)
{
    openWindow(0);
    window->edtMaterial->setText("4242");
    // The lookup shows one message box and throws db::Abort. It also empties edtMaterial, so the
    // unknown code cannot be carried into a query.
    EXPECT_THROW(window->edtMaterialExit(), db::Abort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Material não Cadastrado no Sistema!");
    EXPECT_TRUE(window->edtMaterial->text().isEmpty());
    window->edtMaterial->setText("1000");
    // A registered code fills lblDescMaterial with the fixture's description.
    window->edtMaterialExit();
    EXPECT_EQ(window->lblDescMaterial->text(), "Botão");
}

TEST_P(FollowUpTest, DetailSortsOrdersIntoOpenOverdueAndWrittenOff)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, todayDate, {{1000, 10, 0, 1.0}});             // due today: open
    order(2024, 2, 10, todayDate.addDays(-1), {{1000, 10, 0, 1.0}}); // due yesterday: overdue
    order(2024, 3, 10, todayDate.addDays(-9),
          {{1000, 10, 12, 1.0}, {1001, 10, 5, 1.0}}); // over and short: still pending
    order(2024, 4, 10, todayDate.addDays(-9), {{1000, 10, 10, 1.0}}); // fully received
    order(2024, 5, 10, todayDate.addDays(3), {{1000, 10, 0, 1.0}}, {{"data_baixa", todayDate}});
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    // ckVencidos and ckAbertos start ticked. Adding ckBaixados brings in the written-off and fully
    // received orders, so all five are listed.
    d.ckBaixados->setChecked(true);
    db::Query &q = *d.Q_Fornecedor;
    ASSERT_EQ(q.recordCount(), 5);
    const QVariantMap dueToday = row(q, "NUMERO_ORDEM_COMPRA", 1);
    // ATRASO counts days past the forecast: 0 for an order due today and 1 for one due yesterday.
    EXPECT_DOUBLE_EQ(dueToday["ATRASO"].toDouble(), 0.0);
    EXPECT_EQ(q.displayTextAt(dueToday["#row"].toInt(), q.fieldByName("ATRASO").index()), "")
        << "zero shows empty";
    const QVariantMap late = row(q, "NUMERO_ORDEM_COMPRA", 2);
    EXPECT_DOUBLE_EQ(late["ATRASO"].toDouble(), 1.0);
    const QVariantMap mixed = row(q, "NUMERO_ORDEM_COMPRA", 3);
    // Each item's receipt is capped at its quantity. Item 1000 received 12 of 10 and counts 10,
    // item 1001 counts 5, so the sum is 15, not 17.
    EXPECT_DOUBLE_EQ(mixed["QUANTIDADE_RECEBIDA_SOLICITADA"].toDouble(), 15.0)
        << "receipts capped per item";
    // The short item keeps order 3 pending, so it has no write-off date even though it is
    // over-received on the other item.
    EXPECT_TRUE(mixed["DATA_BAIXA"].isNull());
    // QUANTIDADE_ORDENS is read off the current row and matches the five orders listed.
    EXPECT_DOUBLE_EQ(q.fieldByName("QUANTIDADE_ORDENS").asFloat(), 5);
    // colours: overdue red, open green
    QAbstractItemModel *model = d.cxGrid3->model();
    // Column 2 of cxGrid3 carries the status colour: green for an order that is due but not late,
    // red for one that is late.
    EXPECT_EQ(
        model->data(model->index(dueToday["#row"].toInt(), 2), Qt::ForegroundRole).value<QColor>(),
        QColor(0, 128, 0));
    EXPECT_EQ(
        model->data(model->index(late["#row"].toInt(), 2), Qt::ForegroundRole).value<QColor>(),
        QColor(Qt::red));
    // only the written-off and fully received ones under "Baixadas"
    d.ckVencidos->setChecked(false);
    // With only Baixadas ticked, two orders are left: 4, fully received, and 5, written off. Order
    // 3 stays out because its short item keeps it pending.
    d.ckAbertos->setChecked(false);
    EXPECT_EQ(q.recordCount(), 2);
    d.ckBaixados->setChecked(false);
    EXPECT_EQ(q.recordCount(), 0);
    // An empty list blanks the grand-total label and closes Q_Materiais, so no stale materials
    // stay on screen.
    EXPECT_EQ(d.lblValorTotalGeral->text(), "");
    EXPECT_FALSE(d.Q_Materiais->isActive());
}

TEST_P(FollowUpTest, OpenOrdersSubtractDiscountsAndRoundOverdueOnesDoNeither)
{
    fixture->supplier(10, "Fornecedor");
    for (int n : {1, 2}) {
        // The orders are created without items, and the item is added by hand so it can carry IPI
        // and discounts. itemId keeps the ids in step with order().
        order(2024, n, 10, n == 1 ? todayDate.addDays(2) : todayDate.addDays(-2), {});
        fixture->item(
            ++itemId, 2024, n, 1000, 3, 0, 3.333,
            {{"percentual_ipi", 10}, {"desconto_percentual", 5}, {"desconto_valor", 0.5}});
    }
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    db::Query &q = *d.Q_Fornecedor;
    // Gross is 3 × 3.333 = 9.999, plus 10% IPI = 10.9989. An open order then takes 5% off, giving
    // 10.448955, and 0.5 off, giving 9.948955. That rounds to 9.95. The overdue order keeps the
    // unrounded 10.9989.
    const double gross = 3 * 3.333 * 1.1;
    EXPECT_NEAR(row(q, "NUMERO_ORDEM_COMPRA", 1)["VALOR_PENDENTE"].toDouble(),
                std::round((gross * 0.95 - 0.5) * 100) / 100, 1e-9);
    EXPECT_NEAR(row(q, "NUMERO_ORDEM_COMPRA", 2)["VALOR_PENDENTE"].toDouble(), gross, 1e-9);
}

TEST_P(FollowUpTest, MaterialChosenInTheQueryWindowRestrictsTheDetailSums)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, todayDate.addDays(3), {{1000, 10, 0, 1.0}, {1001, 4, 0, 5.0}});
    order(2024, 2, 10, todayDate.addDays(3), {{1001, 2, 0, 5.0}});
    openWindow(0);
    run(QString(), "1000");
    TF_Detalhe_Follow_up &d = openDetail(10);
    db::Query &q = *d.Q_Fornecedor;
    // Order 2 has only material 1001, so the restriction from the query window drops it from the
    // detail.
    ASSERT_EQ(q.recordCount(), 1) << "only the orders with that material";
    // Order 1's pending sum counts only item 1000 (10 units at 1.0). Item 1001's 4 units at 5.0
    // are left out.
    EXPECT_DOUBLE_EQ(q.fieldByName("QUANTIDADE_PENDENTE").asFloat(), 10.0)
        << "the material's items only";
    EXPECT_DOUBLE_EQ(q.fieldByName("VALOR_PENDENTE").asFloat(), 10.0);
    d.cxGrid3DBTableView1FocusedRecordChanged();
    // Moving focus fills Q_Materiais, which is also restricted to material 1000 and so has one
    // row.
    EXPECT_EQ(d.Q_Materiais->recordCount(), 1);
}

TEST_P(FollowUpTest, ForecastChangedInTheGridIsInTheDatabaseAtOnce)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, todayDate.addDays(3), {{1000, 10, 0, 1.0}});
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    QAbstractItemModel *model = d.cxGrid3->model();
    int forecast = -1, note = -1;
    // Columns are found by field name through queryModel(), so the test does not depend on the
    // grid's column order.
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString name = d.cxGrid3->queryModel()->columns()[c].fieldName;
        if (name == "PREVISAO_ENTREGA")
            forecast = c;
        if (name == "OBSERVACAO_FOLLOWUP")
            note = c;
    }
    ASSERT_TRUE(model->setData(model->index(0, forecast), todayDate.addDays(30), Qt::EditRole));
    ASSERT_TRUE(
        model->setData(model->index(0, note), QString("Cobrado por telefone"), Qt::EditRole));
    // The query is back in Browse right after setData, so the edit was posted at once rather than
    // held open.
    EXPECT_EQ(d.Q_Fornecedor->state(), db::DataSetState::Browse);
    EXPECT_EQ(fixture->scalar("SELECT observacao_followup FROM korva_mat.ordem_compra").toString(),
              "Cobrado por telefone");
    // Declaring the field as Date makes previsao_entrega read as a date, so it compares with a
    // QDate whatever type the engine returns.
    db::Query check;
    check.setSql("SELECT previsao_entrega FROM korva_mat.ordem_compra");
    check.declareField("previsao_entrega", db::FieldType::Date);
    check.open();
    EXPECT_EQ(check.field(0).asDate(), todayDate.addDays(30));
}

TEST_P(FollowUpTest, FutureDeliveriesNeverExceedTheItemQuantity)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, todayDate.addDays(3), {{1000, 10, 0, 1.0}});
    // Item 1 is the only item order() created, since itemId starts at 0. Two stored future
    // deliveries of 4 each leave room for 2.
    fixture->insert(
        "korva_mat.item_compra_entrega_futura",
        {{"id_item_compra_entrega_futura", 1}, {"id_item_compra", 1}, {"quantidade", 4}});
    fixture->insert(
        "korva_mat.item_compra_entrega_futura",
        {{"id_item_compra_entrega_futura", 2}, {"id_item_compra", 1}, {"quantidade", 4}});
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    ASSERT_TRUE(d.Q_Materiais->isActive());
    db::Query &future = *d.Q_ItemCompraEntregaFutura;
    // 4 + 4 + 10 > 10: refused, the row stays to be corrected
    d.cxGrid2->setCurrentIndex(d.cxGrid2->detailModel()->index(0, 0));
    d.SpeedButton3Click();
    ASSERT_EQ(future.state(), db::DataSetState::Insert);
    future.fieldByName("QUANTIDADE").setValue(10);
    // runGuarded catches the refusal so the test can go on, while the message box is still
    // recorded.
    ui::runGuarded([&] { future.post(); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text,
              "A soma das quantidades não pode ultrapassar a quantidade de itens de Compra!");
    // The refused row stays in Insert so the quantity can be corrected. It is cancelled here to
    // move on.
    EXPECT_EQ(future.state(), db::DataSetState::Insert);
    future.cancel();
    // changing a stored 4 into 6 next to another 4: 8 - 4 + 6 = 10 is accepted and written
    future.first();
    future.edit();
    future.fieldByName("QUANTIDADE").setValue(6);
    future.post();
    EXPECT_DOUBLE_EQ(
        fixture->scalar("SELECT sum(quantidade) FROM korva_mat.item_compra_entrega_futura")
            .toDouble(),
        10.0);
    // a new one within the limit takes the sequence and the item
    future.first();
    // Lowering the first row to 1 makes room: 1 + 4 = 5, so a new row of 5 reaches exactly 10.
    future.edit();
    future.fieldByName("QUANTIDADE").setValue(1);
    future.post();
    d.SpeedButton3Click();
    future.fieldByName("QUANTIDADE").setValue(5);
    future.post();
    EXPECT_EQ(fixture
                  ->scalar("SELECT count(*) FROM korva_mat.item_compra_entrega_futura WHERE "
                           "id_item_compra = 1")
                  .toInt(),
              3);
    // The new id is at least 1000000, so it is not the next number after the stored ids 1 and 2.
    EXPECT_GE(fixture
                  ->scalar("SELECT max(id_item_compra_entrega_futura) FROM "
                           "korva_mat.item_compra_entrega_futura")
                  .toInt(),
              1000000);
}

TEST_P(FollowUpTest, WriteOffClosesPurchaseOrderDivergencesAndCanBeUndone)
{
    fixture->supplier(10, "Fornecedor");
    // The order is a redelivery with situation "P", which the write-off is expected to turn into
    // "C".
    order(2024, 1, 10, todayDate.addDays(-3), {{1000, 10, 4, 1.0}},
          {{"redespacho", 1}, {"situacao_redespacho", "P"}});
    // Two entry notes, both with situation "D", are linked to order 2024/1.
    for (int note : {1, 2}) {
        fixture->insert("korva_mat.nota_entrada", {{"sequencial_nota_entrada", note},
                                                   {"numero_nota", QString::number(500 + note)},
                                                   {"codigo_empresa", 1},
                                                   {"codigo_fornecedor", 10},
                                                   {"data_entrada", todayDate.addDays(-10)},
                                                   {"situacao", "D"}});
        fixture->insert("korva_mat.ordem_compra_entregue", {{"ano_ordem_compra", 2024},
                                                            {"numero_ordem_compra", 1},
                                                            {"sequencial_nota_entrada", note}});
    }
    int id = 0;
    // Note 1 has only "OC" divergences. Note 2 also has one of origin "FI", which later keeps it
    // open.
    for (const auto &[note, origin] :
         QList<QPair<int, QString>>{{1, "OC"}, {1, "OC"}, {2, "OC"}, {2, "OC"}, {2, "FI"}})
        fixture->insert(
            "korva_mat.nota_entrada_divergencia",
            {{"id_divergencia", ++id}, {"sequencial_nota_entrada", note}, {"origem", origin}});
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    d.cxGrid3DBTableView1FocusedRecordChanged();
    // A pending order gets the write-off caption on SpeedButton1. After the write-off, the caption
    // becomes the undo.
    EXPECT_EQ(d.SpeedButton1->text(), "&Baixar Ordem de Compra");
    // The dialog takes its date from this hook, so the stored write-off dates can be compared with
    // a fixed value. It is restored right after the click.
    TF_Justificativa_Baixa_Ordem::today = [] { return QDate(2026, 12, 1); };
    TF_Justificativa_Baixa_Ordem dialog(&d);
    EXPECT_THROW(dialog.B_OKClick(), db::Abort) << "an empty reason is refused";
    EXPECT_EQ(boxes.last().text, "Digite uma Justificativa para a Baixa!");
    dialog.Edit1->setText("   ");
    QTest::keyClicks(dialog.Edit1, "saldo cancelado pelo fornecedor xyz");
    // Three blanks plus the first 27 typed characters fill Edit1's 30-character limit.
    EXPECT_EQ(dialog.Edit1->text().size(), 30);
    EXPECT_EQ(dialog.Edit1->text(), dialog.Edit1->text().toUpper());
    dialog.B_OKClick();
    TF_Justificativa_Baixa_Ordem::today = [] { return QDate::currentDate(); };
    db::Query o;
    o.setSql("SELECT data_baixa, justificativa_baixa, usuario_baixa, situacao_redespacho FROM "
             "korva_mat.ordem_compra");
    o.declareField("data_baixa", db::FieldType::Date);
    o.open();
    // the blanks typed first count, the letters went upper case, the 31st character never came
    const QString justification = "   SALDO CANCELADO PELO FORNEC";
    EXPECT_EQ(o.field(0).asDate(), QDate(2026, 12, 1)) << "the workstation's date";
    EXPECT_EQ(o.field(1).asString(), justification);
    EXPECT_EQ(o.field(2).asString(), user);
    // Writing off a redelivery order turns its situation from "P" into "C".
    EXPECT_EQ(o.field(3).asString(), "C");
    db::Query closed;
    closed.setSql("SELECT situacao, usuario_baixa_divergencia, data_baixa_divergencia, "
                  "justificativa_baixa_divergen FROM korva_mat.nota_entrada WHERE "
                  "sequencial_nota_entrada = 1");
    closed.declareField("data_baixa_divergencia", db::FieldType::Date);
    closed.open();
    // Note 1 has only "OC" divergences, so it is closed with "F". It takes the same user, date and
    // justification as the order.
    EXPECT_EQ(closed.field(0).asString(), "F");
    EXPECT_EQ(closed.field(1).asString(), user);
    EXPECT_EQ(closed.field(2).asDate(), QDate(2026, 12, 1));
    EXPECT_EQ(closed.field(3).asString(), justification);
    EXPECT_EQ(
        fixture
            ->scalar(
                "SELECT situacao FROM korva_mat.nota_entrada WHERE sequencial_nota_entrada = 2")
            .toString(),
        "D")
        << "a note with a divergence of another origin stays open";
    // the detail now lists it written off (Baixadas ticked shows it), and the undo restores
    d.ckBaixados->setChecked(true);
    d.Q_Fornecedor->first();
    d.cxGrid3DBTableView1FocusedRecordChanged();
    EXPECT_EQ(d.SpeedButton1->text(), "Cancelar &Baixa");
    fixture->scalar("SELECT 1 FROM dual"); // keep the connection busy-free
    // A refusal date is set directly in the database so the undo sees a redelivery that was
    // refused.
    database->exec("UPDATE korva_mat.ordem_compra SET data_recusa_redespacho = " +
                   QString(isPostgres() ? "localtimestamp(0)" : "'2026-12-02'"));
    // On a written-off order, SpeedButton1Click undoes the write-off: data_baixa is cleared and
    // the redelivery situation is worked out again.
    d.SpeedButton1Click();
    o.close();
    o.open();
    EXPECT_TRUE(o.field(0).isNull());
    EXPECT_EQ(o.field(3).asString(), "R") << "redelivery with a refusal date only";
}

TEST_P(FollowUpTest, FailingNoteValidationWritesNothingOff)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, todayDate.addDays(-3), {{1000, 10, 4, 1.0}});
    // Situation "C" marks the note as cancelled, which makes the validation during the write-off
    // fail.
    fixture->insert("korva_mat.nota_entrada", {{"sequencial_nota_entrada", 1},
                                               {"numero_nota", "777"},
                                               {"codigo_empresa", 1},
                                               {"codigo_fornecedor", 10},
                                               {"data_entrada", todayDate},
                                               {"situacao", "C"}});
    fixture->insert(
        "korva_mat.ordem_compra_entregue",
        {{"ano_ordem_compra", 2024}, {"numero_ordem_compra", 1}, {"sequencial_nota_entrada", 1}});
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    TF_Justificativa_Baixa_Ordem dialog(&d);
    dialog.Edit1->setText("MOTIVO");
    QString shown;
    // The error window opens modally. The hook copies Memo1's text from F_Erro and closes the
    // window so the test is not blocked.
    test::whenModal([&](QWidget *w) {
        shown = F_Erro->Memo1->toPlainText();
        w->close();
    });
    ui::runGuarded([&] { dialog.B_OKClick(); });
    EXPECT_EQ(shown, "A nota de entrada 777 está cancelada e não pode ser validada.");
    // The failed validation leaves the order without a write-off date, so nothing was written.
    EXPECT_TRUE(fixture->scalar("SELECT data_baixa FROM korva_mat.ordem_compra").isNull());
}

TEST_P(FollowUpTest, UndoWithoutRedeliveryLeavesNoSituation)
{
    fixture->supplier(10, "Fornecedor");
    // With no redelivery (redespacho 0), the undo must not derive "R" or keep "C".
    order(2024, 1, 10, todayDate.addDays(-3), {{1000, 10, 4, 1.0}},
          {{"data_baixa", todayDate}, {"situacao_redespacho", "C"}, {"redespacho", 0}});
    openWindow(0);
    run();
    TF_Detalhe_Follow_up &d = openDetail(10);
    d.ckBaixados->setChecked(true);
    d.Q_Fornecedor->first();
    d.cxGrid3DBTableView1FocusedRecordChanged();
    d.SpeedButton1Click();
    EXPECT_TRUE(fixture->scalar("SELECT situacao_redespacho FROM korva_mat.ordem_compra").isNull());
    EXPECT_TRUE(fixture->scalar("SELECT data_baixa FROM korva_mat.ordem_compra").isNull());
}

// Two follow-up windows open (without blocking the host, one after the other): a detail window
// keeps to the supplier of the window it was opened from, whatever the newer one shows, for its
// The company box keeps the company chosen while its list is read again (as the host's
// synchronising does), and a box left empty (a company not among the buyer's) is no "<Todos>":
// F9 asks for a company and lists nothing.
TEST_P(FollowUpTest, AnEmptyCompanyBoxIsNoCompanyAndAChosenOneIsKept)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, todayDate.addDays(3), {{1000, 10, 0, 1.0}});
    openWindow(0);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ui::DBLookupComboBox *box = window->DBLookupComboBox1;
    box->setFocus();
    // Key_Up walks the box until company 2 is current. The loop is bounded by count() so it cannot
    // spin if 2 is missing.
    for (int i = 0; i < box->count() && box->currentData().toInt() != 2; ++i)
        QTest::keyClick(box, Qt::Key_Up);
    ASSERT_EQ(box->keyValue().toInt(), 2);
    // Reading the company list again, as synchronising does, must not reset the chosen key.
    window->Q_Empresa->close();
    window->Q_Empresa->open();
    EXPECT_EQ(window->DBLookupComboBox1->keyValue().toInt(), 2);

    // The fixture user was given companies 1 and 2 only, so key 7 matches no entry and the text is
    // empty.
    window->DBLookupComboBox1->setKeyValue(7); // not one of the buyer's
    EXPECT_EQ(window->DBLookupComboBox1->currentText(), "");
    boxes.clear();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // F9 runs the query. With no company it shows one message and leaves Q_Principal closed.
    QTest::keyClick(window.get(), Qt::Key_F9);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Informe a empresa (ou <Todos>).");
    EXPECT_FALSE(window->Q_Principal->isActive());
}

// ticks and for its write-off.
TEST_P(FollowUpTest, TheDetailWindowWorksOnTheSupplierOfItsOwnFollowUpWindow)
{
    fixture->supplier(10, "Fornecedor A");
    fixture->supplier(20, "Fornecedor B");
    order(2024, 1, 10, todayDate.addDays(-3), {{1000, 10, 0, 1.0}});
    order(2024, 2, 20, todayDate.addDays(-3), {{1000, 10, 0, 1.0}});
    TF_Detalhe_Follow_up &d = shownDetailOf(10);
    // A second follow-up window takes over F_Follow_Up, and its Q_Principal is moved to supplier
    // 20.
    TF_Follow_Up newer;
    F_Follow_Up = &newer;
    newer.Q_Empresa->open();
    newer.DBLookupComboBox1->setKeyValue(0);
    newer.b_executaClick();
    db::Query &suppliers = *newer.Q_Principal;
    for (suppliers.first(); !suppliers.eof(); suppliers.next())
        if (suppliers.fieldByName("CODIGO_FORNECEDOR").asInteger() == 20)
            break;
    ASSERT_EQ(suppliers.fieldByName("CODIGO_FORNECEDOR").asInteger(), 20);
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Unticking and reticking ckVencidos reads the list again. It must still show supplier 10's
    // order 1, not the newer window's supplier.
    QTest::mouseClick(d.ckVencidos, Qt::LeftButton);
    QTest::mouseClick(d.ckVencidos, Qt::LeftButton);
    ASSERT_EQ(d.Q_Fornecedor->recordCount(), 1);
    EXPECT_EQ(d.Q_Fornecedor->fieldByName("NUMERO_ORDEM_COMPRA").asInteger(), 1);
    // The hook types the reason into the justification dialog that SpeedButton1 opens, then
    // confirms it with B_OK.
    test::whenModal([](QWidget *w) {
        auto *dialog = qobject_cast<TF_Justificativa_Baixa_Ordem *>(w);
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->Edit1, "ATRASO");
        QTest::mouseClick(dialog->B_OK, Qt::LeftButton);
    });
    QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(fixture
                  ->scalar("SELECT justificativa_baixa FROM korva_mat.ordem_compra WHERE "
                           "numero_ordem_compra = 1")
                  .toString(),
              "ATRASO");
    // Supplier 20's order 2 must be left untouched.
    EXPECT_TRUE(fixture
                    ->scalar("SELECT data_baixa FROM korva_mat.ordem_compra WHERE "
                             "numero_ordem_compra = 2")
                    .isNull());
    // F_Follow_Up points at the local newer window, so it and the detail are cleared before newer
    // is destroyed at the end of the test.
    detail.reset();
    F_Follow_Up = nullptr;
}

// Nothing listed: the write-off (and its undo) has no order to act on, and says so.
TEST_P(FollowUpTest, WriteOffOnAnEmptyListDoesNothingAndSaysSo)
{
    fixture->supplier(10, "Fornecedor");
    order(2024, 1, 10, todayDate.addDays(-3), {{1000, 10, 0, 1.0}});
    TF_Detalhe_Follow_up &d = shownDetailOf(10);
    // One click unticks ckVencidos. Order 1 is overdue, so nothing is listed.
    QTest::mouseClick(d.ckVencidos, Qt::LeftButton);
    ASSERT_TRUE(d.Q_Fornecedor->isEmpty());
    QString opened;
    // Any dialog that opens is rejected and its name recorded. The 1000 passed with the hook keeps
    // a wrongly opened dialog from hanging the test.
    QPointer<QTimer> watch = test::whenModal(
        [&](QWidget *w) {
            opened = w->objectName();
            static_cast<QDialog *>(w)->done(QDialog::Rejected);
        },
        1000);
    boxes.clear();
    QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty()) << opened.toStdString();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Não há ordem de compra na lista.");
    EXPECT_TRUE(fixture->scalar("SELECT data_baixa FROM korva_mat.ordem_compra").isNull());
    // The QPointer is null if the watch timer is already gone, so it is deleted only while it
    // still exists.
    if (watch)
        watch->deleteLater();
}

// Every TEST_P case above runs for the parameters this suite macro supplies.
KORVA_DB_TEST_SUITE(FollowUpTest);

} // namespace
