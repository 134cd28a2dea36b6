#include "FollowUpSql.h"

namespace korva::followup {

namespace {

QStringList lines(const QString &text)
{
    return text.trimmed().split(u'\n');
}

// The factor that turns an amount in the order O's price index into money at its latest
// payment date: what NVL(valor_indice_futuro(index, pkg_ordem_compra_maior_data_pagamento(
// number, year), issue), 1) answers, written as subqueries of the statement so that the server
// works it out in the same pass for every order (a routine called per order costs a statement
// per order). O is the order, D its index. In a grouped statement it is one column of the group,
// so the server works it out once per order. The latest payment date is a line's own date or
// the issue date plus its form's days; without payment lines the issue date decides.
const QString indexFactor = QStringLiteral(R"(COALESCE(CASE WHEN D.MOEDA = 1 THEN 1 ELSE
         (SELECT V.VALOR FROM KORVA_FIN.INDICE_VALOR V
           WHERE V.CODIGO_INDICE = O.CODIGO_INDICE
             AND V.DATA <= COALESCE(
                   (SELECT MAX(COALESCE(P.DATA, add_days(O.DATA_EMISSAO, COALESCE(FP.DIAS, 0))))
                      FROM KORVA_MAT.PAGAMENTO_ORDEM P
                      JOIN KORVA_MAT.FORMA_PAGAMENTO FP
                        ON FP.CODIGO_FORMA_PAGAMENTO = P.CODIGO_FORMA_PAGAMENTO
                     WHERE P.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA
                       AND P.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA),
                   O.DATA_EMISSAO)
           ORDER BY V.DATA DESC LIMIT 1) END, 1))");

// The purchase orders O whose keys `keys` (a FROM item named K) gives, with their index D, their
// process P (when they have one) and their items I, whose materials M must stand in a group G.
const QString orderItemsFrom = QStringLiteral(R"(  FROM %1 K
  JOIN KORVA_MAT.ORDEM_COMPRA O ON O.ANO_ORDEM_COMPRA = K.ANO_ORDEM_COMPRA
                               AND O.NUMERO_ORDEM_COMPRA = K.NUMERO_ORDEM_COMPRA
  JOIN KORVA_FIN.INDICE D ON D.CODIGO_INDICE = O.CODIGO_INDICE
  LEFT JOIN KORVA_MAT.PROCESSO_COMPRA P ON P.ANO_PROCESSO = O.ANO_PROCESSO
                                       AND P.NUMERO_PROCESSO = O.NUMERO_PROCESSO
  JOIN KORVA_MAT.ITEM_COMPRA I ON I.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA
                             AND I.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA
  JOIN KORVA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL
  JOIN KORVA_MAT.GRUPO G ON G.CODIGO_FAMILIA = M.CODIGO_FAMILIA AND G.CODIGO_GRUPO = M.CODIGO_GRUPO)");

// An approved item still owed in full or in part, and its pending value with IPI.
const QString pendingItem =
    QStringLiteral("I.APROVADO = 1 AND I.QUANTIDADE_RECEBIDA < I.QUANTIDADE");
const QString pendingValue = QStringLiteral(
    "(I.QUANTIDADE - I.QUANTIDADE_RECEBIDA) * I.VALOR_UNITARIO * (1 + I.PERCENTUAL_IPI / 100.0)");

// Receipt of an item, counting nothing beyond the ordered quantity.
const QString capped = QStringLiteral(
    "CASE WHEN I.QUANTIDADE_RECEBIDA > I.QUANTIDADE THEN I.QUANTIDADE ELSE I.QUANTIDADE_RECEBIDA "
    "END");

// Days late at the server's date: 0 when not yet due or without a forecast.
const QString lateness = QStringLiteral(
    "COALESCE(CASE WHEN days_between(trunc_date(sysdate()), O.PREVISAO_ENTREGA) < 0 THEN 0 "
    "ELSE days_between(trunc_date(sysdate()), O.PREVISAO_ENTREGA) END, 0)");

// How late an order is, in bands of calendar days at the server's date: 0 not yet due (or
// without a forecast), 1 from 1 to 7 days, 2 from 8 to 30, 3 over 30. The bounds are worked out
// once per statement.
const QString lateBand = QStringLiteral(
    R"(CASE WHEN O.PREVISAO_ENTREGA IS NULL
                              OR O.PREVISAO_ENTREGA >= (SELECT trunc_date(sysdate()) FROM dual)
                            THEN 0
                            WHEN O.PREVISAO_ENTREGA >= (SELECT trunc_date(add_days(sysdate(), -7))
                                                          FROM dual) THEN 1
                            WHEN O.PREVISAO_ENTREGA >= (SELECT trunc_date(add_days(sysdate(), -30))
                                                          FROM dual) THEN 2
                            ELSE 3 END)");

// The pending value of the open orders in each band.
const QString bandSums = [] {
    const QStringList names{"PENDENTE_A_VENCER", "PENDENTE_ATRASO_1_7", "PENDENTE_ATRASO_8_30",
                            "PENDENTE_ATRASO_MAIS_30"};
    QStringList sums;
    for (int band = 0; band < names.size(); ++band)
        sums << QStringLiteral("ROUND(SUM(CASE WHEN DATA_BAIXA IS NULL AND FAIXA_ATRASO = %1 THEN "
                               "VALOR_ITENS_PENDENTES * FATOR END), 2) %2")
                    .arg(band)
                    .arg(names[band]);
    return sums.join(QStringLiteral(",\n               "));
}();

} // namespace

QStringList empresasSql(const QString &tag, const QString &allText)
{
    return lines(QStringLiteral(R"(
SELECT %1 codigo_empresa, '(' || to_char(codigo_empresa, '09') || ') ' || razao_social razao_social
  FROM korva_fis.empresa
 WHERE permissao_empresa(empresa.codigo_empresa) = 1
UNION ALL
SELECT 0, '%2' FROM dual
ORDER BY 2)")
                     .arg(tag, allText));
}

namespace {

// The orders the follow-up's filters choose (on O, or on a kept table aliased O): the company
// asked for (0: all) among the session's, and the supplier asked for (0: all) or its head-office
// group.
const QString chosenOrders = QStringLiteral(R"(
                   AND (:CODIGO_EMPRESA = 0 OR O.CODIGO_EMPRESA = :CODIGO_EMPRESA)
                   AND O.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS)
                   AND ((:MATRIZ = 0 AND (:FORNECEDOR = 0 OR O.CODIGO_FORNECEDOR = :FORNECEDOR))
                     OR (:MATRIZ = 1 AND O.CODIGO_FORNECEDOR IN (
                           SELECT F2.CODIGO_FORNECEDOR
                             FROM KORVA_MAT.FORNECEDOR F2, KORVA_MAT.FORNECEDOR F3
                            WHERE F3.CODIGO_FORNECEDOR = :FORNECEDOR
                              AND (F2.CGC = F3.CGC OR F2.CGC_MATRIZ = F3.CGC_MATRIZ)))))");

// One row per qualifying order of `orders` (a FROM item naming O), its items grouped in the same
// pass (items whose material has no group are ignored) and its index factor worked out once. The
// filters test the company and supplier of `chosen` (O, or a kept table that carries the order's,
// so that the engine filters the few rows it holds before it reads any order).
QString principalOrders(const QString &orders, const QString &chosen, const QString &condition)
{
    return QStringLiteral(
               R"(SELECT O.CODIGO_FORNECEDOR, O.PREVISAO_ENTREGA DATA_ENTREGA, O.DATA_BAIXA,
                       %5 FAIXA_ATRASO,
                       O.VALOR_TOTAL VALOR_ORDEM,
                       CASE WHEN O.DATA_BAIXA IS NULL AND SUM(CASE WHEN %2 THEN 1 ELSE 0 END) > 0
                            THEN O.NUMERO_ORDEM_COMPRA END NUMERO_PENDENTE,
                       SUM(CASE WHEN %2 THEN %3 END) VALOR_ITENS_PENDENTES,
                       %1 FATOR
                  FROM %6
                  JOIN KORVA_FIN.INDICE D ON D.CODIGO_INDICE = O.CODIGO_INDICE
                  JOIN KORVA_MAT.ITEM_COMPRA I ON I.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA
                                             AND I.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA
                  JOIN KORVA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL
                  JOIN KORVA_MAT.GRUPO G ON G.CODIGO_FAMILIA = M.CODIGO_FAMILIA
                                        AND G.CODIGO_GRUPO = M.CODIGO_GRUPO
                 WHERE O.ENVIADA = 1%4
                   %7
                 GROUP BY O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.CODIGO_FORNECEDOR,
                          O.CODIGO_INDICE, O.DATA_EMISSAO, O.DATA_BAIXA, O.VALOR_TOTAL,
                          O.PREVISAO_ENTREGA, D.CODIGO_INDICE, D.MOEDA)")
        .arg(indexFactor, pendingItem, pendingValue,
             QString(chosenOrders)
                 .replace(QStringLiteral("O.CODIGO_EMPRESA"),
                          chosen + QStringLiteral(".CODIGO_EMPRESA"))
                 .replace(QStringLiteral("O.CODIGO_FORNECEDOR"),
                          chosen + QStringLiteral(".CODIGO_FORNECEDOR")),
             lateBand, orders, condition);
}

// A supplier's pending orders: how many distinct numbers, their pending value and its lateness
// bands, from rows of principalOrders.
const QString pendingSums = QStringLiteral(R"(COUNT(DISTINCT NUMERO_PENDENTE) QUANTIDADE_PENDENTE,
               ROUND(SUM(CASE WHEN DATA_BAIXA IS NULL THEN VALOR_ITENS_PENDENTES * FATOR END), 2)
                 VALOR_PENDENTE,
               %1)")
                                .arg(bandSums);

} // namespace

// One row per supplier, in two shapes of which the material parameter takes one. Without a
// material (what the buyer asks nearly always) the counts, values and earliest promise over
// every sent order come from the totals the database keeps per supplier and company, and the
// pending figures from the lines still owed of the orders still owed (a received line adds
// nothing to them; a partial index holds the lines not yet received with what is summed of
// them), so that the cost follows what is pending and not the years of orders behind it. With a
// material, only the orders holding it qualify and every figure covers the whole order: those
// orders are found through the material's lines (none for no material, whatever the engine makes of
// the branch's condition). Each inner row is one order, so counting them counts the distinct
// orders. The delivery scores are columns the window fills when the buyer asks for them.
QStringList principalSql()
{
    return lines(
        QStringLiteral(R"(
SELECT /*PRG#1640*/ F.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL, F.CIDADE, F.FONE, F.FAX,
       S.DATA_ENTREGA, S.QUANTIDADE, S.QUANTIDADE_PENDENTE, S.VALOR_TOTAL, S.VALOR_PENDENTE,
       S.PENDENTE_A_VENCER, S.PENDENTE_ATRASO_1_7, S.PENDENTE_ATRASO_8_30,
       S.PENDENTE_ATRASO_MAIS_30,
       CAST(NULL AS VARCHAR(20)) OTIF_ORIGINAL, CAST(NULL AS VARCHAR(20)) OTIF_ATUAL
  FROM (SELECT T.CODIGO_FORNECEDOR,
               CASE WHEN COALESCE(P.QUANTIDADE_PENDENTE, 0) = 0 THEN NULL
                    ELSE T.DATA_ENTREGA END DATA_ENTREGA,
               T.QUANTIDADE, T.VALOR_TOTAL, COALESCE(P.QUANTIDADE_PENDENTE, 0) QUANTIDADE_PENDENTE,
               P.VALOR_PENDENTE, P.PENDENTE_A_VENCER, P.PENDENTE_ATRASO_1_7,
               P.PENDENTE_ATRASO_8_30, P.PENDENTE_ATRASO_MAIS_30
          FROM (SELECT O.CODIGO_FORNECEDOR, SUM(O.QUANTIDADE) QUANTIDADE,
                       SUM(O.VALOR_TOTAL) VALOR_TOTAL, MIN(O.DATA_ENTREGA) DATA_ENTREGA
                  FROM KORVA_MAT.FORNECEDOR_ORDEM_TOTAL O
                 WHERE :MATERIAL = 0%1
                 GROUP BY O.CODIGO_FORNECEDOR) T
          LEFT JOIN (SELECT CODIGO_FORNECEDOR, %2
                       FROM (%3) Y
                      GROUP BY CODIGO_FORNECEDOR) P ON P.CODIGO_FORNECEDOR = T.CODIGO_FORNECEDOR
        UNION ALL
        SELECT CODIGO_FORNECEDOR,
               CASE WHEN COUNT(DISTINCT NUMERO_PENDENTE) = 0 THEN NULL
                    ELSE MIN(DATA_ENTREGA) END DATA_ENTREGA,
               COUNT(*) QUANTIDADE, SUM(VALOR_ORDEM * FATOR) VALOR_TOTAL, %2
          FROM (%4
                HAVING MAX(CASE WHEN M.CODIGO_MATERIAL = :MATERIAL THEN 1 ELSE 0 END) = 1) Y
         GROUP BY CODIGO_FORNECEDOR) S
  JOIN KORVA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = S.CODIGO_FORNECEDOR)")
            .arg(chosenOrders, pendingSums,
                 principalOrders(QStringLiteral(R"(KORVA_MAT.ORDEM_COMPRA_PENDENTE X
                  JOIN KORVA_MAT.ORDEM_COMPRA O ON O.ANO_ORDEM_COMPRA = X.ANO_ORDEM_COMPRA
                                               AND O.NUMERO_ORDEM_COMPRA = X.NUMERO_ORDEM_COMPRA)"),
                                 QStringLiteral("X"),
                                 QStringLiteral("AND :MATERIAL = 0 AND O.DATA_BAIXA IS NULL AND ") +
                                     pendingItem),
                 principalOrders(QStringLiteral(R"((SELECT DISTINCT I2.ANO_ORDEM_COMPRA,
                                        I2.NUMERO_ORDEM_COMPRA
                          FROM KORVA_MAT.ITEM_COMPRA I2
                         WHERE I2.CODIGO_MATERIAL = :MATERIAL) X
                  JOIN KORVA_MAT.ORDEM_COMPRA O ON O.ANO_ORDEM_COMPRA = X.ANO_ORDEM_COMPRA
                                               AND O.NUMERO_ORDEM_COMPRA = X.NUMERO_ORDEM_COMPRA)"),
                                 QStringLiteral("O"), QStringLiteral("AND :MATERIAL <> 0"))));
}

namespace {

// The supplier's orders: only those still owed unless the written-off and received ones are
// asked for (the open and overdue ones are all among them), so that the list's cost follows
// what the supplier still owes rather than its years of orders.
const QString supplierKeys = QStringLiteral(R"((
SELECT X.ANO_ORDEM_COMPRA, X.NUMERO_ORDEM_COMPRA FROM KORVA_MAT.ORDEM_COMPRA_PENDENTE X
 WHERE :BAIXADOS <> 1 AND X.CODIGO_FORNECEDOR = :FORNECEDOR
UNION ALL
SELECT X.ANO_ORDEM_COMPRA, X.NUMERO_ORDEM_COMPRA FROM KORVA_MAT.ORDEM_COMPRA X
 WHERE :BAIXADOS = 1 AND X.CODIGO_FORNECEDOR = :FORNECEDOR AND X.ENVIADA = 1))");

// The supplier's orders grouped with their items' sums, the items taken by the condition.
QString supplierOrders(const QString &condition)
{
    return QStringLiteral(R"(
SELECT /*PRG#1590*/ O.ANO_ORDEM_COMPRA || '/' || O.NUMERO_ORDEM_COMPRA ID,
       O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.DATA_BAIXA, O.USUARIO_BAIXA, O.JUSTIFICATIVA_BAIXA,
       O.CODIGO_EMPRESA, O.DATA_EMISSAO, O.PREVISAO_ENTREGA,
       O.PREVISAO_ENTREGA_ORIGINAL, O.OBSERVACAO_FOLLOWUP, O.ID_INTEGRACAO,
       SUBSTR(O.ANO_ORDEM_COMPRA || '/' || O.NUMERO_ORDEM_COMPRA, 1, 20) ORDEM_COMPRA,
       O.NUMERO_ORDEM DOCUMENTO,
       CASE WHEN P.ANO_PROCESSO IS NULL THEN NULL
            ELSE SUBSTR(P.ANO_PROCESSO || '/' || P.NUMERO_PROCESSO, 1, 20) END PROCESSO_COMPRA,
       %2 ATRASO_CALCULADO,
       O.VALOR_TOTAL VALOR_INDICE, %1 VALOR_CONVERSAO,
       SUM((I.QUANTIDADE - %3) * I.VALOR_UNITARIO * (1 + I.PERCENTUAL_IPI / 100.0)
           * CASE WHEN COALESCE(I.DESCONTO_PERCENTUAL, 0) = 0 THEN 1
                  ELSE 1 - I.DESCONTO_PERCENTUAL / 100.0 END
           - COALESCE(I.DESCONTO_VALOR, 0)) PENDENTE_ABERTA_INDICE,
       SUM((I.QUANTIDADE - %3) * I.VALOR_UNITARIO * (1 + I.PERCENTUAL_IPI / 100.0))
         PENDENTE_VENCIDA_INDICE,
       SUM(I.QUANTIDADE_RECEBIDA) QUANTIDADE_RECEBIDA,
       SUM(%3) QUANTIDADE_RECEBIDA_SOLICITADA,
       SUM(I.QUANTIDADE) QUANTIDADE_PENDENTE,
       D.DESCRICAO DESCRICAO_INDICE,
       F.E_MAIL, E.GRAVAR_SENHA_AUTENTICACAO, E.SENHA_AUTENTICACAO, E.UTILIZA_AUTENTICACAO_SERVIDOR,
       E.E_MAIL_COMPRADOR, E.POSSUI_CONEXAO_SEGURA_SSL, E.RAZAO_SOCIAL, E.FONE,
       E.SMTP HOST_SMTP, E.PORTA PORTA_SMTP, E.SMTP HOST_POP3, E.POP3 PORTA_POP3,
       COALESCE(E.ENDERECO, '') || ' ' || COALESCE(E.NUMERO, '') ENDERECO_EMPRESA,
       F.RAZAO_SOCIAL NOME_FORNECEDOR, F.ID_ENTIDADE, 0 SEL,
       CASE O.SITUACAO_REDESPACHO WHEN 'P' THEN 'Aguardando' WHEN 'F' THEN 'Conferência Física'
            WHEN 'A' THEN 'Aceito' WHEN 'R' THEN 'Recusado' WHEN 'C' THEN 'Concluído' END
         SITUACAO_REDESPACHO
%4
  JOIN KORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = O.CODIGO_EMPRESA
  JOIN KORVA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = O.CODIGO_FORNECEDOR
 WHERE O.CODIGO_FORNECEDOR = :FORNECEDOR AND O.ENVIADA = 1
   %5
   AND I.APROVADO = 1
   AND (:CODIGO_EMPRESA = 0 OR O.CODIGO_EMPRESA = :CODIGO_EMPRESA)
   AND O.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS)
 GROUP BY O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.DATA_BAIXA, O.USUARIO_BAIXA,
          O.JUSTIFICATIVA_BAIXA, O.CODIGO_EMPRESA, O.CODIGO_INDICE, D.CODIGO_INDICE, D.MOEDA,
          O.DATA_EMISSAO,
          O.PREVISAO_ENTREGA, O.PREVISAO_ENTREGA_ORIGINAL, O.OBSERVACAO_FOLLOWUP, O.ID_INTEGRACAO,
          O.NUMERO_ORDEM, P.ANO_PROCESSO, P.NUMERO_PROCESSO, O.VALOR_TOTAL, D.DESCRICAO,
          F.E_MAIL, E.GRAVAR_SENHA_AUTENTICACAO, E.SENHA_AUTENTICACAO,
          E.UTILIZA_AUTENTICACAO_SERVIDOR, E.E_MAIL_COMPRADOR, E.POSSUI_CONEXAO_SEGURA_SSL,
          E.RAZAO_SOCIAL, E.FONE, E.SMTP, E.PORTA, E.POP3, E.ENDERECO, E.NUMERO, F.RAZAO_SOCIAL,
          F.ID_ENTIDADE, O.SITUACAO_REDESPACHO)")
        .arg(indexFactor, lateness, capped, orderItemsFrom.arg(supplierKeys), condition);
}

QString pricedOrders(const QString &source)
{
    return QStringLiteral(R"(
SELECT O.*, O.VALOR_INDICE * O.VALOR_CONVERSAO VALOR_TOTAL,
       ROUND(O.PENDENTE_ABERTA_INDICE * O.VALOR_CONVERSAO, 2) PENDENTE_ABERTA,
       O.PENDENTE_VENCIDA_INDICE * O.VALOR_CONVERSAO PENDENTE_VENCIDA
  FROM %1 O)")
        .arg(source);
}

// The detail window's order list in three categories, or the same list as the pending
// deliveries report reads it: only the orders of the session's value list 5, the open ones
// priced as the overdue ones, and the material filter kept for the open ones alone.
QStringList supplierOrdersSql(bool report)
{
    const QString columns = QStringLiteral(
        "ID, ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, DATA_BAIXA, USUARIO_BAIXA, "
        "JUSTIFICATIVA_BAIXA, CODIGO_EMPRESA, DATA_EMISSAO, PREVISAO_ENTREGA, "
        "PREVISAO_ENTREGA_ORIGINAL, OBSERVACAO_FOLLOWUP, ID_INTEGRACAO, ORDEM_COMPRA, DOCUMENTO, "
        "PROCESSO_COMPRA, VALOR_TOTAL, QUANTIDADE_RECEBIDA, QUANTIDADE_RECEBIDA_SOLICITADA, "
        "QUANTIDADE_PENDENTE, DESCRICAO_INDICE, VALOR_INDICE, VALOR_CONVERSAO, E_MAIL, "
        "GRAVAR_SENHA_AUTENTICACAO, SENHA_AUTENTICACAO, UTILIZA_AUTENTICACAO_SERVIDOR, "
        "E_MAIL_COMPRADOR, POSSUI_CONEXAO_SEGURA_SSL, RAZAO_SOCIAL, FONE, HOST_SMTP, PORTA_SMTP, "
        "HOST_POP3, PORTA_POP3, ENDERECO_EMPRESA, NOME_FORNECEDOR, ID_ENTIDADE, SEL, "
        "SITUACAO_REDESPACHO");
    const QString material =
        QStringLiteral("AND (:CODIGO_MATERIAL = 0 OR M.CODIGO_MATERIAL = :CODIGO_MATERIAL)");
    const QString valueList = QStringLiteral(
        "AND O.NUMERO_ORDEM IN (SELECT CARACTER FROM KORVA.CLAUSULA_IN WHERE CHAVE = 5 AND "
        "SESSAO = SESSAO_ID())");
    // the grouped order rows, computed once (twice for the report: with and without the
    // material filter); each category takes its rows from them
    QString ctes = QStringLiteral("WITH ORDENS AS (") +
                   supplierOrders(report ? material + u' ' + valueList : material) +
                   QStringLiteral("),\nBASE AS (") + pricedOrders(QStringLiteral("ORDENS")) +
                   QStringLiteral(")");
    if (report)
        ctes += QStringLiteral(",\nTODAS AS (") + supplierOrders(valueList) +
                QStringLiteral("),\nBASE_TODAS AS (") + pricedOrders(QStringLiteral("TODAS")) +
                QStringLiteral(")");
    return lines(ctes + QStringLiteral(R"(,
LISTA AS (
SELECT %1, ATRASO_CALCULADO ATRASO, %2 VALOR_PENDENTE FROM BASE --ABERTAS
 WHERE :ABERTO = 1 AND ATRASO_CALCULADO <= 0 AND DATA_BAIXA IS NULL
   AND QUANTIDADE_RECEBIDA_SOLICITADA < QUANTIDADE_PENDENTE
UNION ALL
SELECT %1, ATRASO_CALCULADO, PENDENTE_VENCIDA FROM %3 --VENCIDAS
 WHERE :VENCIDO = 1 AND ATRASO_CALCULADO > 0 AND DATA_BAIXA IS NULL
   AND QUANTIDADE_RECEBIDA_SOLICITADA < QUANTIDADE_PENDENTE
UNION ALL
SELECT %1, 0, NULL FROM %3 --BAIXADAS
 WHERE :BAIXADOS = 1
   AND (DATA_BAIXA IS NOT NULL OR QUANTIDADE_RECEBIDA_SOLICITADA >= QUANTIDADE_PENDENTE))
SELECT LISTA.*,
       (SELECT COUNT(DISTINCT ID) FROM LISTA) QUANTIDADE_ORDENS,
       TRUNC(AVG(ATRASO) OVER ()) ATRASO_MEDIO,
       SUM(VALOR_TOTAL) OVER () VALOR_TOTAL_GERAL,
       SUM(VALOR_PENDENTE) OVER () VALOR_PENDENTE_GERAL
  FROM LISTA)")
                            .arg(columns,
                                 report ? QStringLiteral("PENDENTE_VENCIDA")
                                        : QStringLiteral("PENDENTE_ABERTA"),
                                 report ? QStringLiteral("BASE_TODAS") : QStringLiteral("BASE")));
}

} // namespace

QStringList fornecedorSql()
{
    return supplierOrdersSql(false);
}

QStringList qrFornecedorSql()
{
    return supplierOrdersSql(true);
}

namespace {

// The items of one order; for the report sent to the supplier without the material filter and
// their totals without discounts or rounding.
QStringList orderItemsSql(bool report)
{
    const QString discount = QStringLiteral("CASE WHEN COALESCE(I.DESCONTO_PERCENTUAL, 0) = 0 THEN "
                                            "1 ELSE 1 - I.DESCONTO_PERCENTUAL / 100.0 END");
    return lines(QStringLiteral(R"(
SELECT /*PRG#1590*/ M.Codigo_Material, M.Nome,
       COALESCE(I.codigo_unidade_medida, M.codigo_unidade_medida) codigo_unidade_medida,
       I.Valor_Unitario * :VALOR_CONVERSAO Valor_Unitario, I.Quantidade, I.Quantidade_Recebida,
       I.id_item_compra,
       I.VALOR_TOTAL * I.PERCENTUAL_IPI / 100.0 * :VALOR_CONVERSAO IPI_VALOR_TOTAL,
       ROUND(I.VALOR_TOTAL * I.DESCONTO_PERCENTUAL / 100.0 * :VALOR_CONVERSAO, 2)
         + COALESCE(I.DESCONTO_VALOR, 0) DESCONTO_CALCULADO,
       %1 VALOR_TOTAL,
       I.quantidade - I.quantidade_recebida quantidade_pendente, F.lote_validade_compra,
       I.Valor_Unitario Unitario_Indice, I.VALOR_UNITARIO * I.PERCENTUAL_IPI / 100.0 IPI_VALOR_UNITARIO,
       %2 TOTAL_INDICE,
       I.NUMERO_ORDEM_COMPRA ORDEM_COMPRA,
       SUM(CASE WHEN I.quantidade - I.quantidade_recebida > 0 THEN 1 ELSE 0 END) OVER ()
         total_item_pendente,
       COUNT(1) OVER () total_item_comprado
  FROM KORVA_MAT.ITEM_COMPRA I
  JOIN KORVA_MAT.MATERIAL M ON M.codigo_material = I.codigo_material
  JOIN KORVA_MAT.FAMILIA F ON F.codigo_familia = M.codigo_familia
  JOIN KORVA_MAT.GRUPO G ON G.codigo_familia = M.codigo_familia AND G.codigo_grupo = M.codigo_grupo
 WHERE I.Ano_Ordem_Compra = :ano_compra AND I.Numero_Ordem_Compra = :ordem_compra
   AND I.APROVADO = 1
   %3
 ORDER BY M.Nome)")
                     .arg(report ? QStringLiteral("I.VALOR_TOTAL * (1 + I.PERCENTUAL_IPI / 100.0) "
                                                  "* :VALOR_CONVERSAO")
                                 : QStringLiteral("ROUND(I.VALOR_TOTAL * (1 + I.PERCENTUAL_IPI / "
                                                  "100.0) * %1 * :VALOR_CONVERSAO, 2) - "
                                                  "COALESCE(I.DESCONTO_VALOR, 0)")
                                       .arg(discount),
                          report ? QStringLiteral("I.VALOR_TOTAL * (1 + I.PERCENTUAL_IPI / 100.0)")
                                 : QStringLiteral("I.VALOR_TOTAL * (1 + I.PERCENTUAL_IPI / 100.0) "
                                                  "* %1 - COALESCE(I.DESCONTO_VALOR, 0)")
                                       .arg(discount),
                          report ? QString()
                                 : QStringLiteral("AND (:CODIGO_MATERIAL = 0 OR "
                                                  "M.CODIGO_MATERIAL = :CODIGO_MATERIAL)")));
}

} // namespace

QStringList qrMateriaisSql()
{
    return orderItemsSql(true);
}

QStringList materiaisSql()
{
    return orderItemsSql(false);
}

// The planned deliveries of the focused order's items (the grid shows them under their item).
// Reading every planned delivery of the database instead would make each focus change read the
// whole table: a second at a real company's size.
QStringList entregaFuturaSql()
{
    return lines(QStringLiteral(R"(
SELECT /*PRG# 1590*/ * FROM KORVA_MAT.ITEM_COMPRA_ENTREGA_FUTURA
 WHERE ID_ITEM_COMPRA IN (SELECT I.ID_ITEM_COMPRA FROM KORVA_MAT.ITEM_COMPRA I
                           WHERE I.ANO_ORDEM_COMPRA = :ano_compra
                             AND I.NUMERO_ORDEM_COMPRA = :ordem_compra)
 ORDER BY ID_ITEM_COMPRA)"));
}

namespace {

// The pending orders report, read from the orders still owed. LINHAS holds the sent orders'
// approved items grouped as the report prints them (per order, or per order and item
// description), kept when their capped receipts are below the ordered sum; a written-off order and
// an order of the situation not asked for are left out before grouping. FATORES works the index
// factor out once per order left. LISTA names the situation: "Vencidas" when late, "Abertas"
// otherwise.
QStringList pendingOrdersSql(const QString &lineColumns, const QString &lineGroups,
                             const QString &listColumns, const QString &order)
{
    return lines(QStringLiteral(R"(
WITH LINHAS AS (
SELECT /*PRG# 6247*/ O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.CODIGO_INDICE, O.DATA_EMISSAO,
       O.CODIGO_EMPRESA, E.RAZAO_SOCIAL,
       SUBSTR(O.ANO_ORDEM_COMPRA || '/' || O.NUMERO_ORDEM_COMPRA, 1, 20) ORDEM_COMPRA,
       O.PREVISAO_ENTREGA, %2 ATRASO, O.VALOR_TOTAL VALOR_ORDEM, O.DATA_BAIXA,
       O.CODIGO_FORNECEDOR || ' - ' || F.RAZAO_SOCIAL NOME_FORNECEDOR,
       SUM(I.QUANTIDADE_RECEBIDA) QUANTIDADE_RECEBIDA,
       SUM(%3) QUANTIDADE_RECEBIDA_SOLICITADA,
       SUM(I.QUANTIDADE) QUANTIDADE_PENDENTE,
       SUM((I.QUANTIDADE - %3) * I.VALOR_UNITARIO * (1 + I.PERCENTUAL_IPI / 100.0)) PENDENTE_INDICE,
       %4
%8
  JOIN KORVA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = O.CODIGO_FORNECEDOR
  JOIN KORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = O.CODIGO_EMPRESA
 WHERE O.ENVIADA = 1
   AND I.APROVADO = 1
   AND O.DATA_BAIXA IS NULL
   AND (:FORNECEDOR = 0 OR O.CODIGO_FORNECEDOR = :FORNECEDOR)
   AND (:CODIGO_EMPRESA = 0 OR O.CODIGO_EMPRESA = :CODIGO_EMPRESA)
   AND O.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS)
   AND ((:SITUACAO IN (0, 2) AND %2 > 0) OR (:SITUACAO IN (1, 2) AND %2 <= 0))
 GROUP BY O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.CODIGO_INDICE, O.DATA_EMISSAO,
          O.CODIGO_EMPRESA, E.RAZAO_SOCIAL, O.PREVISAO_ENTREGA, O.VALOR_TOTAL, O.DATA_BAIXA,
          O.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL, %5
HAVING SUM(%3) < SUM(I.QUANTIDADE)),
FATORES AS (
SELECT O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, %1 FATOR
  FROM (SELECT DISTINCT ANO_ORDEM_COMPRA, NUMERO_ORDEM_COMPRA, CODIGO_INDICE, DATA_EMISSAO
          FROM LINHAS) O
  JOIN KORVA_FIN.INDICE D ON D.CODIGO_INDICE = O.CODIGO_INDICE),
LISTA AS (
SELECT CASE WHEN L.ATRASO > 0 THEN 'Vencidas' ELSE 'Abertas' END SITUACAO, %6
  FROM LINHAS L
  JOIN FATORES X ON X.ANO_ORDEM_COMPRA = L.ANO_ORDEM_COMPRA
                AND X.NUMERO_ORDEM_COMPRA = L.NUMERO_ORDEM_COMPRA)
SELECT LISTA.*, TRIM(db_user()) USUARIO,
       CASE WHEN :CODIGO_EMPRESA = 0 THEN '0 - Todas'
            ELSE TRIM(to_char(CODIGO_EMPRESA, '00')) || ' - ' || RAZAO_SOCIAL END CABECALHO_EMPRESA,
       CASE WHEN :FORNECEDOR = 0 THEN '0 - <Todos>' ELSE NOME_FORNECEDOR END FORNECEDOR
  FROM LISTA
 ORDER BY %7)")
                     .arg(indexFactor, lateness, capped, lineColumns, lineGroups, listColumns,
                          order,
                          orderItemsFrom.arg(QStringLiteral("KORVA_MAT.ORDEM_COMPRA_PENDENTE"))));
}

} // namespace

QStringList sinteticoSql()
{
    return pendingOrdersSql(
        QStringLiteral(
            "CASE WHEN P.ANO_PROCESSO IS NULL THEN NULL\n"
            "            ELSE SUBSTR(P.ANO_PROCESSO || '/' || P.NUMERO_PROCESSO, 1, 20) END "
            "PROCESSO_COMPRA,\n"
            "       O.PREVISAO_ENTREGA_ORIGINAL, O.OBSERVACAO_FOLLOWUP, O.NUMERO_ORDEM"),
        QStringLiteral("P.ANO_PROCESSO, P.NUMERO_PROCESSO, O.PREVISAO_ENTREGA_ORIGINAL,\n"
                       "          O.OBSERVACAO_FOLLOWUP, O.NUMERO_ORDEM"),
        QStringLiteral(
            "L.ORDEM_COMPRA, L.DATA_EMISSAO, L.PROCESSO_COMPRA,\n"
            "       L.PREVISAO_ENTREGA_ORIGINAL, L.PREVISAO_ENTREGA, L.ATRASO,\n"
            "       L.VALOR_ORDEM * X.FATOR VALOR_TOTAL, L.PENDENTE_INDICE * X.FATOR "
            "VALOR_PENDENTE,\n"
            "       L.QUANTIDADE_RECEBIDA, L.QUANTIDADE_PENDENTE, L.OBSERVACAO_FOLLOWUP,\n"
            "       L.NOME_FORNECEDOR, L.DATA_BAIXA, L.CODIGO_EMPRESA, L.RAZAO_SOCIAL,\n"
            "       L.QUANTIDADE_RECEBIDA_SOLICITADA"),
        QStringLiteral("CODIGO_EMPRESA, NOME_FORNECEDOR, SITUACAO, ORDEM_COMPRA"));
}

QStringList analiticoSql()
{
    return pendingOrdersSql(
        QStringLiteral(
            "M.NOME MATERIAL, I.QUANTIDADE,\n"
            "       COALESCE(I.CODIGO_UNIDADE_MEDIDA, M.CODIGO_UNIDADE_MEDIDA) "
            "UNIDADE_MEDIDA,\n"
            "       I.VALOR_UNITARIO, I.VALOR_TOTAL * I.PERCENTUAL_IPI / 100.0 VALOR_IPI,\n"
            "       I.VALOR_TOTAL * (1 + I.PERCENTUAL_IPI / 100.0) TOTAL_INDICE"),
        QStringLiteral("M.NOME, I.QUANTIDADE,\n"
                       "          COALESCE(I.CODIGO_UNIDADE_MEDIDA, M.CODIGO_UNIDADE_MEDIDA),\n"
                       "          I.VALOR_UNITARIO, I.VALOR_TOTAL * I.PERCENTUAL_IPI / 100.0,\n"
                       "          I.VALOR_TOTAL * (1 + I.PERCENTUAL_IPI / 100.0)"),
        QStringLiteral(
            "L.CODIGO_EMPRESA, L.RAZAO_SOCIAL, L.ORDEM_COMPRA, L.DATA_EMISSAO,\n"
            "       L.PREVISAO_ENTREGA, L.MATERIAL, L.QUANTIDADE, L.UNIDADE_MEDIDA,\n"
            "       L.QUANTIDADE_RECEBIDA, L.VALOR_UNITARIO, L.VALOR_IPI,\n"
            "       L.PENDENTE_INDICE * X.FATOR TOTAL, L.VALOR_UNITARIO UNITARIO_INDICE,\n"
            "       L.TOTAL_INDICE, L.NOME_FORNECEDOR, L.QUANTIDADE_RECEBIDA_SOLICITADA,\n"
            "       L.VALOR_ORDEM * X.FATOR VALOR_TOTAL, L.ATRASO, L.QUANTIDADE_PENDENTE,\n"
            "       L.DATA_BAIXA"),
        QStringLiteral("CODIGO_EMPRESA, NOME_FORNECEDOR, SITUACAO, ORDEM_COMPRA, MATERIAL"));
}

QStringList fornecedorModifySql()
{
    return {
        QStringLiteral("UPDATE KORVA_MAT.ORDEM_COMPRA SET PREVISAO_ENTREGA = :PREVISAO_ENTREGA,"),
        QStringLiteral("       OBSERVACAO_FOLLOWUP = :OBSERVACAO_FOLLOWUP, "
                       "USUARIO_PREVISAO = db_user()"),
        QStringLiteral(" WHERE ANO_ORDEM_COMPRA = :OLD_ANO_ORDEM_COMPRA AND NUMERO_ORDEM_COMPRA = "
                       ":OLD_NUMERO_ORDEM_COMPRA")};
}

QStringList baixaSql()
{
    return {
        QStringLiteral("UPDATE /*PRG#1712*/ KORVA_MAT.Ordem_Compra"),
        QStringLiteral("   SET Data_Baixa = :data_baixa, Justificativa_Baixa = :justificativa,"),
        QStringLiteral("       Usuario_Baixa = :usuario,"),
        QStringLiteral("       situacao_redespacho = (CASE WHEN redespacho = 1 THEN 'C' END)"),
        QStringLiteral(" WHERE Numero_Ordem_Compra = :ordem_compra AND ano_ordem_compra = :ano"),
        // an order another session wrote off meanwhile keeps that write-off
        QStringLiteral("   AND data_baixa IS NULL")};
}

QStringList cancelaBaixaSql()
{
    return {QStringLiteral("UPDATE /*PRG#1590*/ KORVA_MAT.ordem_compra"),
            QStringLiteral(
                "   SET data_baixa = NULL, usuario_baixa = NULL, justificativa_baixa = NULL,"),
            QStringLiteral("       situacao_redespacho = CASE WHEN redespacho = 1 THEN"),
            QStringLiteral("         CASE WHEN data_aceite_redespacho IS NOT NULL THEN 'A'"),
            QStringLiteral("              WHEN data_recusa_redespacho IS NOT NULL THEN 'R'"),
            QStringLiteral("              WHEN data_fechamento_redespacho IS NOT NULL THEN 'F'"),
            QStringLiteral("              ELSE 'P' END END"),
            QStringLiteral(" WHERE ano_ordem_compra = :ano AND numero_ordem_compra = :nro_compra"),
            // only the write-off the buyer saw: its day, user and reason
            QStringLiteral("   AND data_baixa >= :dia AND data_baixa < :dia_seguinte"),
            // (an empty text travels as NULL)
            QStringLiteral("   AND COALESCE(usuario_baixa, ' ') = COALESCE(:usuario, ' ')"),
            QStringLiteral(
                "   AND COALESCE(justificativa_baixa, ' ') = COALESCE(:justificativa, ' ')")};
}

} // namespace korva::followup
