/*
 * Exercises the server routines on each engine through the shared ErpTest base. Each test adds
 * through the fixture only the rows it needs, calls a routine in a one-row SELECT from dual, and
 * compares the value returned. Failures are compared as the sentence the user is shown, through
 * errorOf and wording. Session routines (current company, program, rights flags and number
 * conventions) are set and read back on the same connection, so each setter must run before its
 * getter. The stock, index, payment-date and apportionment tests each follow a small worked
 * example whose numbers appear in their expectations.
 */
#include "ErpTest.h"

using namespace korva;
using korva::test::ErpTest;

namespace {

// Adds nothing to ErpTest; it only gives these tests their own suite name.
class RoutinesTest : public ErpTest
{
};

TEST_P(RoutinesTest, SchemaHasEveryTableAndViewTheModuleReads)
{
    // Each listed table or view must answer a count without error. dual is the one-row table that
    // every SELECT in these tests reads from.
    const QStringList objects{"korva.korva_session",
                              "korva.clausula_in",
                              "korva.config_korva",
                              "korva.empresas_permitidas",
                              "korva.notificacao",
                              "korva.notificacao_anexo",
                              "korva.auto_texto",
                              "korva_mat.v_item_compra",
                              "korva_mat.v_pagamento_ordem",
                              "korva_mat.v_almoxarifado",
                              "korva_ven.v_entidade",
                              "korva_mat.item_compra_entrega_futura",
                              "korva_mat.item_compra_grade",
                              "korva_mat.item_compra_custo",
                              "korva_mat.lote_validade",
                              "korva_fis.inconsistencia_contabilizacao",
                              "korva_rh.funcionario",
                              "korva_ger.tabela_rateio_item",
                              "dual"};
    for (const QString &object : objects)
        EXPECT_NO_THROW(value("SELECT count(*) FROM " + object)) << object.toStdString();
    // The configuration table must hold exactly one row on a freshly built database.
    EXPECT_EQ(value("SELECT count(*) FROM korva.config_korva").toInt(), 1);
}

TEST_P(RoutinesTest, CurrentCompanyAndProgramBelongToTheSession)
{
    // The company is null until this session sets it. It is bound as the double 3.0 and still
    // reads back as the integer 3.
    EXPECT_TRUE(value("SELECT pkg_korva_get_empresa() FROM dual").isNull());
    value("SELECT pkg_korva_set_empresa(:e) FROM dual", {{"e", 3.0}});
    EXPECT_EQ(value("SELECT pkg_korva_get_empresa() FROM dual").toInt(), 3);
    // After set_nls_parameters, kit_get reports ',' as the decimal and '.' as the group separator
    // for this session.
    value("SELECT set_nls_parameters() FROM dual");
    EXPECT_EQ(value("SELECT kit_get('nls_numeric_characters') FROM dual").toString(), ",.");
}

TEST_P(RoutinesTest, RightsAreDeniedPerUserAndProgram)
{
    // The current user gets a rights row only for program 1506: insert denied (1), update allowed
    // (0) and delete left null.
    fixture->user(user, {});
    fixture->insert("korva.programa", {{"programa", 1506}, {"descricao", "Alteração"}});
    fixture->insert("korva.usuario_programa",
                    {{"username", user}, {"programa", 1506}, {"no_insert", 1}, {"no_update", 0}});
    const QString flags = "SELECT pkg_korva_get_no_insert() i, pkg_korva_get_no_update() u, "
                          "pkg_korva_get_no_delete() d FROM dual";
    value("SELECT pkg_korva_set_programa(1506) FROM dual");
    // A Query is opened so that the three flags of the one row can be read separately; value
    // returns only one.
    db::Query q;
    q.setSql(flags);
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    EXPECT_EQ(q.field(1).asInteger(), 0);
    EXPECT_TRUE(q.field(2).isNull()) << "null means not denied";
    // Program 1640 has no row for this user, so the flag read by value comes back null.
    value("SELECT pkg_korva_set_programa(1640) FROM dual");
    EXPECT_TRUE(value(flags).isNull()) << "another program has no row";
}

TEST_P(RoutinesTest, CompaniesThePermissionsAllow)
{
    fixture->company(1);
    fixture->company(2);
    fixture->company(3);
    // The current user may use companies 1 and 3 and another user only 2. The view lists the
    // current user's two companies, and the smallest of them above 1 is 3.
    fixture->user(user, {1, 3});
    fixture->user("OUTRO", {2});
    EXPECT_EQ(value("SELECT permissao_empresa(1) FROM dual").toInt(), 1);
    EXPECT_EQ(value("SELECT permissao_empresa(2) FROM dual").toInt(), 0);
    EXPECT_EQ(value("SELECT count(*) FROM korva.empresas_permitidas").toInt(), 2);
    EXPECT_EQ(value("SELECT min(codigo_empresa) FROM korva.empresas_permitidas WHERE "
                    "codigo_empresa > 1")
                  .toInt(),
              3);
}

TEST_P(RoutinesTest, ServerErrorsAreWordedForTheBuyer)
{
    fixture->family(1);
    fixture->company(1);
    fixture->supplier(10, "Fornecedor");
    fixture->index(1, "REAL", true);
    // unique key
    const QString duplicate =
        errorOf("INSERT INTO korva_mat.familia (codigo_familia, nome) VALUES (1, 'Outra')");
    EXPECT_EQ(wording(duplicate),
              "Registro duplicado em FAMILIA: já existe um registro com esta chave.");
    // not null
    const QString missing = errorOf("INSERT INTO korva_mat.familia (codigo_familia) VALUES (2)");
    EXPECT_EQ(wording(missing), "O campo NOME de FAMILIA é obrigatório.");
    // a check with its own wording
    const QString check = errorOf(
        "INSERT INTO korva_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, numero_ordem, "
        "codigo_empresa, codigo_fornecedor, codigo_indice, data_emissao, tipo_frete) VALUES "
        "(2024, 1, '1', 1, 10, 1, '2024-01-01', 'X')");
    EXPECT_EQ(wording(check), "Tipo de frete inválido: use CIF, FOB, A Retirar ou CIF/FOB.");
    // foreign key: the group's family does not exist
    const QString foreign = errorOf(
        "INSERT INTO korva_mat.grupo (codigo_familia, codigo_grupo, nome) VALUES (9, 1, 'G')");
    EXPECT_TRUE(wording(foreign).startsWith("O registro ")) << wording(foreign).toStdString();
    // raised by a routine
    fixture->insert("korva_mat.nota_entrada", {{"sequencial_nota_entrada", 7},
                                               {"numero_nota", "5507"},
                                               {"codigo_empresa", 1},
                                               {"codigo_fornecedor", 10},
                                               {"data_entrada", QDate(2024, 2, 1)},
                                               {"situacao", "C"}});
    const QString cancelled = errorOf("SELECT pkg_nota_entrada_validar_nota(7) FROM dual");
    EXPECT_TRUE(cancelled.contains("KORVA-20010")) << cancelled.toStdString();
    EXPECT_EQ(wording(cancelled), "A nota de entrada 5507 está cancelada e não pode ser validada.");
    // anything else comes back as it is
    EXPECT_EQ(wording("Falha de comunicação"), "Falha de comunicação");
}

TEST_P(RoutinesTest, IndexFactorComesFromTheLatestValueByTheDate)
{
    fixture->index(1, "REAL", true);
    fixture->index(2, "DÓLAR", false);
    fixture->indexValue(2, QDate(2024, 1, 1), 5.0);
    fixture->indexValue(2, QDate(2024, 2, 1), 5.5);
    // Both dates go through to_date, so a null binding becomes a null date and the routine falls
    // back to the issue date.
    const QString sql = "SELECT valor_indice_futuro(:i, to_date(:d, 'DD/MM/YYYY'), "
                        "to_date(:e, 'DD/MM/YYYY')) FROM dual";
    struct Case
    {
        const char *why;
        double index;
        QVariant date, issued;
        QVariant expected;
    };
    // Index 1 is the currency itself and is always 1. Index 2 takes its latest value on or before
    // the date: 15/01 gets 5.0 from 01/01, and 01/02 gets 5.5. It falls back to the issue date
    // when no date is given, and is null before its first value or for an unknown index.
    const Case cases[] = {
        {"money is 1", 1, "15/01/2024", "10/01/2024", 1.0},
        {"value in force at the date", 2, "15/01/2024", "10/01/2024", 5.0},
        {"a value of that very day", 2, "01/02/2024", "10/01/2024", 5.5},
        {"no date: the issue date", 2, QVariant(), "15/01/2024", 5.0},
        {"before any value: unknown", 2, "15/12/2023", "10/12/2023", QVariant()},
        {"unknown index", 9, "15/01/2024", "10/01/2024", QVariant()},
    };
    for (const Case &c : cases) {
        const QVariant v = value(sql, {{"i", c.index}, {"d", c.date}, {"e", c.issued}});
        // A null expected value means the routine must return null, not zero.
        if (c.expected.isNull())
            EXPECT_TRUE(v.isNull()) << c.why;
        else
            EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble()) << c.why;
    }
}

TEST_P(RoutinesTest, LatestPaymentDateOfAnOrder)
{
    fixture->company(1);
    fixture->supplier(10, "Fornecedor");
    fixture->index(1, "REAL", true);
    // Order 1, issued 2024-03-01, has a 30-day payment due 2024-03-31 and a fixed-date payment on
    // 2024-03-20; the later date, 31 March, wins. Order 2 has no payment lines.
    fixture->order(2024, 1, 1, 10, {{"data_emissao", QDate(2024, 3, 1)}});
    fixture->order(2024, 2, 1, 10);
    fixture->insert("korva_mat.forma_pagamento",
                    {{"codigo_forma_pagamento", 1}, {"descricao", "30 DIAS"}, {"dias", 30}});
    fixture->insert("korva_mat.forma_pagamento",
                    {{"codigo_forma_pagamento", 2}, {"descricao", "DATA"}, {"data", 1}});
    fixture->insert("korva_mat.pagamento_ordem", {{"ano_ordem_compra", 2024},
                                                  {"numero_ordem_compra", 1},
                                                  {"codigo_forma_pagamento", 1},
                                                  {"percentual_pagamento", 50}});
    fixture->insert("korva_mat.pagamento_ordem", {{"ano_ordem_compra", 2024},
                                                  {"numero_ordem_compra", 1},
                                                  {"codigo_forma_pagamento", 2},
                                                  {"data", QDate(2024, 3, 20)},
                                                  {"percentual_pagamento", 50}});
    db::Query q;
    q.setSql("SELECT pkg_ordem_compra_maior_data_pagamento(:n, :a) d FROM dual");
    // Declares the result column as a date so asDate reads it as one on either engine.
    q.declareField("d", db::FieldType::Date);
    // The routine takes the order number first and the year second, both set as floats.
    q.paramByName("n").setAsFloat(1);
    q.paramByName("a").setAsFloat(2024);
    q.open();
    EXPECT_EQ(q.field(0).asDate(), QDate(2024, 3, 31)) << "issue date plus 30 days is the latest";
    // Closed before rebinding, so the next open runs the query again with order number 2.
    q.close();
    q.paramByName("n").setAsFloat(2);
    q.open();
    EXPECT_TRUE(q.field(0).isNull()) << "no payment lines";
}

TEST_P(RoutinesTest, SmallHelpers)
{
    // conta_caracter counts the separated pieces: '1,2,3' has 3, '1' has 1, and '1,' has 2 because
    // the empty last piece counts. NULL gives 0.
    EXPECT_EQ(value("SELECT conta_caracter('1,2,3', ',') FROM dual").toInt(), 3);
    EXPECT_EQ(value("SELECT conta_caracter('1', ',') FROM dual").toInt(), 1);
    EXPECT_EQ(value("SELECT conta_caracter('1,', ',') FROM dual").toInt(), 2);
    EXPECT_EQ(value("SELECT conta_caracter(NULL, ',') FROM dual").toInt(), 0);
    fixture->company(1);
    // Account 2 names account 1 as its parent, so only account 1 has children.
    fixture->insert("korva_fis.conta_contabil", {{"codigo_conta_contabil", 1},
                                                 {"codigo_empresa", 1},
                                                 {"conta", "3"},
                                                 {"descricao", "Pai"}});
    fixture->insert("korva_fis.conta_contabil", {{"codigo_conta_contabil", 2},
                                                 {"codigo_empresa", 1},
                                                 {"conta", "3.1"},
                                                 {"descricao", "Filha"},
                                                 {"codigo_conta_pai", 1}});
    EXPECT_EQ(value("SELECT pkg_conta_contabil_possui_filhos(1) FROM dual").toInt(), 1);
    EXPECT_EQ(value("SELECT pkg_conta_contabil_possui_filhos(2) FROM dual").toInt(), 0);
}

TEST_P(RoutinesTest, StockAndConvertedQuantities)
{
    fixture->company(1);
    fixture->family(1);
    fixture->group(1, 1);
    fixture->material(1000, "Camiseta");
    fixture->insert("korva_mat.almoxarifado",
                    {{"codigo_almoxarifado", 1}, {"codigo_empresa", 1}, {"descricao", "Central"}});
    fixture->insert(
        "korva_mat.tipo_movimentacao",
        {{"codigo_tipo_movimentacao", 1}, {"descricao", "Compra"}, {"classificacao", "C"}});
    // The product converts with factor 50, which the converted-quantity checks below use.
    fixture->insert("korva_ven.produto", {{"sequencial_produto", 1},
                                          {"codigo_produto", "1000-M"},
                                          {"codigo_material", 1000},
                                          {"descricao", "M"},
                                          {"codigo_unidade_medida", "UN"},
                                          {"fator_conversao", 50}});
    int id = 0;
    // Movements in May 2024: 10 in on day 1, 3 out on day 2 and 5 in on day 20. Stock on 10 May is
    // 10 − 3 = 7, and on 31 May 7 + 5 = 12.
    for (const auto &[operation, day, quantity] :
         QList<std::tuple<QString, int, double>>{{"E", 1, 10}, {"S", 2, 3}, {"E", 20, 5}})
        fixture->insert("korva_ven.conta_corrente_produto", {{"id_conta_corrente", ++id},
                                                             {"sequencial_produto", 1},
                                                             {"codigo_almoxarifado", 1},
                                                             {"codigo_tipo_movimentacao", 1},
                                                             {"operacao", operation},
                                                             {"data_saldo", QDate(2024, 5, day)},
                                                             {"quantidade", quantity}});
    EXPECT_DOUBLE_EQ(
        value("SELECT estoque_atual(1, 1, to_date('10/05/2024', 'DD/MM/YYYY')) FROM dual")
            .toDouble(),
        7.0);
    EXPECT_DOUBLE_EQ(
        value("SELECT estoque_atual(1, 1, to_date('31/05/2024', 'DD/MM/YYYY')) FROM dual")
            .toDouble(),
        12.0);
    // Converting 2 units of product 1 gives 2 × 50 = 100. Unknown product 99 leaves the quantity
    // at 2.
    EXPECT_DOUBLE_EQ(
        value("SELECT pkg_conta_corrente_produto_quantidade_convertida(1, 2) FROM dual").toDouble(),
        100.0);
    EXPECT_DOUBLE_EQ(
        value("SELECT pkg_conta_corrente_produto_quantidade_convertida(99, 2) FROM dual")
            .toDouble(),
        2.0);
}

TEST_P(RoutinesTest, AccountingInconsistenciesAreRecordedAndReset)
{
    // Registering only collects entries in the session; the table stays empty until grava writes
    // both rows, stamped with the current user. zera then discards the pending third entry, so the
    // next grava adds nothing.
    value("SELECT pkg_inconsistencia_contabil_registrar(1, 'NF 10', 'NFE', '10', 'Conta sem "
          "centro de custo') FROM dual");
    value("SELECT pkg_inconsistencia_contabil_registrar(1, 'NF 11', 'NFE', '11', 'Histórico "
          "ausente') FROM dual");
    EXPECT_EQ(value("SELECT count(*) FROM korva_fis.inconsistencia_contabilizacao").toInt(), 0);
    value("SELECT pkg_inconsistencia_contabil_grava_inconsistencia() FROM dual");
    EXPECT_EQ(value("SELECT count(*) FROM korva_fis.inconsistencia_contabilizacao").toInt(), 2);
    EXPECT_EQ(value("SELECT max(usuario) FROM korva_fis.inconsistencia_contabilizacao").toString(),
              user);
    value("SELECT pkg_inconsistencia_contabil_registrar(1, 'NF 12', 'NFE', '12', 'X') FROM dual");
    value("SELECT pkg_inconsistencia_contabil_zera_inconsistencia() FROM dual");
    value("SELECT pkg_inconsistencia_contabil_grava_inconsistencia() FROM dual");
    EXPECT_EQ(value("SELECT count(*) FROM korva_fis.inconsistencia_contabilizacao").toInt(), 2)
        << "reset forgets what was not written";
}

TEST_P(RoutinesTest, ApportionmentAddsUpExactlyToTheLineTotal)
{
    fixture->company(1);
    fixture->supplier(10, "Fornecedor");
    fixture->index(1, "REAL", true);
    fixture->family(1);
    fixture->group(1, 1);
    fixture->material(1000, "Óleo");
    fixture->order(2024, 1, 1, 10);
    fixture->item(500, 2024, 1, 1000, 1, 0, 100.01);
    fixture->insert("korva_ger.empenho", {{"codigo_empenho", "3.2"}, {"descricao", "Manutenção"}});
    fixture->insert("korva_ger.tabela_rateio", {{"id_tabela_rateio", 1}, {"descricao", "Três"}});
    fixture->insert("korva_ger.tabela_rateio", {{"id_tabela_rateio", 2}, {"descricao", "Vazia"}});
    fixture->insert("korva_ger.tabela_rateio",
                    {{"id_tabela_rateio", 3}, {"descricao", "Incompleta"}});
    int seq = 0;
    for (double p : {33.33, 33.33, 33.34})
        fixture->insert("korva_ger.tabela_rateio_item", {{"id_tabela_rateio", 1},
                                                         {"sequencia", ++seq},
                                                         {"codigo_empenho", "3.2"},
                                                         {"percentual", p}});
    fixture->insert(
        "korva_ger.tabela_rateio_item",
        {{"id_tabela_rateio", 3}, {"sequencia", 1}, {"codigo_empenho", "3.2"}, {"percentual", 90}});
    // The routine returns the number of cost rows it inserted for the line.
    EXPECT_EQ(value("SELECT pkg_tabela_rateio_item_incluir_distribuicao_compra(1, 500) FROM dual")
                  .toInt(),
              3);
    db::Query q;
    q.setSql("SELECT valor FROM korva_mat.item_compra_custo WHERE id_item_compra = 500 ORDER BY "
             "id_item_compra_custo");
    q.open();
    ASSERT_EQ(q.recordCount(), 3);
    QList<double> values;
    double sum = 0;
    // The rows are read in id order, so the last value is the remainder row.
    for (; !q.eof(); q.next()) {
        values << q.field(0).asFloat();
        sum += q.field(0).asFloat();
    }
    EXPECT_DOUBLE_EQ(values[0], 33.33);
    EXPECT_DOUBLE_EQ(values[1], 33.33);
    // 33.34 % of 100.01 would be about 33.343. The last row instead gets 100.01 − 33.33 − 33.33 =
    // 33.35, so the rows add up exactly.
    EXPECT_DOUBLE_EQ(values[2], 33.35) << "the last row takes what is left";
    EXPECT_NEAR(sum, 100.01, 1e-9);
    // A table with no items, or whose percentages do not reach 100, is refused with its own
    // sentence, and no rows are written for it.
    EXPECT_EQ(wording(errorOf(
                  "SELECT pkg_tabela_rateio_item_incluir_distribuicao_compra(2, 500) FROM dual")),
              "A tabela de rateio 2 não tem itens.");
    EXPECT_TRUE(
        wording(
            errorOf("SELECT pkg_tabela_rateio_item_incluir_distribuicao_compra(3, 500) FROM dual"))
            .startsWith("Os percentuais da tabela de rateio 3 somam 90"));
}

KORVA_DB_TEST_SUITE(RoutinesTest);

} // namespace
