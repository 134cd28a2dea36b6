#include "ErpTest.h"

using namespace korva;
using korva::test::ErpTest;

namespace {

class DemoDataTest : public ErpTest
{
};

// The demo must let a buyer see every situation the follow-up tells apart.
TEST_P(DemoDataTest, HoldsEveryOrderCategoryForOneSupplierAndTheSituationsAround)
{
    erpdb::DemoOptions options;
    options.today = QDate(2026, 6, 15);
    const erpdb::DemoSummary summary = erpdb::fillDemoData(database().db(), options);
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
    EXPECT_GE(value("SELECT count(*) FROM (" + categories +
                    ") c WHERE abertas > 0 AND vencidas > 0 "
                    "AND baixadas > 0")
                  .toInt(),
              1);
    EXPECT_EQ(value("SELECT count(*) FROM (" + categories +
                    ") c WHERE codigo_fornecedor = 100 AND "
                    "abertas > 0 AND vencidas > 0 AND baixadas > 0")
                  .toInt(),
              1)
        << "supplier 100 shows all three";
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
    EXPECT_EQ(value("SELECT count(*) FROM korva.empresas_permitidas").toInt(), 4)
        << "the generating user sees every company";
}

KORVA_DB_TEST_SUITE(DemoDataTest);

} // namespace
