/*
 * Checks that the demo generator fills a fresh ERP database with a fixed-size, date-stable set of
 * purchase orders that covers every follow-up situation. It also checks that a longer history
 * leaves the same orders still owed. Each test fills its own database through erpdb::fillDemoData
 * with a fixed "today", then reads the result back with plain SQL through ErpTest::value or a
 * QSqlQuery. The second test fills a second TestDatabase of the same engine so that the one-year
 * and three-year runs can be compared.
 */
#include "ErpTest.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace korva;
using korva::test::ErpTest;

namespace {

class DemoDataTest : public ErpTest
{
};

// The demo must let a buyer see every situation the follow-up tells apart.
TEST_P(DemoDataTest, HoldsEveryOrderCategoryForOneSupplierAndTheSituationsAround)
{
    // A fixed today keeps the open/overdue split stable; the categories query below compares with
    // the same date, 15/06/2026.
    erpdb::DemoOptions options;
    options.today = QDate(2026, 6, 15);
    const erpdb::DemoSummary summary = erpdb::fillDemoData(database().db(), options);
    // Exactly 1000 orders for a single year of history, and more than five items per order on
    // average.
    EXPECT_EQ(summary.orders, 1000);
    EXPECT_GT(summary.items, 5000);
    // per order: open (due today or later, or no forecast), overdue, written off or fully received
    const QString categories = R"(
        SELECT codigo_fornecedor,
               sum(CASE WHEN data_baixa IS NULL AND recebido < pedido AND
                             (previsao_entrega IS NULL OR previsao_entrega >= to_date('15/06/2026', 'DD/MM/YYYY'))
                        THEN 1 ELSE 0 END) abertas,
               sum(CASE WHEN data_baixa IS NULL AND recebido < pedido AND
                             previsao_entrega < to_date('15/06/2026', 'DD/MM/YYYY') THEN 1 ELSE 0 END) vencidas,
               sum(CASE WHEN data_baixa IS NOT NULL OR recebido >= pedido THEN 1 ELSE 0 END) baixadas
          FROM (SELECT o.codigo_fornecedor, o.data_baixa, o.previsao_entrega,
                       sum(CASE WHEN i.quantidade_recebida > i.quantidade THEN i.quantidade
                                ELSE i.quantidade_recebida END) recebido,
                       sum(i.quantidade) pedido
                  FROM korva_mat.ordem_compra o
                  JOIN korva_mat.item_compra i ON i.ano_ordem_compra = o.ano_ordem_compra
                                              AND i.numero_ordem_compra = o.numero_ordem_compra
                 WHERE o.enviada = 1 AND i.aprovado = 1
                 GROUP BY o.ano_ordem_compra, o.numero_ordem_compra, o.codigo_fornecedor,
                          o.data_baixa, o.previsao_entrega) x
         GROUP BY codigo_fornecedor)";
    // Received quantity is capped per item at the ordered quantity, so an over-received line
    // cannot hide a short one. For example, lines of 10/12 and 10/5 give received 15 of 20, and
    // the order counts as still open. A NULL forecast never matches `<`, so such orders are only
    // ever open. Only sent orders and approved items take part.
    EXPECT_GE(value("SELECT count(*) FROM (" + categories +
                    ") c WHERE abertas > 0 AND vencidas > 0 "
                    "AND baixadas > 0")
                  .toInt(),
              1);
    // The same three-way condition, pinned to supplier 100, so the demo has one known supplier to
    // open.
    EXPECT_EQ(value("SELECT count(*) FROM (" + categories +
                    ") c WHERE codigo_fornecedor = 100 AND "
                    "abertas > 0 AND vencidas > 0 AND baixadas > 0")
                  .toInt(),
              1)
        << "supplier 100 shows all three";
    // Each pair is a label for the failure message and a count that must be above zero. Every
    // listed situation must occur at least once.
    const QList<QPair<const char *, QString>> situations{
        {"orders not sent", "SELECT count(*) FROM korva_mat.ordem_compra WHERE enviada = 0"},
        {"orders without forecast",
         "SELECT count(*) FROM korva_mat.ordem_compra WHERE previsao_entrega IS NULL"},
        {"over-received items",
         "SELECT count(*) FROM korva_mat.item_compra WHERE quantidade_recebida > quantidade"},
        {"redelivery refused", "SELECT count(*) FROM korva_mat.ordem_compra WHERE redespacho = 1 "
                               "AND situacao_redespacho = 'R'"},
        {"redelivery accepted", "SELECT count(*) FROM korva_mat.ordem_compra WHERE redespacho = 1 "
                                "AND situacao_redespacho = 'A'"},
        {"future deliveries", "SELECT count(*) FROM korva_mat.item_compra_entrega_futura"},
        {"notes with only OC divergences",
         "SELECT count(*) FROM (SELECT sequencial_nota_entrada FROM "
         "korva_mat.nota_entrada_divergencia GROUP BY sequencial_nota_entrada HAVING min(origem) = "
         "'OC' AND max(origem) = 'OC') x"},
        {"notes with mixed divergences",
         "SELECT count(*) FROM (SELECT sequencial_nota_entrada FROM "
         "korva_mat.nota_entrada_divergencia GROUP BY sequencial_nota_entrada HAVING min(origem) "
         "<> max(origem)) x"},
        {"foreign-currency orders",
         "SELECT count(*) FROM korva_mat.ordem_compra WHERE codigo_indice <> 1"},
        {"suppliers sharing a head office",
         "SELECT count(*) FROM (SELECT cgc_matriz FROM korva_mat.fornecedor WHERE cgc_matriz IS "
         "NOT NULL GROUP BY cgc_matriz HAVING count(*) >= 3) x"},
        {"suppliers sharing one CNPJ", "SELECT count(*) FROM (SELECT cgc FROM korva_mat.fornecedor "
                                       "GROUP BY cgc HAVING count(*) >= 3) x"},
        {"suppliers without e-mail",
         "SELECT count(*) FROM korva_mat.fornecedor WHERE e_mail IS NULL"},
        {"purchasing e-mails",
         "SELECT count(*) FROM korva_ven.entidade_email WHERE tipo_mail = 'CP'"},
        {"company logos", "SELECT count(*) FROM korva_fis.empresa WHERE logotipo IS NOT NULL"},
        {"graded products", "SELECT count(*) FROM korva_ven.produto WHERE id_tamanho IS NOT NULL"},
        {"sales movements",
         "SELECT count(*) FROM korva_ven.conta_corrente_produto WHERE operacao = 'S'"},
        {"cost distributions", "SELECT count(*) FROM korva_mat.item_compra_custo"},
    };
    for (const auto &[what, sql] : situations)
        EXPECT_GT(value(sql).toInt(), 0) << what;
    // empresas_permitidas is read as the test's own user, who generated the data.
    EXPECT_EQ(value("SELECT count(*) FROM korva.empresas_permitidas").toInt(), 4)
        << "the generating user sees every company";
}

// Years of history put received and written-off orders behind the same orders still owed: the
// follow-up's cost at one year and at several compares like with like.
TEST_P(DemoDataTest, YearsOfHistorySettleTheOlderOrdersAndKeepTheOnesStillOwed)
{
    // Fills the given database with `years` of history up to the same today. It returns the orders
    // still owed as sorted text rows, one per order, so that two fills can be compared directly.
    auto owed = [](QSqlDatabase &db, int years) {
        erpdb::DemoOptions options;
        options.today = QDate(2026, 6, 15);
        options.historyYears = years;
        erpdb::fillDemoData(db, options);
        QSqlQuery q(db);
        // each order still owed by what tells it apart, not by its number (the numbers of a
        // year follow the orders before it)
        EXPECT_TRUE(q.exec("SELECT o.codigo_fornecedor, o.codigo_empresa, o.data_emissao, "
                           "o.previsao_entrega, count(*), sum(i.quantidade), "
                           "sum(i.quantidade_recebida) FROM korva_mat.ordem_compra_pendente p "
                           "JOIN korva_mat.ordem_compra o ON o.ano_ordem_compra = "
                           "p.ano_ordem_compra AND o.numero_ordem_compra = p.numero_ordem_compra "
                           "JOIN korva_mat.item_compra i ON i.ano_ordem_compra = "
                           "o.ano_ordem_compra AND i.numero_ordem_compra = o.numero_ordem_compra "
                           "GROUP BY o.ano_ordem_compra, o.numero_ordem_compra, "
                           "o.codigo_fornecedor, o.codigo_empresa, o.data_emissao, "
                           "o.previsao_entrega"))
            << q.lastError().text().toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            // Each of the seven columns is cut to ten characters, so a date read back as a
            // date-time compares by its date alone (2026-06-15T00:00:00 becomes 2026-06-15).
            for (int c = 0; c < 7; ++c)
                cells << q.value(c).toString().left(10);
            rows << cells.join(u' ');
        }
        // Sorting makes the comparison independent of the order the rows come back in.
        rows.sort();
        return rows;
    };
    const QStringList oneYear = owed(database().db(), 1);
    // A second database on the same engine, built from the test's parameter, so the three-year
    // fill does not stack on the one-year one.
    test::TestDatabase other(GetParam());
    const QStringList threeYears = owed(other.db(), 3);
    EXPECT_GT(oneYear.size(), 100);
    // Extra history must settle only older orders: the owed set, described without order numbers,
    // is identical.
    EXPECT_EQ(threeYears, oneYear);
    QSqlQuery q(other.db());
    ASSERT_TRUE(q.exec("SELECT count(*), min(o.data_emissao) FROM korva_mat.ordem_compra o"));
    ASSERT_TRUE(q.next());
    // Three years give 3000 orders, three times the single year's 1000, with the earliest issued
    // before July 2023.
    EXPECT_EQ(q.value(0).toInt(), 3000);
    EXPECT_LT(q.value(1).toDate(), QDate(2023, 7, 1)) << "three years of orders";
}

KORVA_DB_TEST_SUITE(DemoDataTest);

} // namespace
