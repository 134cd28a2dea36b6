#include "Otif.h"

#include "platform/db/Query.h"
#include "platform/format/Format.h"

namespace korva::followup::otif {

namespace {

// The summary's rows of the orders in the scope promised in the period (against either
// promise), each with whether it counts as due against each promise: the promised day in the
// period and before today. The summary keeps the days without their time, so the comparisons are
// of calendar days on both engines. One supplier's rows are found by its key, not by reading
// every supplier's orders (a condition that also takes 0 for every supplier makes the engines
// read them all).
QString dueOrders(bool oneSupplier)
{
    return QStringLiteral(R"(
SELECT R.*,
       CASE WHEN R.PROMESSA_ORIGINAL >= :DE AND R.PROMESSA_ORIGINAL <= :ATE
                 AND R.PROMESSA_ORIGINAL < (SELECT trunc_date(sysdate()) FROM dual)
            THEN 1 ELSE 0 END DEVIDA_ORIGINAL,
       CASE WHEN R.PROMESSA_ATUAL >= :DE AND R.PROMESSA_ATUAL <= :ATE
                 AND R.PROMESSA_ATUAL < (SELECT trunc_date(sysdate()) FROM dual)
            THEN 1 ELSE 0 END DEVIDA_ATUAL,
       R.LINHAS - R.NO_PRAZO_ORIGINAL - R.INCOMPLETAS - R.PENDENTES - R.DESCONHECIDAS
         FORA_DO_PRAZO_ORIGINAL,
       R.LINHAS - R.NO_PRAZO_ATUAL - R.INCOMPLETAS - R.PENDENTES - R.DESCONHECIDAS
         FORA_DO_PRAZO_ATUAL,
       CASE WHEN R.DATA_BAIXA < R.PROMESSA_ORIGINAL THEN R.INCOMPLETAS ELSE 0 END
         DISPENSADAS_ORIGINAL,
       CASE WHEN R.DATA_BAIXA < R.PROMESSA_ATUAL THEN R.INCOMPLETAS ELSE 0 END
         DISPENSADAS_ATUAL
  FROM KORVA_MAT.ORDEM_COMPRA_ENTREGA_RESUMO R
 WHERE %1
   AND (:EMPRESA = 0 OR R.CODIGO_EMPRESA = :EMPRESA)
   AND R.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM KORVA.EMPRESAS_PERMITIDAS)
   AND ((R.PROMESSA_ORIGINAL >= :DE AND R.PROMESSA_ORIGINAL <= :ATE)
     OR (R.PROMESSA_ATUAL >= :DE AND R.PROMESSA_ATUAL <= :ATE)))")
        .arg(oneSupplier
                 ? QStringLiteral("R.CODIGO_FORNECEDOR = :FORNECEDOR")
                 : QStringLiteral("(:FORNECEDOR = 0 OR R.CODIGO_FORNECEDOR = :FORNECEDOR)"));
}

// The counts of one promise (kind ORIGINAL or ATUAL) over a group of the rows above. The lines of
// an order the buyer wrote off before the promised day (DISPENSADAS: no longer needed) are not
// the supplier's doing: left out of what was due; written off on the day or after, short.
QString counts(const QString &kind)
{
    return QStringLiteral(R"(SUM(DEVIDA_%1 * (LINHAS - DISPENSADAS_%1)) DEVIDAS_%1,
       SUM(DEVIDA_%1 * NO_PRAZO_%1) NO_PRAZO_%1,
       SUM(DEVIDA_%1 * FORA_DO_PRAZO_%1) ATRASADAS_%1,
       SUM(DEVIDA_%1 * (INCOMPLETAS - DISPENSADAS_%1)) INCOMPLETAS_%1,
       SUM(DEVIDA_%1 * PENDENTES) VENCIDAS_%1,
       SUM(DEVIDA_%1 * DESCONHECIDAS) DESCONHECIDAS_%1)")
        .arg(kind);
}

Counts readCounts(db::Query &q, const QString &kind)
{
    auto n = [&](const char *name) {
        return int(q.fieldByName(QString::fromLatin1(name) + u'_' + kind).asInteger());
    };
    Counts c;
    c.due = n("DEVIDAS");
    c.onTime = n("NO_PRAZO");
    c.late = n("ATRASADAS");
    c.shortLines = n("INCOMPLETAS");
    c.openOverdue = n("VENCIDAS");
    c.unknown = n("DESCONHECIDAS");
    return c;
}

const QString original = QStringLiteral("ORIGINAL");
const QString current = QStringLiteral("ATUAL");

} // namespace

Period lastTwelveMonths(const QDate &today)
{
    return {today.addMonths(-12).addDays(1), today};
}

std::optional<double> Counts::percent() const
{
    const int known = due - unknown;
    if (known <= 0)
        return std::nullopt;
    return 100.0 * onTime / known;
}

QString text(const Counts &counts)
{
    const auto p = counts.percent();
    return p ? format::fixedText(*p, 1) + QStringLiteral(" %") : QStringLiteral("sem dados");
}

void bindParameters(db::Query &q, const Period &period, const Scope &scope)
{
    q.paramByName(QStringLiteral("DE")).setAsDate(period.from);
    q.paramByName(QStringLiteral("ATE")).setAsDate(period.to);
    q.paramByName(QStringLiteral("EMPRESA")).setAsInteger(scope.company);
    q.paramByName(QStringLiteral("FORNECEDOR")).setAsInteger(scope.supplier);
}

QString suppliersSql(bool oneSupplier)
{
    return QStringLiteral(R"(
SELECT S.*,
       CASE WHEN S.DEVIDAS_ORIGINAL = S.DESCONHECIDAS_ORIGINAL THEN NULL
            ELSE 100.0 * S.NO_PRAZO_ORIGINAL / (S.DEVIDAS_ORIGINAL - S.DESCONHECIDAS_ORIGINAL)
       END OTIF_ORIGINAL,
       CASE WHEN S.DEVIDAS_ATUAL = S.DESCONHECIDAS_ATUAL THEN NULL
            ELSE 100.0 * S.NO_PRAZO_ATUAL / (S.DEVIDAS_ATUAL - S.DESCONHECIDAS_ATUAL)
       END OTIF_ATUAL
  FROM (SELECT CODIGO_FORNECEDOR,
       %2,
       %3
          FROM (%1) X
         GROUP BY CODIGO_FORNECEDOR) S)")
        .arg(dueOrders(oneSupplier), counts(original), counts(current));
}

QHash<int, Score> scores(const Period &period, const Scope &scope)
{
    db::Query q;
    q.setSql(suppliersSql(scope.supplier != 0));
    bindParameters(q, period, scope);
    q.open();
    QHash<int, Score> result;
    result.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next())
        result.insert(int(q.fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asInteger()),
                      {readCounts(q, original), readCounts(q, current)});
    return result;
}

Score score(const Period &period, const Scope &scope)
{
    return scores(period, scope).value(scope.supplier);
}

QString ordersSql(bool loweringOnly)
{
    return QStringLiteral(R"(
SELECT H.*
  FROM (SELECT G.*, G.ANO_ORDEM_COMPRA || '/' || G.NUMERO_ORDEM_COMPRA ORDEM_COMPRA,
               G.ATRASADAS_ORIGINAL + G.INCOMPLETAS_ORIGINAL + G.VENCIDAS_ORIGINAL FORA_ORIGINAL,
               G.ATRASADAS_ATUAL + G.INCOMPLETAS_ATUAL + G.VENCIDAS_ATUAL FORA_ATUAL
          FROM (SELECT X.ANO_ORDEM_COMPRA, X.NUMERO_ORDEM_COMPRA, O.NUMERO_ORDEM,
                       X.PROMESSA_ORIGINAL, X.PROMESSA_ATUAL,
       %2,
       %3
                  FROM (%1) X
                  JOIN KORVA_MAT.ORDEM_COMPRA O ON O.ANO_ORDEM_COMPRA = X.ANO_ORDEM_COMPRA
                                               AND O.NUMERO_ORDEM_COMPRA = X.NUMERO_ORDEM_COMPRA
                 GROUP BY X.ANO_ORDEM_COMPRA, X.NUMERO_ORDEM_COMPRA, O.NUMERO_ORDEM,
                          X.PROMESSA_ORIGINAL, X.PROMESSA_ATUAL) G) H
 WHERE %4
 ORDER BY H.FORA_ORIGINAL + H.FORA_ATUAL DESC, H.ANO_ORDEM_COMPRA, H.NUMERO_ORDEM_COMPRA)")
        .arg(dueOrders(false), counts(original), counts(current),
             loweringOnly ? QStringLiteral("H.FORA_ORIGINAL > 0 OR H.FORA_ATUAL > 0")
                          : QStringLiteral("1 = 1"));
}

} // namespace korva::followup::otif
