#include "FollowUpSql.h"

namespace korva::followup {

namespace {

// The order's price index factor: money at its latest payment date (1 when unknown).
const QString indexFactor = QStringLiteral(
    "COALESCE(valor_indice_futuro(O.CODIGO_INDICE, pkg_ordem_compra_maior_data_pagamento("
    "O.NUMERO_ORDEM_COMPRA, O.ANO_ORDEM_COMPRA), O.DATA_EMISSAO), 1)");

// Days late at the server's date: 0 when not yet due or without a forecast.
const QString lateness = QStringLiteral(
    "COALESCE(CASE WHEN days_between(trunc_date(sysdate()), O.PREVISAO_ENTREGA) < 0 THEN 0 "
    "ELSE days_between(trunc_date(sysdate()), O.PREVISAO_ENTREGA) END, 0)");

// The items of order O whose material has a group (the others are ignored).
const QString orderItems = QStringLiteral(
    "FROM KORVA_MAT.ITEM_COMPRA I JOIN KORVA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = "
    "I.CODIGO_MATERIAL JOIN KORVA_MAT.GRUPO G ON G.CODIGO_FAMILIA = M.CODIGO_FAMILIA AND "
    "G.CODIGO_GRUPO = M.CODIGO_GRUPO WHERE I.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA AND "
    "I.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA");

// Receipt of an item, counting nothing beyond the ordered quantity.
const QString capped = QStringLiteral("CASE WHEN I.QUANTIDADE_RECEBIDA > I.QUANTIDADE THEN "
                                      "I.QUANTIDADE ELSE I.QUANTIDADE_RECEBIDA END");

} // namespace

QStringList empresasSql(const QString &tag, const QString &allText)
{
    return {
        QStringLiteral("SELECT %1 codigo_empresa, '(' || to_char(codigo_empresa, '09') || ') ' || "
                       "razao_social razao_social")
            .arg(tag),
        QStringLiteral("  FROM korva_fis.empresa"),
        QStringLiteral(" WHERE permissao_empresa(empresa.codigo_empresa) = 1"),
        QStringLiteral("UNION ALL"),
        QStringLiteral("SELECT 0, '%1' FROM dual").arg(allText),
        QStringLiteral("ORDER BY 2")};
}

QStringList principalSql()
{
    return {
        QStringLiteral("SELECT /*PRG#1640*/ CODIGO_FORNECEDOR, RAZAO_SOCIAL, CIDADE, FONE, FAX,"),
        QStringLiteral("       CASE WHEN COUNT(DISTINCT QUANTIDADE_PENDENTE) = 0 THEN NULL ELSE "
                       "MIN(DATA_ENTREGA) END DATA_ENTREGA,"),
        QStringLiteral("       COUNT(DISTINCT QUANTIDADE) QUANTIDADE,"),
        QStringLiteral("       COUNT(DISTINCT QUANTIDADE_PENDENTE) QUANTIDADE_PENDENTE,"),
        QStringLiteral("       SUM(VALOR_TOTAL) VALOR_TOTAL,"),
        QStringLiteral("       ROUND(SUM(VALOR_PENDENTE), 2) VALOR_PENDENTE"),
        QStringLiteral("  FROM (SELECT X.CODIGO_FORNECEDOR, X.RAZAO_SOCIAL, X.CIDADE, X.FONE, "
                       "X.FAX, X.QUANTIDADE, X.DATA_ENTREGA,"),
        QStringLiteral("               CASE WHEN X.DATA_BAIXA IS NULL AND X.ITENS_PENDENTES > 0 "
                       "THEN X.NUMERO_ORDEM_COMPRA END QUANTIDADE_PENDENTE,"),
        QStringLiteral("               X.VALOR_ORDEM * X.FATOR VALOR_TOTAL,"),
        QStringLiteral("               CASE WHEN X.DATA_BAIXA IS NULL THEN X.VALOR_ITENS_PENDENTES "
                       "* X.FATOR END VALOR_PENDENTE"),
        QStringLiteral(
            "          FROM (SELECT F.CODIGO_FORNECEDOR, F.RAZAO_SOCIAL, F.CIDADE, F.FONE, F.FAX,"),
        QStringLiteral("                       O.ANO_ORDEM_COMPRA || '/' || O.NUMERO_ORDEM_COMPRA "
                       "QUANTIDADE,"),
        QStringLiteral("                       O.NUMERO_ORDEM_COMPRA, O.DATA_BAIXA, O.VALOR_TOTAL "
                       "VALOR_ORDEM,"),
        QStringLiteral("                       O.PREVISAO_ENTREGA DATA_ENTREGA,"),
        QStringLiteral("                       ") + indexFactor + QStringLiteral(" FATOR,"),
        // every figure covers the whole order; the material only decides which orders qualify
        QStringLiteral("                       (SELECT COUNT(*) ") + orderItems +
            QStringLiteral(" AND I.APROVADO = 1 AND I.QUANTIDADE_RECEBIDA < I.QUANTIDADE) "
                           "ITENS_PENDENTES,"),
        QStringLiteral("                       (SELECT SUM((I.QUANTIDADE - I.QUANTIDADE_RECEBIDA) "
                       "* I.VALOR_UNITARIO * (1 + I.PERCENTUAL_IPI / 100.0)) ") +
            orderItems +
            QStringLiteral(" AND I.APROVADO = 1 AND I.QUANTIDADE_RECEBIDA < I.QUANTIDADE) "
                           "VALOR_ITENS_PENDENTES"),
        QStringLiteral("                  FROM KORVA_MAT.ORDEM_COMPRA O"),
        QStringLiteral(
            "                  JOIN KORVA_FIN.INDICE D ON D.CODIGO_INDICE = O.CODIGO_INDICE"),
        QStringLiteral("                  JOIN KORVA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = "
                       "O.CODIGO_FORNECEDOR"),
        QStringLiteral("                 WHERE O.ENVIADA = 1"),
        QStringLiteral(
            "                   AND (:CODIGO_EMPRESA = 0 OR O.CODIGO_EMPRESA = :CODIGO_EMPRESA)"),
        QStringLiteral("                   AND O.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM "
                       "KORVA.EMPRESAS_PERMITIDAS)"),
        QStringLiteral("                   AND ((:MATRIZ = 0 AND (:FORNECEDOR = 0 OR "
                       "O.CODIGO_FORNECEDOR = :FORNECEDOR))"),
        QStringLiteral("                     OR (:MATRIZ = 1 AND O.CODIGO_FORNECEDOR IN (SELECT "
                       "F2.CODIGO_FORNECEDOR"),
        QStringLiteral(
            "                           FROM KORVA_MAT.FORNECEDOR F2, KORVA_MAT.FORNECEDOR F3"),
        QStringLiteral("                          WHERE F3.CODIGO_FORNECEDOR = :FORNECEDOR"),
        QStringLiteral("                            AND (F2.CGC = F3.CGC OR F2.CGC_MATRIZ = "
                       "F3.CGC_MATRIZ))))"),
        QStringLiteral("                   AND EXISTS (SELECT 1 ") + orderItems +
            QStringLiteral(" AND (:MATERIAL = 0 OR M.CODIGO_MATERIAL = :MATERIAL))) X) Y"),
        QStringLiteral(" GROUP BY CODIGO_FORNECEDOR, RAZAO_SOCIAL, CIDADE, FONE, FAX")};
}

QStringList fornecedorSql()
{
    // the grouped order rows, computed once; each category takes its rows from them
    const QStringList columns{"ID",
                              "ANO_ORDEM_COMPRA",
                              "NUMERO_ORDEM_COMPRA",
                              "DATA_BAIXA",
                              "USUARIO_BAIXA",
                              "JUSTIFICATIVA_BAIXA",
                              "CODIGO_EMPRESA",
                              "DATA_EMISSAO",
                              "PREVISAO_ENTREGA",
                              "PREVISAO_ENTREGA_ORIGINAL",
                              "OBSERVACAO_FOLLOWUP",
                              "ID_INTEGRACAO",
                              "ORDEM_COMPRA",
                              "DOCUMENTO",
                              "PROCESSO_COMPRA",
                              "VALOR_TOTAL",
                              "QUANTIDADE_RECEBIDA",
                              "QUANTIDADE_RECEBIDA_SOLICITADA",
                              "QUANTIDADE_PENDENTE",
                              "DESCRICAO_INDICE",
                              "VALOR_INDICE",
                              "VALOR_CONVERSAO",
                              "E_MAIL",
                              "GRAVAR_SENHA_AUTENTICACAO",
                              "SENHA_AUTENTICACAO",
                              "UTILIZA_AUTENTICACAO_SERVIDOR",
                              "E_MAIL_COMPRADOR",
                              "POSSUI_CONEXAO_SEGURA_SSL",
                              "RAZAO_SOCIAL",
                              "FONE",
                              "HOST_SMTP",
                              "PORTA_SMTP",
                              "HOST_POP3",
                              "PORTA_POP3",
                              "ENDERECO_EMPRESA",
                              "NOME_FORNECEDOR",
                              "ID_ENTIDADE",
                              "SEL",
                              "SITUACAO_REDESPACHO"};
    const QString list = columns.join(QStringLiteral(", "));
    return {
        QStringLiteral("WITH BASE AS ("),
        QStringLiteral(
            "SELECT /*PRG#1590*/ O.ANO_ORDEM_COMPRA || '/' || O.NUMERO_ORDEM_COMPRA ID,"),
        QStringLiteral("       O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.DATA_BAIXA, "
                       "O.USUARIO_BAIXA, O.JUSTIFICATIVA_BAIXA,"),
        QStringLiteral("       O.CODIGO_EMPRESA, O.DATA_EMISSAO, O.PREVISAO_ENTREGA, "
                       "O.PREVISAO_ENTREGA_ORIGINAL,"),
        QStringLiteral("       O.OBSERVACAO_FOLLOWUP, O.ID_INTEGRACAO,"),
        QStringLiteral("       SUBSTR(O.ANO_ORDEM_COMPRA || '/' || O.NUMERO_ORDEM_COMPRA, 1, 20) "
                       "ORDEM_COMPRA,"),
        QStringLiteral("       O.NUMERO_ORDEM DOCUMENTO,"),
        QStringLiteral(
            "       CASE WHEN P.ANO_PROCESSO IS NULL THEN NULL ELSE SUBSTR(P.ANO_PROCESSO || '/' "
            "|| P.NUMERO_PROCESSO, 1, 20) END PROCESSO_COMPRA,"),
        QStringLiteral("       ") + lateness + QStringLiteral(" ATRASO_CALCULADO,"),
        QStringLiteral("       O.VALOR_TOTAL * O.FATOR VALOR_TOTAL,"),
        QStringLiteral("       ROUND(SUM((I.QUANTIDADE - ") + capped +
            QStringLiteral(") * I.VALOR_UNITARIO * (1 + I.PERCENTUAL_IPI / 100.0)"),
        QStringLiteral("             * CASE WHEN COALESCE(I.DESCONTO_PERCENTUAL, 0) = 0 THEN 1 "
                       "ELSE 1 - I.DESCONTO_PERCENTUAL / 100.0 END"),
        QStringLiteral(
            "             - COALESCE(I.DESCONTO_VALOR, 0)) * O.FATOR, 2) PENDENTE_ABERTA,"),
        QStringLiteral("       SUM((I.QUANTIDADE - ") + capped +
            QStringLiteral(") * I.VALOR_UNITARIO * (1 + I.PERCENTUAL_IPI / 100.0)) * O.FATOR "
                           "PENDENTE_VENCIDA,"),
        QStringLiteral("       SUM(I.QUANTIDADE_RECEBIDA) QUANTIDADE_RECEBIDA,"),
        QStringLiteral("       SUM(") + capped +
            QStringLiteral(") QUANTIDADE_RECEBIDA_SOLICITADA,"),
        QStringLiteral("       SUM(I.QUANTIDADE) QUANTIDADE_PENDENTE,"),
        QStringLiteral("       D.DESCRICAO DESCRICAO_INDICE, O.VALOR_TOTAL VALOR_INDICE, O.FATOR "
                       "VALOR_CONVERSAO,"),
        QStringLiteral("       F.E_MAIL, E.GRAVAR_SENHA_AUTENTICACAO, E.SENHA_AUTENTICACAO, "
                       "E.UTILIZA_AUTENTICACAO_SERVIDOR,"),
        QStringLiteral(
            "       E.E_MAIL_COMPRADOR, E.POSSUI_CONEXAO_SEGURA_SSL, E.RAZAO_SOCIAL, E.FONE,"),
        QStringLiteral(
            "       E.SMTP HOST_SMTP, E.PORTA PORTA_SMTP, E.SMTP HOST_POP3, E.POP3 PORTA_POP3,"),
        QStringLiteral(
            "       COALESCE(E.ENDERECO, '') || ' ' || COALESCE(E.NUMERO, '') ENDERECO_EMPRESA,"),
        QStringLiteral("       F.RAZAO_SOCIAL NOME_FORNECEDOR, F.ID_ENTIDADE, 0 SEL,"),
        QStringLiteral("       CASE O.SITUACAO_REDESPACHO WHEN 'P' THEN 'Aguardando' WHEN 'F' THEN "
                       "'Conferência Física'"),
        QStringLiteral("            WHEN 'A' THEN 'Aceito' WHEN 'R' THEN 'Recusado' WHEN 'C' THEN "
                       "'Concluído' END SITUACAO_REDESPACHO"),
        QStringLiteral("  FROM (SELECT O.*, ") + indexFactor + QStringLiteral(" FATOR"),
        QStringLiteral("          FROM KORVA_MAT.ORDEM_COMPRA O WHERE O.CODIGO_FORNECEDOR = "
                       ":FORNECEDOR AND O.ENVIADA = 1) O"),
        QStringLiteral("  JOIN KORVA_FIN.INDICE D ON D.CODIGO_INDICE = O.CODIGO_INDICE"),
        QStringLiteral("  LEFT JOIN KORVA_MAT.PROCESSO_COMPRA P ON P.ANO_PROCESSO = O.ANO_PROCESSO "
                       "AND P.NUMERO_PROCESSO = O.NUMERO_PROCESSO"),
        QStringLiteral("  JOIN KORVA_MAT.ITEM_COMPRA I ON I.ANO_ORDEM_COMPRA = O.ANO_ORDEM_COMPRA "
                       "AND I.NUMERO_ORDEM_COMPRA = O.NUMERO_ORDEM_COMPRA"),
        QStringLiteral("  JOIN KORVA_MAT.MATERIAL M ON M.CODIGO_MATERIAL = I.CODIGO_MATERIAL"),
        QStringLiteral("  JOIN KORVA_MAT.GRUPO G ON G.CODIGO_FAMILIA = M.CODIGO_FAMILIA AND "
                       "G.CODIGO_GRUPO = M.CODIGO_GRUPO"),
        QStringLiteral("  JOIN KORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = O.CODIGO_EMPRESA"),
        QStringLiteral(
            "  JOIN KORVA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = O.CODIGO_FORNECEDOR"),
        QStringLiteral(" WHERE (:CODIGO_MATERIAL = 0 OR M.CODIGO_MATERIAL = :CODIGO_MATERIAL)"),
        QStringLiteral("   AND I.APROVADO = 1"),
        QStringLiteral("   AND (:CODIGO_EMPRESA = 0 OR O.CODIGO_EMPRESA = :CODIGO_EMPRESA)"),
        QStringLiteral(
            "   AND O.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS)"),
        QStringLiteral(" GROUP BY O.ANO_ORDEM_COMPRA, O.NUMERO_ORDEM_COMPRA, O.DATA_BAIXA, "
                       "O.USUARIO_BAIXA, O.JUSTIFICATIVA_BAIXA,"),
        QStringLiteral("          O.CODIGO_EMPRESA, O.DATA_EMISSAO, O.PREVISAO_ENTREGA, "
                       "O.PREVISAO_ENTREGA_ORIGINAL, O.OBSERVACAO_FOLLOWUP,"),
        QStringLiteral("          O.ID_INTEGRACAO, O.NUMERO_ORDEM, P.ANO_PROCESSO, "
                       "P.NUMERO_PROCESSO, O.VALOR_TOTAL, O.FATOR,"),
        QStringLiteral("          D.DESCRICAO, F.E_MAIL, E.GRAVAR_SENHA_AUTENTICACAO, "
                       "E.SENHA_AUTENTICACAO, E.UTILIZA_AUTENTICACAO_SERVIDOR,"),
        QStringLiteral("          E.E_MAIL_COMPRADOR, E.POSSUI_CONEXAO_SEGURA_SSL, E.RAZAO_SOCIAL, "
                       "E.FONE, E.SMTP, E.PORTA, E.POP3,"),
        QStringLiteral("          E.ENDERECO, E.NUMERO, F.RAZAO_SOCIAL, F.ID_ENTIDADE, "
                       "O.SITUACAO_REDESPACHO),"),
        QStringLiteral("LISTA AS ("),
        QStringLiteral("SELECT ") + list +
            QStringLiteral(
                ", ATRASO_CALCULADO ATRASO, PENDENTE_ABERTA VALOR_PENDENTE FROM BASE --ABERTAS"),
        QStringLiteral(" WHERE :ABERTO = 1 AND ATRASO_CALCULADO <= 0 AND DATA_BAIXA IS NULL AND "
                       "QUANTIDADE_RECEBIDA_SOLICITADA < QUANTIDADE_PENDENTE"),
        QStringLiteral("UNION ALL"),
        QStringLiteral("SELECT ") + list +
            QStringLiteral(", ATRASO_CALCULADO, PENDENTE_VENCIDA FROM BASE --VENCIDAS"),
        QStringLiteral(" WHERE :VENCIDO = 1 AND ATRASO_CALCULADO > 0 AND DATA_BAIXA IS NULL AND "
                       "QUANTIDADE_RECEBIDA_SOLICITADA < QUANTIDADE_PENDENTE"),
        QStringLiteral("UNION ALL"),
        QStringLiteral("SELECT ") + list + QStringLiteral(", 0, NULL FROM BASE --BAIXADAS"),
        QStringLiteral(" WHERE :BAIXADOS = 1 AND (DATA_BAIXA IS NOT NULL OR "
                       "QUANTIDADE_RECEBIDA_SOLICITADA >= QUANTIDADE_PENDENTE))"),
        QStringLiteral("SELECT LISTA.*,"),
        QStringLiteral("       (SELECT COUNT(DISTINCT ID) FROM LISTA) QUANTIDADE_ORDENS,"),
        QStringLiteral("       TRUNC(AVG(ATRASO) OVER ()) ATRASO_MEDIO,"),
        QStringLiteral("       SUM(VALOR_TOTAL) OVER () VALOR_TOTAL_GERAL,"),
        QStringLiteral("       SUM(VALOR_PENDENTE) OVER () VALOR_PENDENTE_GERAL"),
        QStringLiteral("  FROM LISTA")};
}

QStringList materiaisSql()
{
    const QString discount = QStringLiteral("CASE WHEN COALESCE(I.DESCONTO_PERCENTUAL, 0) = 0 THEN "
                                            "1 ELSE 1 - I.DESCONTO_PERCENTUAL / 100.0 END");
    return {
        QStringLiteral("SELECT /*PRG#1590*/ M.Codigo_Material, M.Nome,"),
        QStringLiteral("       COALESCE(I.codigo_unidade_medida, M.codigo_unidade_medida) "
                       "codigo_unidade_medida,"),
        QStringLiteral("       I.Valor_Unitario * :VALOR_CONVERSAO Valor_Unitario, I.Quantidade, "
                       "I.Quantidade_Recebida, I.id_item_compra,"),
        QStringLiteral(
            "       I.VALOR_TOTAL * I.PERCENTUAL_IPI / 100.0 * :VALOR_CONVERSAO IPI_VALOR_TOTAL,"),
        QStringLiteral("       ROUND(I.VALOR_TOTAL * I.DESCONTO_PERCENTUAL / 100.0 * "
                       ":VALOR_CONVERSAO, 2) + COALESCE(I.DESCONTO_VALOR, 0) DESCONTO_CALCULADO,"),
        QStringLiteral("       ROUND(I.VALOR_TOTAL * (1 + I.PERCENTUAL_IPI / 100.0) * ") +
            discount +
            QStringLiteral(" * :VALOR_CONVERSAO, 2) - COALESCE(I.DESCONTO_VALOR, 0) VALOR_TOTAL,"),
        QStringLiteral("       I.quantidade - I.quantidade_recebida quantidade_pendente, "
                       "F.lote_validade_compra,"),
        QStringLiteral("       I.Valor_Unitario Unitario_Indice, I.VALOR_UNITARIO * "
                       "I.PERCENTUAL_IPI / 100.0 IPI_VALOR_UNITARIO,"),
        QStringLiteral("       I.VALOR_TOTAL * (1 + I.PERCENTUAL_IPI / 100.0) * ") + discount +
            QStringLiteral(" - COALESCE(I.DESCONTO_VALOR, 0) TOTAL_INDICE,"),
        QStringLiteral("       I.NUMERO_ORDEM_COMPRA ORDEM_COMPRA,"),
        QStringLiteral("       SUM(CASE WHEN I.quantidade - I.quantidade_recebida > 0 THEN 1 ELSE "
                       "0 END) OVER () total_item_pendente,"),
        QStringLiteral("       COUNT(1) OVER () total_item_comprado"),
        QStringLiteral("  FROM KORVA_MAT.ITEM_COMPRA I"),
        QStringLiteral("  JOIN KORVA_MAT.MATERIAL M ON M.codigo_material = I.codigo_material"),
        QStringLiteral("  JOIN KORVA_MAT.FAMILIA F ON F.codigo_familia = M.codigo_familia"),
        QStringLiteral("  JOIN KORVA_MAT.GRUPO G ON G.codigo_familia = M.codigo_familia AND "
                       "G.codigo_grupo = M.codigo_grupo"),
        QStringLiteral(" WHERE I.Ano_Ordem_Compra = :ano_compra AND I.Numero_Ordem_Compra = "
                       ":ordem_compra AND I.APROVADO = 1"),
        QStringLiteral("   AND (:CODIGO_MATERIAL = 0 OR M.CODIGO_MATERIAL = :CODIGO_MATERIAL)"),
        QStringLiteral(" ORDER BY M.Nome")};
}

QStringList entregaFuturaSql()
{
    return {QStringLiteral("SELECT /*PRG# 1590*/ * FROM KORVA_MAT.ITEM_COMPRA_ENTREGA_FUTURA ORDER "
                           "BY ID_ITEM_COMPRA")};
}

} // namespace korva::followup
