// What the follow-up's statements answer, pinned on a small fixture that holds what their
// formulas tell apart: an index factor from a payment line's own date, from a form's days and
// from the issue date; over-receipt; unapproved items; items whose material has no group; a
// written-off order; redelivery situations; a company the user may not see; a head-office group
// and a supplier without registration numbers. However the statements are written, these
// answers stay.
#include "FollowUpFixture.h"

#include "ErpDatabase.h"
#include "followup/FollowUpSql.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace korva;

namespace {

class StatementResultsTest : public korva::test::FollowUpTest
{
protected:
    void SetUp() override
    {
        FollowUpTest::SetUp();
        fixture->company(3, "Empresa Alheia"); // the user may not see it
        fixture->index(2, "DOLAR", false);
        fixture->indexValue(2, QDate(2024, 1, 1), 5.0);
        fixture->indexValue(2, QDate(2024, 3, 1), 6.0);
        fixture->indexValue(2, QDate(2024, 5, 1), 7.0);
        fixture->insert("korva_mat.forma_pagamento",
                        {{"codigo_forma_pagamento", 1}, {"descricao", "30 dias"}, {"dias", 30}});
        fixture->insert("korva_mat.forma_pagamento",
                        {{"codigo_forma_pagamento", 2}, {"descricao", "Data"}, {"data", 1}});
        fixture->insert("korva_mat.material", {{"codigo_material", 2000},
                                               {"nome", "Sem grupo"},
                                               {"codigo_familia", 1},
                                               {"codigo_unidade_medida", "UN"}});
        fixture->supplier(10, "Matriz", "A", "M");
        fixture->supplier(11, "Filial", "B", "M");
        fixture->supplier(12, "Sem CNPJ");
        fixture->supplier(13, "Mesmo CNPJ", "A");
        fixture->supplier(20, "Outro", "Z", "Z");
        const QDate t = todayDate;
        // 2024/1: dollar, latest payment from a line's own date (2024-03-15): factor 6;
        // one short item, one over-received, one without group, one unapproved; overdue
        orderRow(2024, 1, 10, 1, 2, QDate(2024, 1, 10), t.addDays(-10), 100,
                 {{"situacao_redespacho", "P"}, {"redespacho", 1}});
        item(2024, 1, 1000, 10, 4, 2, {{"percentual_ipi", 10}});
        item(2024, 1, 1001, 5, 7, 3);
        item(2024, 1, 2000, 100, 0, 1);
        item(2024, 1, 1000, 3, 0, 5, {{"aprovado", 0}});
        payment(2024, 1, 2, QDate(2024, 3, 15), 50);
        payment(2024, 1, 1, QDate(), 50);
        // 2024/2: another company, no payment lines (factor by the issue date: 6), fully received
        orderRow(2024, 2, 10, 2, 2, QDate(2024, 4, 10), t.addDays(5), 50,
                 {{"situacao_redespacho", "F"}, {"redespacho", 1}});
        item(2024, 2, 1000, 10, 10, 1);
        // 2024/3: written off, still short
        orderRow(
            2024, 3, 10, 1, 1, QDate(2024, 2, 1), t.addDays(-5), 20,
            {{"data_baixa", QDate(2024, 6, 1)}, {"situacao_redespacho", "C"}, {"redespacho", 1}});
        item(2024, 3, 1000, 10, 0, 2);
        // 2025/1: the same number as 2024/1, factor from a form's days (2025-02-04: 7), open,
        // with discounts
        orderRow(2025, 1, 10, 1, 2, QDate(2025, 1, 5), t.addDays(20), 10,
                 {{"situacao_redespacho", "A"}, {"redespacho", 1}});
        item(2025, 1, 1001, 4, 1, 2.5, {{"desconto_percentual", 10}, {"desconto_valor", 0.5}});
        payment(2025, 1, 1, QDate(), 100);
        // the head office's branch, a supplier without registration numbers, one with the
        // head office's number
        orderRow(2024, 4, 11, 1, 1, QDate(2024, 2, 1), t.addDays(3), 30);
        item(2024, 4, 1000, 2, 0, 5);
        orderRow(2024, 5, 12, 1, 1, QDate(2024, 2, 1), t.addDays(7), 40);
        item(2024, 5, 1001, 1, 0, 40);
        orderRow(2024, 8, 13, 1, 1, QDate(2024, 2, 1), t.addDays(1), 5,
                 {{"situacao_redespacho", "R"}, {"redespacho", 1}});
        item(2024, 8, 1000, 1, 1, 5);
        // never listed: a company the user may not see, an order not sent
        orderRow(2024, 6, 20, 3, 1, QDate(2024, 2, 1), t, 1);
        item(2024, 6, 1000, 1, 0, 1);
        orderRow(2024, 7, 20, 1, 1, QDate(2024, 2, 1), t, 1, {{"enviada", 0}});
        item(2024, 7, 1000, 1, 0, 1);
    }

    void orderRow(int year, int number, int supplier, int company, int index, QDate issued,
                  QDate forecast, double total, QVariantMap extra = {})
    {
        extra.insert("codigo_indice", index);
        extra.insert("data_emissao", issued);
        extra.insert("previsao_entrega", forecast);
        extra.insert("valor_total", total);
        fixture->order(year, number, company, supplier, extra);
        stated.insert({year, number}, total);
    }
    void item(int year, int number, int material, double quantity, double received, double price,
              const QVariantMap &extra = {})
    {
        fixture->item(++itemId, year, number, material, quantity, received, price, extra);
        // the database works the order's value out from its lines; the statements read the
        // stored value whatever it is, so it is set back to the one each case states
        database->exec(QStringLiteral("UPDATE korva_mat.ordem_compra SET valor_total = %1 WHERE "
                                      "ano_ordem_compra = %2 AND numero_ordem_compra = %3")
                           .arg(stated.value({year, number}))
                           .arg(year)
                           .arg(number));
    }
    QMap<std::pair<int, int>, double> stated;
    void payment(int year, int number, int form, QDate date, double share)
    {
        QVariantMap row{{"ano_ordem_compra", year},
                        {"numero_ordem_compra", number},
                        {"codigo_forma_pagamento", form},
                        {"percentual_pagamento", share}};
        if (date.isValid())
            row.insert("data", date);
        fixture->insert("korva_mat.pagamento_ordem", row);
    }

    // the rows of a statement, one text per row of the chosen fields; numbers to 6 places
    QStringList rows(const QStringList &sql, const QVariantMap &params, const QStringList &fields,
                     const QString &orderBy)
    {
        db::Query q;
        q.setSql(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.paramByName(it.key()).setAsFloat(it.value().toDouble());
        for (const QString &date : {QString("DATA_ENTREGA"), QString("PREVISAO_ENTREGA")})
            q.declareField(date, db::FieldType::Date);
        q.open();
        QMap<QString, QString> sorted;
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (const QString &f : fields) {
                const db::Field &field = q.fieldByName(f);
                if (field.isNull())
                    cells << "-";
                else if (db::isNumeric(field.dataType()))
                    cells << QString::number(field.asFloat(), 'f', 6)
                                 .remove(QRegularExpression("\\.?0+$"));
                else if (field.dataType() == db::FieldType::Date)
                    cells << QString::number(todayDate.daysTo(field.asDate()));
                else
                    cells << field.asString();
            }
            QString key; // one field, or several joined by "+"
            for (const QString &f : orderBy.split(u'+'))
                key += q.fieldByName(f).asString().rightJustified(12, '0');
            sorted.insert(key, cells.join(' '));
        }
        return sorted.values();
    }
};

TEST_P(StatementResultsTest, SuppliersOwingDeliveries)
{
    // supplier, orders, pending orders, total, pending value, earliest forecast (days from today)
    const QStringList fields{"CODIGO_FORNECEDOR", "QUANTIDADE",     "QUANTIDADE_PENDENTE",
                             "VALOR_TOTAL",       "VALOR_PENDENTE", "DATA_ENTREGA"};
    struct Case
    {
        const char *why;
        double company, supplier, matriz, material;
        QStringList expected;
    };
    const Case cases[] = {
        {"every company and supplier",
         0,
         0,
         0,
         0,
         {"10 4 1 990 131.7 -10", "11 1 1 30 10 3", "12 1 1 40 40 7", "13 1 0 5 - -"}},
        {"one company",
         1,
         0,
         0,
         0,
         {"10 3 1 690 131.7 -10", "11 1 1 30 10 3", "12 1 1 40 40 7", "13 1 0 5 - -"}},
        {"the other company: one fully received order", 2, 0, 0, 0, {"10 1 0 300 - -"}},
        {"a company the user may not see", 3, 0, 0, 0, {}},
        {"one supplier", 0, 10, 0, 0, {"10 4 1 990 131.7 -10"}},
        {"the head-office group: same number or same head office",
         0,
         10,
         1,
         0,
         {"10 4 1 990 131.7 -10", "11 1 1 30 10 3", "13 1 0 5 - -"}},
        {"a supplier without numbers has no group", 0, 12, 1, 0, {}},
        {"a material qualifies whole orders",
         0,
         0,
         0,
         1001,
         {"10 2 1 670 131.7 -10", "12 1 1 40 40 7"}},
        {"a material without group qualifies nothing", 0, 0, 0, 2000, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows(followup::principalSql(),
                       {{"CODIGO_EMPRESA", c.company},
                        {"FORNECEDOR", c.supplier},
                        {"MATRIZ", c.matriz},
                        {"MATERIAL", c.material}},
                       fields, "CODIGO_FORNECEDOR"),
                  c.expected)
            << c.why;
}

TEST_P(StatementResultsTest, ASuppliersOrdersInTheirCategories)
{
    // order, days late, total, pending, received, received counting no excess, ordered,
    // factor, redelivery, and the four totals over the list
    const QStringList fields{"ORDEM_COMPRA",        "ATRASO",
                             "VALOR_TOTAL",         "VALOR_PENDENTE",
                             "QUANTIDADE_RECEBIDA", "QUANTIDADE_RECEBIDA_SOLICITADA",
                             "QUANTIDADE_PENDENTE", "VALOR_CONVERSAO",
                             "SITUACAO_REDESPACHO", "QUANTIDADE_ORDENS",
                             "ATRASO_MEDIO",        "VALOR_TOTAL_GERAL",
                             "VALOR_PENDENTE_GERAL"};
    struct Case
    {
        const char *why;
        double company, material, open, overdue, closed;
        QStringList expected;
    };
    const QString o1 = "2024/1 10 600 79.2 11 9 15 6 Aguardando";
    const QString o2 = "2024/2 0 300 - 10 10 10 6 Conferência Física";
    const QString o3 = "2024/3 0 20 - 0 0 10 1 Concluído";
    const QString o4 = "2025/1 0 70 43.75 1 1 4 7 Aceito";
    const Case cases[] = {
        {"every category",
         0,
         0,
         1,
         1,
         1,
         {o1 + " 4 2 990 122.95", o2 + " 4 2 990 122.95", o3 + " 4 2 990 122.95",
          o4 + " 4 2 990 122.95"}},
        {"open only: discounts subtracted and rounded", 0, 0, 1, 0, 0, {o4 + " 1 0 70 43.75"}},
        {"overdue only: neither", 0, 0, 0, 1, 0, {o1 + " 1 10 600 79.2"}},
        {"written off or fully received", 0, 0, 0, 0, 1, {o2 + " 2 0 320 -", o3 + " 2 0 320 -"}},
        {"one company",
         1,
         0,
         1,
         1,
         1,
         {o1 + " 3 3 690 122.95", o3 + " 3 3 690 122.95", o4 + " 3 3 690 122.95"}},
        {"a material: its items only, so 2024/1 is fully received",
         0,
         1001,
         1,
         1,
         1,
         {"2024/1 0 600 - 7 5 5 6 Aguardando 2 0 670 43.75", o4 + " 2 0 670 43.75"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rows(followup::fornecedorSql(),
                       {{"FORNECEDOR", 10},
                        {"CODIGO_EMPRESA", c.company},
                        {"CODIGO_MATERIAL", c.material},
                        {"ABERTO", c.open},
                        {"VENCIDO", c.overdue},
                        {"BAIXADOS", c.closed}},
                       fields, "ORDEM_COMPRA"),
                  c.expected)
            << c.why;
}

TEST_P(StatementResultsTest, ThePendingOrdersReportsConvertByTheIndexAndAddTheIpi)
{
    // 2024/1 (overdue, factor 6): the 10 % IPI line 10 x 2 with 4 received is pending 6 x 2 x
    // 1.1 = 13.2, x 6 = 79.2; the over-received line is pending nothing; the line without group
    // and the unapproved one are not in the report. 2025/1 (open, factor 7): 3 x 2.5 = 7.5, x 7
    // = 52.5 (the report takes no discounts).
    const QString overdue = "2024/1 Vencidas 10 600 79.2 11 15";
    const QString open = "2025/1 Abertas 0 70 52.5 1 4";
    struct Case
    {
        const char *why;
        double company, situation;
        QStringList synthetic, analytic;
    };
    // the analytic report lists the lines still pending: 2024/1's over-received one is not
    const QString a1 = "2024/1 Botão 10 4 2 2 79.2 22 600";
    const QString a3 = "2025/1 Zíper 4 1 2.5 0 52.5 10 70";
    const Case cases[] = {
        {"both situations", 0, 2, {overdue, open}, {a1, a3}},
        {"overdue only", 0, 0, {overdue}, {a1}},
        {"open only", 0, 1, {open}, {a3}},
        {"the other company: nothing pending", 2, 2, {}, {}},
    };
    for (const Case &c : cases) {
        const QVariantMap params{
            {"CODIGO_EMPRESA", c.company}, {"FORNECEDOR", 10}, {"SITUACAO", c.situation}};
        EXPECT_EQ(rows(followup::sinteticoSql(), params,
                       {"ORDEM_COMPRA", "SITUACAO", "ATRASO", "VALOR_TOTAL", "VALOR_PENDENTE",
                        "QUANTIDADE_RECEBIDA", "QUANTIDADE_PENDENTE"},
                       "ORDEM_COMPRA"),
                  c.synthetic)
            << c.why;
        EXPECT_EQ(rows(followup::analiticoSql(), params,
                       {"ORDEM_COMPRA", "MATERIAL", "QUANTIDADE", "QUANTIDADE_RECEBIDA",
                        "VALOR_UNITARIO", "VALOR_IPI", "TOTAL", "TOTAL_INDICE", "VALOR_TOTAL"},
                       "ORDEM_COMPRA+MATERIAL"),
                  c.analytic)
            << c.why;
    }
}

// The pending orders and the suppliers' totals the follow-up reads are kept by the database in
// the transaction of each write: after every kind of write they hold what working them out again
// from the orders gives.
TEST_P(StatementResultsTest, KeptPendingOrdersAndTotalsFollowEveryWriteAsAWorkingOutWould)
{
    QSqlDatabase &db = database->db();
    // an order whose only line has a material without group: counted once the material has one
    orderRow(2024, 9, 12, 1, 1, QDate(2024, 2, 1), todayDate.addDays(2), 7);
    item(2024, 9, 2000, 3, 0, 2); // line 13
    // dollar orders alone in their supplier's row, which a new dollar value on 2024-03-10
    // reprices: one issued long before, paid by a line dated after the day; one issued before
    // the day and paid within the form's 30 days after it
    orderRow(2023, 5, 13, 1, 2, QDate(2023, 6, 1), todayDate.addDays(4), 80);
    item(2023, 5, 1000, 2, 0, 40);
    payment(2023, 5, 2, QDate(2024, 4, 1), 100);
    orderRow(2024, 10, 20, 2, 2, QDate(2024, 2, 20), todayDate.addDays(6), 30);
    item(2024, 10, 1001, 3, 0, 10);
    payment(2024, 10, 1, QDate(), 100);
    // an order of supplier 10 that never counts: its only line's material has no group
    orderRow(2024, 11, 10, 1, 1, QDate(2024, 2, 1), todayDate.addDays(400), 6);
    item(2024, 11, 2000, 3, 0, 2);
    auto table = [&](const QString &sql) {
        QStringList rows;
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c) {
                const QVariant v = q.value(c);
                bool number = false;
                const double d = v.toDouble(&number);
                cells << (v.isNull() ? QString("-")
                          : number && v.metaType().id() != QMetaType::QDate
                              ? QString::number(d, 'f', 6)
                              : v.toString().left(10));
            }
            rows << cells.join(' ');
        }
        rows.sort();
        return rows;
    };
    const QStringList recomputed = erpdb::pendingTotalsRecomputed(engines::kindOf(db));
    const QStringList kept{
        "SELECT ano_ordem_compra, numero_ordem_compra, codigo_fornecedor, codigo_empresa FROM "
        "korva_mat.ordem_compra_pendente",
        "SELECT codigo_fornecedor, codigo_empresa, quantidade, valor_total, data_entrega FROM "
        "korva_mat.fornecedor_ordem_total"};
    auto check = [&](const QString &after) {
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(table(kept[k]), table(recomputed[k])) << "after " << after.toStdString();
    };
    check("the rows were written");
    ASSERT_EQ(table(kept[0]).size(), 9)
        << "2024/1, 2024/4, 2024/5, 2025/1, 2024/6, 2024/9, 2023/5, 2024/10, 2024/11";

    const QString order = "ano_ordem_compra = %1 AND numero_ordem_compra = %2";
    auto day = [&](int fromToday) { return todayDate.addDays(fromToday).toString(Qt::ISODate); };
    const QStringList writes = {
        // receipts: one that leaves the order owed, then its last owed line
        "UPDATE korva_mat.item_compra SET quantidade_recebida = 10 WHERE id_item_compra = 1",
        "UPDATE korva_mat.item_compra SET quantidade_recebida = 100 WHERE id_item_compra = 3",
        // write-off and its undo
        "UPDATE korva_mat.ordem_compra SET data_baixa = '2026-01-05' WHERE " +
            order.arg(2025).arg(1),
        "UPDATE korva_mat.ordem_compra SET data_baixa = NULL WHERE " + order.arg(2025).arg(1),
        // an amended line: quantity and price, and the order's value with it
        "UPDATE korva_mat.item_compra SET quantidade = 20, valor_unitario = 3 WHERE "
        "id_item_compra = 8",
        "UPDATE korva_mat.ordem_compra SET valor_total = 60 WHERE " + order.arg(2024).arg(4),
        // the dollar's values: added, changed, removed; the index made a currency and back
        "INSERT INTO korva_fin.indice_valor (codigo_indice, data, valor) VALUES (2, '2024-03-10', "
        "6.5)",
        "UPDATE korva_fin.indice_valor SET valor = 6.1 WHERE codigo_indice = 2 AND data = "
        "'2024-03-10'",
        "DELETE FROM korva_fin.indice_valor WHERE codigo_indice = 2 AND data = '2024-03-10'",
        // a value after every other, and one moved to another day
        "INSERT INTO korva_fin.indice_valor (codigo_indice, data, valor) VALUES (2, '2025-01-20', "
        "8)",
        "UPDATE korva_fin.indice_valor SET data = '2024-04-20' WHERE codigo_indice = 2 AND data = "
        "'2024-03-01'",
        // several values in one statement: added, changed, removed
        "INSERT INTO korva_fin.indice_valor (codigo_indice, data, valor) VALUES (2, '2024-03-05', "
        "6.2), (2, '2024-03-12', 6.4)",
        "UPDATE korva_fin.indice_valor SET valor = valor + 0.1 WHERE codigo_indice = 2 AND data >= "
        "'2024-03-05'",
        "DELETE FROM korva_fin.indice_valor WHERE codigo_indice = 2 AND data IN ('2024-03-05', "
        "'2024-03-12')",
        // the index's first value removed: the orders it priced have none before it (factor 1);
        // a value of a currency changes no factor
        "DELETE FROM korva_fin.indice_valor WHERE codigo_indice = 2 AND data = '2024-01-01'",
        "INSERT INTO korva_fin.indice_valor (codigo_indice, data, valor) VALUES (1, '2024-03-10', "
        "2)",
        "UPDATE korva_fin.indice SET moeda = 1 WHERE codigo_indice = 2",
        "UPDATE korva_fin.indice SET moeda = 0 WHERE codigo_indice = 2",
        // payments: a later date moves the factor; a form's days likewise
        "INSERT INTO korva_mat.pagamento_ordem (ano_ordem_compra, numero_ordem_compra, "
        "codigo_forma_pagamento, data, percentual_pagamento) VALUES (2024, 2, 2, '2024-05-02', "
        "100)",
        "UPDATE korva_mat.pagamento_ordem SET data = '2024-02-02' WHERE " + order.arg(2024).arg(2),
        "DELETE FROM korva_mat.pagamento_ordem WHERE " + order.arg(2024).arg(2),
        "UPDATE korva_mat.forma_pagamento SET dias = 120 WHERE codigo_forma_pagamento = 1",
        // a material given a group, and the group taken away
        "INSERT INTO korva_mat.grupo (codigo_familia, codigo_grupo, nome) VALUES (1, 2, "
        "'Novo')",
        "UPDATE korva_mat.material SET codigo_grupo = 2 WHERE codigo_material = 2000",
        "UPDATE korva_mat.material SET codigo_grupo = NULL WHERE codigo_material = 2000",
        // a line moved to another order; an order sent; a promise moved
        "UPDATE korva_mat.item_compra SET numero_ordem_compra = 9 WHERE id_item_compra = 9",
        "UPDATE korva_mat.ordem_compra SET enviada = 1 WHERE " + order.arg(2024).arg(7),
        "UPDATE korva_mat.ordem_compra SET previsao_entrega = '2023-12-01' WHERE " +
            order.arg(2024).arg(3),
        // supplier 10's earliest promise (2024/3's, just moved) moved later; one that is not
        // the earliest (2025/1's) moved later; one of an order that does not count (no grouped
        // line) moved before every other
        "UPDATE korva_mat.ordem_compra SET previsao_entrega = '" + day(400) + "' WHERE " +
            order.arg(2024).arg(3),
        "UPDATE korva_mat.ordem_compra SET previsao_entrega = '" + day(500) + "' WHERE " +
            order.arg(2025).arg(1),
        "UPDATE korva_mat.ordem_compra SET previsao_entrega = '2020-01-01' WHERE " +
            order.arg(2024).arg(11),
        // an order moved to another supplier, another to another company
        "UPDATE korva_mat.ordem_compra SET codigo_fornecedor = 11 WHERE " + order.arg(2024).arg(8),
        "UPDATE korva_mat.ordem_compra SET codigo_empresa = 2 WHERE " + order.arg(2024).arg(4),
        // a new line of a grouped material where there was none, then lines and an order deleted
        "INSERT INTO korva_mat.item_compra (id_item_compra, ano_ordem_compra, numero_ordem_compra, "
        "codigo_material, quantidade, quantidade_recebida, valor_unitario, valor_total, aprovado, "
        "percentual_ipi) VALUES (50, 2024, 9, 1000, 4, 0, 1, 4, 1, 0)",
        "DELETE FROM korva_mat.item_compra WHERE id_item_compra = 50",
        "DELETE FROM korva_mat.item_compra WHERE " + order.arg(2024).arg(8),
        "DELETE FROM korva_mat.ordem_compra WHERE " + order.arg(2024).arg(8),
        "UPDATE korva_mat.item_compra SET aprovado = 0 WHERE id_item_compra = 13",
    };
    for (const QString &write : writes) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(write)) << q.lastError().text().toStdString() << write.toStdString();
        check(write);
    }
    erpdb::rebuildPendingTotals(db);
    check("a rebuild");
}

KORVA_DB_TEST_SUITE(StatementResultsTest);

} // namespace
