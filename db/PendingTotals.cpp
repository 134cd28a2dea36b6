// What the follow-up reads so that its cost follows what is still owed, not the years of orders
// behind it, kept by triggers on both engines in the transaction of each change:
//   - korva_mat.ordem_compra_pendente: the orders still owed (sent, not written off, an approved
//     line received below its quantity), with their supplier and company. The statements that
//     list pending orders start from it and check each order's lines as before.
//   - korva_mat.fornecedor_ordem_total: per supplier and company, the sent orders that have a
//     line of a grouped material: how many, their value in money (the order's value times its
//     index factor, as the follow-up works it out) and the earliest promise.
// Quantities compare exactly as the statements compare them. The index factor comes from the
// ERP's routines (valor_indice_futuro of the latest payment date), which SQLite runs on every
// connection, so that a SQLite trigger can reach the index values of another file.
#include "ErpDatabase.h"
#include "SchemaParts.h"

namespace korva::erpdb {

namespace {

// How the statements below name the tables (`t`, empty inside a SQLite trigger of korva_mat),
// the routine of an order's latest payment and the factor worked out with it.
struct Names
{
    QString t;
    QString payment;
    QString factor;
    bool pg = false;
    // An order's value in money, `value` times `factor` (null: 1). PostgreSQL's numeric is exact;
    // SQLite's doubles are kept to six places, each order's as every sum of them, so that a total
    // moved by differences stays the sum worked out afresh, to the last digit.
    QString money(const QString &value, const QString &factorOf) const
    {
        return pg ? QStringLiteral("%1 * COALESCE(%2, 1)").arg(value, factorOf)
                  : QStringLiteral("ROUND(%1 * COALESCE(%2, 1), 6)").arg(value, factorOf);
    }
    // a sum of money as kept
    QString kept(const QString &sum) const
    {
        return pg ? sum : QStringLiteral("ROUND(%1, 6)").arg(sum);
    }
    // the order's factor with its row named `row` instead of O
    QString factorOf(const QString &row) const
    {
        return QString(factor).replace(QStringLiteral("O."), row + u'.');
    }
};

Names namesFor(engines::Kind kind, bool inTrigger)
{
    const bool pg = kind == engines::Kind::PostgreSQL;
    const QString payment = pg ? QStringLiteral("korva_mat.pkg_ordem_compra_maior_data_pagamento")
                               : QStringLiteral("pkg_ordem_compra_maior_data_pagamento");
    return {pg || !inTrigger ? QStringLiteral("korva_mat.") : QString(), payment,
            QStringLiteral("%1valor_indice_futuro(O.codigo_indice, %2(O.numero_ordem_compra, "
                           "O.ano_ordem_compra), O.data_emissao)")
                .arg(pg ? QStringLiteral("korva_fin.") : QString(), payment),
            pg};
}

// The pending rows of the orders matching `condition` (on O).
QString pendingRows(const Names &n, const QString &condition)
{
    return QStringLiteral(R"(
INSERT INTO %1ordem_compra_pendente (ano_ordem_compra, numero_ordem_compra, codigo_fornecedor,
                                     codigo_empresa)
SELECT O.ano_ordem_compra, O.numero_ordem_compra, O.codigo_fornecedor, O.codigo_empresa
  FROM %1ordem_compra O
 WHERE O.enviada = 1 AND O.data_baixa IS NULL AND (%2)
   AND EXISTS (SELECT 1 FROM %1item_compra I
                WHERE I.ano_ordem_compra = O.ano_ordem_compra
                  AND I.numero_ordem_compra = O.numero_ordem_compra
                  AND I.aprovado = 1 AND I.quantidade_recebida < I.quantidade);
)")
        .arg(n.t, condition);
}

// One order's pending row made right again, its key given as two expressions.
QString pendingRefresh(const Names &n, const QString &year, const QString &number)
{
    return QStringLiteral("DELETE FROM %1ordem_compra_pendente WHERE ano_ordem_compra = %2 AND "
                          "numero_ordem_compra = %3;")
               .arg(n.t, year, number) +
           pendingRows(n, QStringLiteral("O.ano_ordem_compra = %1 AND O.numero_ordem_compra = %2")
                              .arg(year, number));
}

// The order `order` names (O, NEW) has a line of a material that stands in a group: it counts in
// its supplier's totals.
QString countedOrder(const Names &n, const QString &order)
{
    return QStringLiteral(
               "EXISTS (SELECT 1 FROM %1item_compra I JOIN %1material M ON "
               "M.codigo_material = I.codigo_material JOIN %1grupo G ON G.codigo_familia "
               "= M.codigo_familia AND G.codigo_grupo = M.codigo_grupo WHERE "
               "I.ano_ordem_compra = %2.ano_ordem_compra AND I.numero_ordem_compra = "
               "%2.numero_ordem_compra)")
        .arg(n.t, order);
}

// The totals rows of the suppliers and companies whose orders match `condition` (on O).
QString totalRows(const Names &n, const QString &condition)
{
    return QStringLiteral(R"(
INSERT INTO %1fornecedor_ordem_total (codigo_fornecedor, codigo_empresa, quantidade, valor_total,
                                      data_entrega)
SELECT O.codigo_fornecedor, O.codigo_empresa, COUNT(*), %2, MIN(O.previsao_entrega)
  FROM %1ordem_compra O
 WHERE O.enviada = 1 AND (%3)
   AND %4
 GROUP BY O.codigo_fornecedor, O.codigo_empresa;
)")
        .arg(n.t,
             n.kept(
                 QStringLiteral("SUM(%1)").arg(n.money(QStringLiteral("O.valor_total"), n.factor))),
             condition, countedOrder(n, QStringLiteral("O")));
}

// One supplier's row of one company made right again.
QString totalRefresh(const Names &n, const QString &supplier, const QString &company)
{
    return QStringLiteral("DELETE FROM %1fornecedor_ordem_total WHERE codigo_fornecedor = %2 AND "
                          "codigo_empresa = %3;")
               .arg(n.t, supplier, company) +
           totalRows(n, QStringLiteral("O.codigo_fornecedor = %1 AND O.codigo_empresa = %2")
                            .arg(supplier, company));
}

// The rows of every supplier and company `groups` selects (codigo_fornecedor, codigo_empresa).
QString totalRefreshAll(const Names &n, const QString &groups)
{
    return QStringLiteral("DELETE FROM %1fornecedor_ordem_total WHERE (codigo_fornecedor, "
                          "codigo_empresa) IN (%2);")
               .arg(n.t, groups) +
           totalRows(n,
                     QStringLiteral("(O.codigo_fornecedor, O.codigo_empresa) IN (%1)").arg(groups));
}

// An order whose value alone changed moves its supplier's total by the difference in money
// (its factor is the order's own, unchanged): one row, whatever the supplier's history.
QString valueShift(const Names &n)
{
    return QStringLiteral("UPDATE %1fornecedor_ordem_total SET valor_total = %2 WHERE "
                          "codigo_fornecedor = NEW.codigo_fornecedor AND codigo_empresa = "
                          "NEW.codigo_empresa AND %3;")
        .arg(n.t,
             n.kept(QStringLiteral("valor_total + %1 - %2")
                        .arg(n.money(QStringLiteral("COALESCE(NEW.valor_total, 0)"),
                                     n.factorOf(QStringLiteral("NEW"))),
                             n.money(QStringLiteral("COALESCE(OLD.valor_total, 0)"),
                                     n.factorOf(QStringLiteral("NEW"))))),
             countedOrder(n, QStringLiteral("NEW")));
}

// An order whose promise alone moved, in plain SQL (any SQLite client runs it). The supplier's
// earliest promise is worked out again from its orders only when the order may have held it (its
// old promise was the earliest); a promise moved before the earliest is the new earliest; any
// other move leaves it; an order that does not count moves nothing. So a promise moved costs one
// row, whatever the supplier's history.
QString promiseRefresh(const Names &n)
{
    const QString mayHaveHeld = QStringLiteral(
        "(OLD.previsao_entrega IS NOT NULL AND (data_entrega IS NULL OR OLD.previsao_entrega <= "
        "data_entrega))");
    const QString earlier = QStringLiteral(
        "(NEW.previsao_entrega IS NOT NULL AND (data_entrega IS NULL OR NEW.previsao_entrega < "
        "data_entrega))");
    return QStringLiteral(
               "UPDATE %1fornecedor_ordem_total SET data_entrega = CASE WHEN %3 THEN (SELECT "
               "MIN(O.previsao_entrega) FROM %1ordem_compra O WHERE O.codigo_fornecedor = "
               "NEW.codigo_fornecedor AND O.codigo_empresa = NEW.codigo_empresa AND O.enviada = 1 "
               "AND %2) ELSE NEW.previsao_entrega END WHERE codigo_fornecedor = "
               "NEW.codigo_fornecedor AND codigo_empresa = NEW.codigo_empresa AND (%3 OR %4) AND "
               "%5;")
        .arg(n.t, countedOrder(n, QStringLiteral("O")), mayHaveHeld, earlier,
             countedOrder(n, QStringLiteral("NEW")));
}

// A line's material is in a group.
QString grouped(const Names &n, const QString &row)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM %1material M JOIN %1grupo G ON G.codigo_familia "
                          "= M.codigo_familia AND G.codigo_grupo = M.codigo_grupo WHERE "
                          "M.codigo_material = %2.codigo_material)")
        .arg(n.t, row);
}

// Another line of the same order has a grouped material.
QString otherGrouped(const Names &n, const QString &row)
{
    return QStringLiteral(
               "EXISTS (SELECT 1 FROM %1item_compra X JOIN %1material M ON M.codigo_material = "
               "X.codigo_material JOIN %1grupo G ON G.codigo_familia = M.codigo_familia AND "
               "G.codigo_grupo = M.codigo_grupo WHERE X.ano_ordem_compra = %2.ano_ordem_compra "
               "AND X.numero_ordem_compra = %2.numero_ordem_compra AND X.id_item_compra <> "
               "%2.id_item_compra)")
        .arg(n.t, row);
}

// A line counts as owed.
QString owedLine(const QString &row)
{
    return QStringLiteral("CASE WHEN %1.aprovado = 1 AND %1.quantidade_recebida < %1.quantidade "
                          "THEN 1 ELSE 0 END")
        .arg(row);
}

// The suppliers and companies of the sent orders that hold a line of material or group.
QString groupsWithMaterial(const Names &n, const QString &materialCondition)
{
    return QStringLiteral("SELECT DISTINCT O2.codigo_fornecedor, O2.codigo_empresa FROM "
                          "%1ordem_compra O2 JOIN %1item_compra I2 ON I2.ano_ordem_compra = "
                          "O2.ano_ordem_compra AND I2.numero_ordem_compra = O2.numero_ordem_compra "
                          "JOIN %1material M2 ON M2.codigo_material = I2.codigo_material WHERE "
                          "O2.enviada = 1 AND %2")
        .arg(n.t, materialCondition);
}

QString groupsWithPaymentForm(const Names &n, const QString &form)
{
    return QStringLiteral("SELECT DISTINCT O2.codigo_fornecedor, O2.codigo_empresa FROM "
                          "%1ordem_compra O2 JOIN %1pagamento_ordem P2 ON P2.ano_ordem_compra = "
                          "O2.ano_ordem_compra AND P2.numero_ordem_compra = O2.numero_ordem_compra "
                          "WHERE O2.enviada = 1 AND P2.codigo_forma_pagamento = %2")
        .arg(n.t, form);
}

// The keys (K) of the orders in the index that can be paid on or after `day`. An order's latest
// payment is a payment line's own date, or its issue day plus the payment form's days, or without
// payment lines its issue day; so they are among those issued at most the longest form's days
// (and one) before the day and those with a payment line dated on or after it, and only those are
// read: a new day's value costs what the recent orders cost, not the years of orders in the index.
QString payableFrom(engines::Kind kind, const QString &t, const QString &index, const QString &day)
{
    // (no fewer than none: an order without payment lines is paid on its issue day)
    const QString longestForm =
        kind == engines::Kind::PostgreSQL
            ? QStringLiteral("(SELECT GREATEST(COALESCE(MAX(F3.dias), 0), 0) + 1 FROM "
                             "%1forma_pagamento F3)")
                  .arg(t)
            : QStringLiteral("(SELECT MAX(COALESCE(MAX(F3.dias), 0), 0) + 1 FROM "
                             "%1forma_pagamento F3)")
                  .arg(t);
    const QString earliestIssue =
        kind == engines::Kind::PostgreSQL
            ? QStringLiteral("%1 - %2 * INTERVAL '1 day'").arg(day, longestForm)
            : QStringLiteral("date(%1, '-' || %2 || ' days')").arg(day, longestForm);
    return QStringLiteral("(SELECT O3.ano_ordem_compra, O3.numero_ordem_compra FROM "
                          "%1ordem_compra O3 WHERE O3.codigo_indice = %2 AND O3.data_emissao >= "
                          "%4 UNION SELECT P3.ano_ordem_compra, P3.numero_ordem_compra FROM "
                          "%1pagamento_ordem P3 WHERE P3.data >= %3) K")
        .arg(t, index, day, earliestIssue);
}

// The suppliers and companies whose orders in the index may take another factor after a value
// of the index changed on `day` (null: every order of the index): those paid on or after it.
QString groupsOfIndex(engines::Kind kind, const QString &t, const QString &payment,
                      const QString &index, const QString &day)
{
    return QStringLiteral(
               "SELECT O2.codigo_fornecedor, O2.codigo_empresa FROM %1ordem_compra O2 WHERE %4 IS "
               "NULL AND O2.enviada = 1 AND O2.codigo_indice = %3 UNION SELECT "
               "O2.codigo_fornecedor, O2.codigo_empresa FROM %5 JOIN %1ordem_compra O2 ON "
               "O2.ano_ordem_compra = K.ano_ordem_compra AND O2.numero_ordem_compra = "
               "K.numero_ordem_compra WHERE O2.enviada = 1 AND O2.codigo_indice = %3 AND "
               "COALESCE(%2(O2.numero_ordem_compra, O2.ano_ordem_compra), O2.data_emissao) >= %4")
        .arg(t, payment, index, day, payableFrom(kind, t, index, day));
}

// The counted orders (O) whose factor is the index's value of `day`: paid on or after the day and
// before the index's next value, the index not a currency (whose factor is always 1).
QString repricedOrders(engines::Kind kind, const Names &n, const QString &payment,
                       const QString &index, const QString &day)
{
    const QString paid =
        QStringLiteral("COALESCE(%1(O.numero_ordem_compra, O.ano_ordem_compra), O.data_emissao)")
            .arg(payment);
    return QStringLiteral(
               "FROM %1 JOIN %2ordem_compra O ON O.ano_ordem_compra = K.ano_ordem_compra AND "
               "O.numero_ordem_compra = K.numero_ordem_compra WHERE O.enviada = 1 AND "
               "O.codigo_indice = %3 AND %5 >= %4 AND NOT EXISTS (SELECT 1 FROM "
               "korva_fin.indice_valor V4 WHERE V4.codigo_indice = %3 AND V4.data > %4 AND "
               "V4.data <= %5) AND (SELECT COALESCE(I4.moeda, 0) FROM korva_fin.indice I4 WHERE "
               "I4.codigo_indice = %3) <> 1 AND %6")
        .arg(payableFrom(kind, n.t, index, day), n.t, index, day, paid,
             countedOrder(n, QStringLiteral("O")));
}

// A value of an index added, changed or removed, its day kept: the orders whose factor it is go
// from one factor to the other (`before` and `after`), and their suppliers' totals move by their
// value in money at one less at the other, one statement whatever the history.
QString indexValueShiftSql(engines::Kind kind, const Names &n, const QString &payment,
                           const QString &index, const QString &day, const QString &before,
                           const QString &after)
{
    const QString shift =
        n.pg ? QStringLiteral("SUM(O.valor_total) * ((%1) - (%2))").arg(after, before)
             : QStringLiteral("SUM(%1 - %2)")
                   .arg(n.money(QStringLiteral("O.valor_total"), after),
                        n.money(QStringLiteral("O.valor_total"), before));
    return QStringLiteral("UPDATE %1fornecedor_ordem_total AS T SET valor_total = %4 FROM "
                          "(SELECT O.codigo_fornecedor, O.codigo_empresa, %2 deslocamento %3 "
                          "GROUP BY O.codigo_fornecedor, O.codigo_empresa) S WHERE "
                          "T.codigo_fornecedor = S.codigo_fornecedor AND T.codigo_empresa = "
                          "S.codigo_empresa")
        .arg(n.t, shift, repricedOrders(kind, n, payment, index, day),
             n.kept(QStringLiteral("valor_total + S.deslocamento")));
}

// The index's value before `day` (1 when it has none, as the factor is taken).
QString valueBefore(const QString &index, const QString &day)
{
    return QStringLiteral("COALESCE((SELECT V5.valor FROM korva_fin.indice_valor V5 WHERE "
                          "V5.codigo_indice = %1 AND V5.data < %2 ORDER BY V5.data DESC LIMIT "
                          "1), 1)")
        .arg(index, day);
}

const QString changedOrder =
    QStringLiteral("OLD.ano_ordem_compra <> NEW.ano_ordem_compra OR OLD.numero_ordem_compra <> "
                   "NEW.numero_ordem_compra");

// ---- SQLite ---------------------------------------------------------------------------------

QStringList sqliteTriggers()
{
    const Names n = namesFor(engines::Kind::SQLite, true);
    struct Trigger
    {
        const char *schema;
        const char *name;
        QString event;
        QString when;
        QString body;
    };
    auto orderOf = [](const char *row, const char *column) {
        return QStringLiteral("(SELECT X.%1 FROM ordem_compra X WHERE X.ano_ordem_compra = "
                              "%2.ano_ordem_compra AND X.numero_ordem_compra = "
                              "%2.numero_ordem_compra)")
            .arg(QLatin1String(column), QLatin1String(row));
    };
    auto refreshOrderOf = [&](const char *row) {
        return totalRefresh(n, orderOf(row, "codigo_fornecedor"), orderOf(row, "codigo_empresa"));
    };
    const QString pendingNew = pendingRefresh(n, QStringLiteral("NEW.ano_ordem_compra"),
                                              QStringLiteral("NEW.numero_ordem_compra"));
    const QString pendingOld = pendingRefresh(n, QStringLiteral("OLD.ano_ordem_compra"),
                                              QStringLiteral("OLD.numero_ordem_compra"));
    // the order moved to another supplier, company, index or issue day, or was sent or taken
    // back: both suppliers' rows are worked out again
    const QString orderMoved =
        QStringLiteral(
            "OLD.enviada IS NOT NEW.enviada OR OLD.codigo_fornecedor IS NOT NEW.codigo_fornecedor "
            "OR OLD.codigo_empresa IS NOT NEW.codigo_empresa OR OLD.codigo_indice IS NOT "
            "NEW.codigo_indice OR OLD.data_emissao IS NOT NEW.data_emissao OR ") +
        changedOrder;
    const QString orderPendingChanged =
        QStringLiteral(
            "OLD.enviada IS NOT NEW.enviada OR OLD.data_baixa IS NOT NEW.data_baixa OR "
            "OLD.codigo_fornecedor IS NOT NEW.codigo_fornecedor OR OLD.codigo_empresa IS NOT "
            "NEW.codigo_empresa OR ") +
        changedOrder;
    const QList<Trigger> triggers{
        {"korva_mat", "tr_pendente_oc_i", QStringLiteral("AFTER INSERT ON ordem_compra"),
         QStringLiteral("NEW.enviada = 1"),
         pendingNew + totalRefresh(n, QStringLiteral("NEW.codigo_fornecedor"),
                                   QStringLiteral("NEW.codigo_empresa"))},
        {"korva_mat", "tr_pendente_oc_u",
         QStringLiteral("AFTER UPDATE OF enviada, data_baixa, codigo_fornecedor, codigo_empresa, "
                        "ano_ordem_compra, numero_ordem_compra ON ordem_compra"),
         orderPendingChanged, pendingOld + pendingNew},
        {"korva_mat", "tr_total_oc_u",
         QStringLiteral("AFTER UPDATE OF enviada, codigo_fornecedor, codigo_empresa, "
                        "codigo_indice, data_emissao, ano_ordem_compra, numero_ordem_compra ON "
                        "ordem_compra"),
         orderMoved,
         totalRefresh(n, QStringLiteral("OLD.codigo_fornecedor"),
                      QStringLiteral("OLD.codigo_empresa")) +
             totalRefresh(n, QStringLiteral("NEW.codigo_fornecedor"),
                          QStringLiteral("NEW.codigo_empresa"))},
        {"korva_mat", "tr_total_oc_v",
         QStringLiteral("AFTER UPDATE OF valor_total ON ordem_compra"),
         QStringLiteral("NEW.enviada = 1 AND OLD.valor_total IS NOT NEW.valor_total AND NOT (%1)")
             .arg(orderMoved),
         valueShift(n)},
        // a promise moved changes no value in money: plain SQL, which any SQLite client runs
        // (the others need the ERP's routines, which every program of this system registers)
        {"korva_mat", "tr_total_oc_p",
         QStringLiteral("AFTER UPDATE OF previsao_entrega ON ordem_compra"),
         QStringLiteral("NEW.enviada = 1 AND OLD.previsao_entrega IS NOT NEW.previsao_entrega AND "
                        "NOT (%1)")
             .arg(orderMoved),
         promiseRefresh(n)},
        {"korva_mat", "tr_pendente_oc_d", QStringLiteral("AFTER DELETE ON ordem_compra"),
         QStringLiteral("OLD.enviada = 1"),
         pendingOld + totalRefresh(n, QStringLiteral("OLD.codigo_fornecedor"),
                                   QStringLiteral("OLD.codigo_empresa"))},
        {"korva_mat", "tr_pendente_ic_i", QStringLiteral("AFTER INSERT ON item_compra"),
         owedLine(QStringLiteral("NEW")) + QStringLiteral(" = 1"), pendingNew},
        {"korva_mat", "tr_pendente_ic_u",
         QStringLiteral("AFTER UPDATE OF quantidade, quantidade_recebida, aprovado, "
                        "ano_ordem_compra, numero_ordem_compra ON item_compra"),
         QStringLiteral("(%1) <> (%2) OR %3")
             .arg(owedLine(QStringLiteral("OLD")), owedLine(QStringLiteral("NEW")), changedOrder),
         pendingOld + pendingNew},
        {"korva_mat", "tr_pendente_ic_d", QStringLiteral("AFTER DELETE ON item_compra"),
         owedLine(QStringLiteral("OLD")) + QStringLiteral(" = 1"), pendingOld},
        // a line decides its order's count only when it is the order's first or last of a
        // grouped material
        {"korva_mat", "tr_total_ic_i", QStringLiteral("AFTER INSERT ON item_compra"),
         grouped(n, QStringLiteral("NEW")) + QStringLiteral(" AND NOT ") +
             otherGrouped(n, QStringLiteral("NEW")),
         refreshOrderOf("NEW")},
        {"korva_mat", "tr_total_ic_u",
         QStringLiteral("AFTER UPDATE OF codigo_material, ano_ordem_compra, numero_ordem_compra "
                        "ON item_compra"),
         QStringLiteral("OLD.codigo_material IS NOT NEW.codigo_material OR ") + changedOrder,
         refreshOrderOf("OLD") + refreshOrderOf("NEW")},
        {"korva_mat", "tr_total_ic_d", QStringLiteral("AFTER DELETE ON item_compra"),
         grouped(n, QStringLiteral("OLD")) + QStringLiteral(" AND NOT ") +
             otherGrouped(n, QStringLiteral("OLD")),
         refreshOrderOf("OLD")},
        {"korva_mat", "tr_total_po_i", QStringLiteral("AFTER INSERT ON pagamento_ordem"), QString(),
         refreshOrderOf("NEW")},
        {"korva_mat", "tr_total_po_u", QStringLiteral("AFTER UPDATE ON pagamento_ordem"), QString(),
         refreshOrderOf("OLD") + refreshOrderOf("NEW")},
        {"korva_mat", "tr_total_po_d", QStringLiteral("AFTER DELETE ON pagamento_ordem"), QString(),
         refreshOrderOf("OLD")},
        {"korva_mat", "tr_total_fp_u", QStringLiteral("AFTER UPDATE OF dias ON forma_pagamento"),
         QStringLiteral("OLD.dias IS NOT NEW.dias"),
         totalRefreshAll(n,
                         groupsWithPaymentForm(n, QStringLiteral("NEW.codigo_forma_pagamento")))},
        {"korva_mat", "tr_total_mat_u",
         QStringLiteral("AFTER UPDATE OF codigo_familia, codigo_grupo ON material"),
         QStringLiteral("OLD.codigo_familia IS NOT NEW.codigo_familia OR OLD.codigo_grupo IS NOT "
                        "NEW.codigo_grupo"),
         totalRefreshAll(
             n, groupsWithMaterial(n, QStringLiteral("M2.codigo_material = NEW.codigo_material")))},
        {"korva_mat", "tr_total_gr_i", QStringLiteral("AFTER INSERT ON grupo"), QString(),
         totalRefreshAll(n, groupsWithMaterial(n, QStringLiteral("M2.codigo_familia = "
                                                                 "NEW.codigo_familia AND "
                                                                 "M2.codigo_grupo = "
                                                                 "NEW.codigo_grupo")))},
        // a group's key moved (possible with foreign keys off): both of its materials' orders
        {"korva_mat", "tr_total_gr_u",
         QStringLiteral("AFTER UPDATE OF codigo_familia, codigo_grupo ON grupo"),
         QStringLiteral("OLD.codigo_familia IS NOT NEW.codigo_familia OR OLD.codigo_grupo IS NOT "
                        "NEW.codigo_grupo"),
         totalRefreshAll(n, groupsWithMaterial(n, QStringLiteral("(M2.codigo_familia = "
                                                                 "OLD.codigo_familia AND "
                                                                 "M2.codigo_grupo = "
                                                                 "OLD.codigo_grupo) OR "
                                                                 "(M2.codigo_familia = "
                                                                 "NEW.codigo_familia AND "
                                                                 "M2.codigo_grupo = "
                                                                 "NEW.codigo_grupo)")))},
        {"korva_mat", "tr_total_gr_d", QStringLiteral("AFTER DELETE ON grupo"), QString(),
         totalRefreshAll(n, groupsWithMaterial(n, QStringLiteral("M2.codigo_familia = "
                                                                 "OLD.codigo_familia AND "
                                                                 "M2.codigo_grupo = "
                                                                 "OLD.codigo_grupo")))},
        // the index values live in another file: a routine of the connection writes the totals
        // (a value's own change moves the totals of the orders whose factor it is; a value moved
        // to another day or index works the rows of every order it may touch out again; an INSERT
        // OR REPLACE fires no delete trigger, so it is no way to write a value)
        {"korva_fin", "tr_total_iv_i", QStringLiteral("AFTER INSERT ON indice_valor"), QString(),
         QStringLiteral(
             "SELECT fornecedor_ordem_total_valor(NEW.codigo_indice, NEW.data, NULL, NEW.valor);")},
        {"korva_fin", "tr_total_iv_u", QStringLiteral("AFTER UPDATE ON indice_valor"),
         QStringLiteral("OLD.codigo_indice IS NEW.codigo_indice AND OLD.data IS NEW.data AND "
                        "OLD.valor IS NOT NEW.valor"),
         QStringLiteral("SELECT fornecedor_ordem_total_valor(NEW.codigo_indice, NEW.data, "
                        "OLD.valor, NEW.valor);")},
        {"korva_fin", "tr_total_iv_m", QStringLiteral("AFTER UPDATE ON indice_valor"),
         QStringLiteral("OLD.codigo_indice IS NOT NEW.codigo_indice OR OLD.data IS NOT NEW.data"),
         QStringLiteral("SELECT fornecedor_ordem_total_indice(OLD.codigo_indice, OLD.data); "
                        "SELECT fornecedor_ordem_total_indice(NEW.codigo_indice, NEW.data);")},
        {"korva_fin", "tr_total_iv_d", QStringLiteral("AFTER DELETE ON indice_valor"), QString(),
         QStringLiteral(
             "SELECT fornecedor_ordem_total_valor(OLD.codigo_indice, OLD.data, OLD.valor, NULL);")},
        {"korva_fin", "tr_total_ind_u", QStringLiteral("AFTER UPDATE OF moeda ON indice"),
         QStringLiteral("OLD.moeda IS NOT NEW.moeda"),
         QStringLiteral("SELECT fornecedor_ordem_total_indice(NEW.codigo_indice, NULL);")},
    };
    QStringList out;
    for (const Trigger &tr : triggers)
        out << QStringLiteral("CREATE TRIGGER %1.%2 %3%4 BEGIN\n%5\nEND")
                   .arg(QLatin1String(tr.schema), QLatin1String(tr.name), tr.event,
                        tr.when.isEmpty() ? QString() : QStringLiteral(" WHEN ") + tr.when,
                        tr.body);
    return out;
}

const QStringList sqliteTriggerNames{
    QStringLiteral("korva_mat.tr_pendente_oc_i"), QStringLiteral("korva_mat.tr_pendente_oc_u"),
    QStringLiteral("korva_mat.tr_total_oc_u"),    QStringLiteral("korva_mat.tr_total_oc_v"),
    QStringLiteral("korva_mat.tr_total_oc_p"),    QStringLiteral("korva_mat.tr_pendente_oc_d"),
    QStringLiteral("korva_mat.tr_pendente_ic_i"), QStringLiteral("korva_mat.tr_pendente_ic_u"),
    QStringLiteral("korva_mat.tr_pendente_ic_d"), QStringLiteral("korva_mat.tr_total_ic_i"),
    QStringLiteral("korva_mat.tr_total_ic_u"),    QStringLiteral("korva_mat.tr_total_ic_d"),
    QStringLiteral("korva_mat.tr_total_po_i"),    QStringLiteral("korva_mat.tr_total_po_u"),
    QStringLiteral("korva_mat.tr_total_po_d"),    QStringLiteral("korva_mat.tr_total_fp_u"),
    QStringLiteral("korva_mat.tr_total_mat_u"),   QStringLiteral("korva_mat.tr_total_gr_i"),
    QStringLiteral("korva_mat.tr_total_gr_d"),    QStringLiteral("korva_mat.tr_total_gr_u"),
    QStringLiteral("korva_fin.tr_total_iv_i"),    QStringLiteral("korva_fin.tr_total_iv_u"),
    QStringLiteral("korva_fin.tr_total_iv_m"),    QStringLiteral("korva_fin.tr_total_iv_d"),
    QStringLiteral("korva_fin.tr_total_ind_u")};

// ---- PostgreSQL -----------------------------------------------------------------------------
//
// Row triggers fire after the whole statement here, each seeing every row's change: what a row
// changes is worked out once per statement from its transition tables, so that a statement of
// many rows (an import, a data fix) is kept as right as one of one row. Locks, in one order that
// cannot deadlock: the rows the statement writes (its own), then the orders whose lines change
// (key order), then the indexes whose values make the factors read (korva_fin.indice rows,
// shared; a new value of an index takes its row alone), then the suppliers' rows of the lock
// table (key order); nobody but the owner may take the last two.

// The (supplier, company) pairs of a set of rows `rows` (with columns codigo_fornecedor and
// codigo_empresa), as the two arrays the helpers take.
QString groupArrays(const QString &rows)
{
    return QStringLiteral("SELECT array_agg(f ORDER BY f, e), array_agg(e ORDER BY f, e) FROM "
                          "(SELECT DISTINCT codigo_fornecedor f, codigo_empresa e FROM (%1) g0 "
                          "WHERE codigo_fornecedor IS NOT NULL AND codigo_empresa IS NOT NULL) g1")
        .arg(rows);
}

// the triggers and functions of earlier versions that these replace
const QStringList postgresqlFormerCode{
    QStringLiteral("DROP TRIGGER IF EXISTS tr_pendente_oc ON korva_mat.ordem_compra"),
    QStringLiteral("DROP TRIGGER IF EXISTS tr_pendente_ic ON korva_mat.item_compra"),
    QStringLiteral("DROP TRIGGER IF EXISTS tr_total_po ON korva_mat.pagamento_ordem"),
    QStringLiteral("DROP TRIGGER IF EXISTS tr_total_gr ON korva_mat.grupo"),
    QStringLiteral("DROP FUNCTION IF EXISTS korva_mat.tr_pendente_oc()"),
    QStringLiteral("DROP FUNCTION IF EXISTS korva_mat.tr_pendente_ic()"),
    QStringLiteral("DROP FUNCTION IF EXISTS korva_mat.tr_total_po()"),
    QStringLiteral("DROP FUNCTION IF EXISTS korva_mat.tr_total_gr()"),
    QStringLiteral("DROP FUNCTION IF EXISTS korva_mat.ordem_pendente_atualizar(integer, integer)"),
    QStringLiteral(
        "DROP FUNCTION IF EXISTS korva_mat.fornecedor_total_atualizar(integer, integer)"),
    QStringLiteral(
        "DROP FUNCTION IF EXISTS korva_mat.fornecedor_total_da_ordem(integer, integer)")};

QStringList postgresqlTriggers()
{
    const Names n = namesFor(engines::Kind::PostgreSQL, true);
    QStringList out = postgresqlFormerCode;
    const QString groupsOf =
        QStringLiteral("(SELECT f, e FROM unnest(p_fornecedores, p_empresas) g(f, e))");

    // ---- the locks and the working-out, for every trigger that moves a supplier's totals
    out << ownerFunction(
        QStringLiteral("korva_mat.fornecedor_travar(p_fornecedor integer, p_empresa integer)"),
        QStringLiteral("void"),
        QStringLiteral(
            R"(  INSERT INTO korva_mat.fornecedor_ordem_trava (codigo_fornecedor, codigo_empresa)
  VALUES (p_fornecedor, p_empresa) ON CONFLICT DO NOTHING;
  PERFORM 1 FROM korva_mat.fornecedor_ordem_trava
    WHERE codigo_fornecedor = p_fornecedor AND codigo_empresa = p_empresa FOR UPDATE;)"));
    // an index's row, shared by whoever reads a factor of it, taken alone by a new value of it
    out << ownerFunction(QStringLiteral("korva_fin.indices_ler(p_indices integer[])"),
                         QStringLiteral("void"),
                         QStringLiteral("  PERFORM 1 FROM korva_fin.indice WHERE codigo_indice = "
                                        "ANY (p_indices) ORDER BY codigo_indice FOR SHARE;"));
    out << ownerFunction(QStringLiteral("korva_fin.indice_travar(p_indice integer)"),
                         QStringLiteral("void"),
                         QStringLiteral("  PERFORM 1 FROM korva_fin.indice WHERE codigo_indice = "
                                        "p_indice FOR NO KEY UPDATE;"));
    // the suppliers' rows of the pairs to work out again and of those moved by a difference,
    // locked after the indexes whose factors the caller reads: those of every sent order of the
    // first pairs (worked out again), and those given (the orders of a difference)
    out << ownerFunction(
        QStringLiteral("korva_mat.totais_travar(p_fornecedores integer[], p_empresas integer[], "
                       "p_outros_fornecedores integer[], p_outras_empresas integer[], p_indices "
                       "integer[])"),
        QStringLiteral("void"),
        QStringLiteral(R"(  PERFORM korva_fin.indices_ler(ARRAY(
    SELECT O.codigo_indice FROM korva_mat.ordem_compra O
     WHERE O.enviada = 1 AND (O.codigo_fornecedor, O.codigo_empresa) IN %1
    UNION SELECT unnest(p_indices)));
  FOR r IN SELECT DISTINCT f, e FROM (SELECT f, e FROM %1 x UNION ALL SELECT f, e FROM
                                      unnest(p_outros_fornecedores, p_outras_empresas) y(f, e)) z
            WHERE f IS NOT NULL AND e IS NOT NULL ORDER BY 1, 2 LOOP
    PERFORM korva_mat.fornecedor_travar(r.f, r.e);
  END LOOP;)")
            .arg(groupsOf),
        QStringLiteral("DECLARE\n  r record;\n"));
    // the rows of the given pairs worked out again from their orders (the caller holds the locks)
    out << ownerFunction(
        QStringLiteral("korva_mat.totais_refazer(p_fornecedores integer[], p_empresas integer[])"),
        QStringLiteral("void"),
        QStringLiteral("  DELETE FROM korva_mat.fornecedor_ordem_total WHERE (codigo_fornecedor, "
                       "codigo_empresa) IN %1;\n%2")
            .arg(groupsOf,
                 totalRows(n, QStringLiteral("(O.codigo_fornecedor, O.codigo_empresa) IN %1")
                                  .arg(groupsOf))));
    // both, for a trigger that has nothing else to lock
    out << ownerFunction(
        QStringLiteral("korva_mat.totais_atualizar(p_fornecedores integer[], p_empresas "
                       "integer[])"),
        QStringLiteral("void"),
        QStringLiteral("  IF p_fornecedores IS NULL THEN\n    RETURN;\n  END IF;\n"
                       "  PERFORM korva_mat.totais_travar(p_fornecedores, p_empresas, NULL, NULL, "
                       "NULL);\n"
                       "  PERFORM korva_mat.totais_refazer(p_fornecedores, p_empresas);"));
    // the pending rows of the orders given worked out again (the caller holds their rows)
    out << ownerFunction(
        QStringLiteral("korva_mat.pendentes_refazer(p_anos integer[], p_numeros integer[])"),
        QStringLiteral("void"),
        QStringLiteral("  DELETE FROM korva_mat.ordem_compra_pendente WHERE (ano_ordem_compra, "
                       "numero_ordem_compra) IN (SELECT a, n FROM unnest(p_anos, p_numeros) "
                       "k(a, n));\n%1")
            .arg(pendingRows(n, QStringLiteral("(O.ano_ordem_compra, O.numero_ordem_compra) IN "
                                               "(SELECT a, n FROM unnest(p_anos, p_numeros) "
                                               "k(a, n))"))));

    auto statementTriggers = [&out](const QString &function, const QString &table,
                                    const QString &body, const QString &declare) {
        const QString name = function.section(u'.', 1);
        out << ownerTrigger(function, {table}, body + QStringLiteral("\n  RETURN NULL;"), declare);
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1_i ON %2").arg(name, table)
            << QStringLiteral("DROP TRIGGER IF EXISTS %1_u ON %2").arg(name, table)
            << QStringLiteral("DROP TRIGGER IF EXISTS %1_d ON %2").arg(name, table)
            << QStringLiteral("CREATE TRIGGER %1_i AFTER INSERT ON %2 REFERENCING NEW TABLE AS "
                              "novos FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(name, table, function)
            << QStringLiteral("CREATE TRIGGER %1_u AFTER UPDATE ON %2 REFERENCING OLD TABLE AS "
                              "antigos NEW TABLE AS novos FOR EACH STATEMENT EXECUTE FUNCTION "
                              "%3()")
                   .arg(name, table, function)
            << QStringLiteral("CREATE TRIGGER %1_d AFTER DELETE ON %2 REFERENCING OLD TABLE AS "
                              "antigos FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(name, table, function);
    };
    const QString declareGroups = QStringLiteral(
        "DECLARE\n  v_f integer[];\n  v_e integer[];\n  v_a integer[];\n  v_n integer[];\n"
        "  v_df integer[];\n  v_de integer[];\n  v_indices integer[];\n");

    // ---- orders: an order sent, taken back, moved to another supplier, company, index or issue
    // day, added or deleted works its suppliers' rows out again; one whose value or promise alone
    // changed moves its row by the difference (its earliest promise worked out again only when
    // the order may have held it)
    const QString pair =
        QStringLiteral("antigos A JOIN novos N ON N.ano_ordem_compra = A.ano_ordem_compra AND "
                       "N.numero_ordem_compra = A.numero_ordem_compra");
    const QString moved = QStringLiteral(
        "(A.enviada IS DISTINCT FROM N.enviada OR A.codigo_fornecedor IS DISTINCT FROM "
        "N.codigo_fornecedor OR A.codigo_empresa IS DISTINCT FROM N.codigo_empresa OR "
        "A.codigo_indice IS DISTINCT FROM N.codigo_indice OR A.data_emissao IS DISTINCT FROM "
        "N.data_emissao)");
    const QString pendingMoved = QStringLiteral(
        "(A.enviada IS DISTINCT FROM N.enviada OR A.data_baixa IS DISTINCT FROM N.data_baixa OR "
        "A.codigo_fornecedor IS DISTINCT FROM N.codigo_fornecedor OR A.codigo_empresa IS "
        "DISTINCT FROM N.codigo_empresa)");
    const QString shifted = QStringLiteral(
        "(A.valor_total IS DISTINCT FROM N.valor_total OR A.previsao_entrega IS DISTINCT FROM "
        "N.previsao_entrega)");
    statementTriggers(
        QStringLiteral("korva_mat.tr_totais_oc"), QStringLiteral("korva_mat.ordem_compra"),
        QStringLiteral(R"(  IF TG_OP = 'INSERT' THEN
    SELECT array_agg(N.ano_ordem_compra), array_agg(N.numero_ordem_compra) INTO v_a, v_n
      FROM novos N WHERE N.enviada = 1;
    %1 INTO v_f, v_e;
  ELSIF TG_OP = 'DELETE' THEN
    DELETE FROM korva_mat.ordem_compra_pendente P USING antigos A
     WHERE P.ano_ordem_compra = A.ano_ordem_compra AND P.numero_ordem_compra = A.numero_ordem_compra;
    %2 INTO v_f, v_e;
  ELSE
    SELECT array_agg(N.ano_ordem_compra), array_agg(N.numero_ordem_compra) INTO v_a, v_n
      FROM %3 WHERE %4;
    %5 INTO v_f, v_e;
    -- the indexes whose factors the differences below read
    SELECT array_agg(DISTINCT N.codigo_indice) INTO v_indices FROM %3
     WHERE N.enviada = 1 AND NOT %6 AND A.valor_total IS DISTINCT FROM N.valor_total;
  END IF;
  IF v_a IS NOT NULL THEN
    PERFORM korva_mat.pendentes_refazer(v_a, v_n);
  END IF;
  IF TG_OP = 'UPDATE' THEN
    -- every supplier's row the statement moves, locked at once in the one order
    %7 INTO v_df, v_de;
    IF v_df IS NULL AND v_f IS NULL THEN
      RETURN NULL;
    END IF;
    PERFORM korva_mat.totais_travar(v_f, v_e, v_df, v_de, v_indices);
  ELSIF v_f IS NOT NULL THEN
    PERFORM korva_mat.totais_travar(v_f, v_e, NULL, NULL, NULL);
  END IF;
  IF v_f IS NOT NULL THEN
    PERFORM korva_mat.totais_refazer(v_f, v_e);
  END IF;
  IF TG_OP = 'UPDATE' THEN
    UPDATE korva_mat.fornecedor_ordem_total T
       SET valor_total = T.valor_total + D.deslocamento,
           data_entrega = CASE
             WHEN D.menor_antiga IS NOT NULL AND (T.data_entrega IS NULL OR D.menor_antiga <= T.data_entrega)
               THEN (SELECT MIN(O.previsao_entrega) FROM korva_mat.ordem_compra O
                      WHERE O.codigo_fornecedor = T.codigo_fornecedor AND O.codigo_empresa = T.codigo_empresa
                        AND O.enviada = 1 AND %8)
             WHEN D.menor_nova IS NOT NULL AND (T.data_entrega IS NULL OR D.menor_nova < T.data_entrega)
               THEN D.menor_nova
             ELSE T.data_entrega END
      FROM (SELECT N.codigo_fornecedor f, N.codigo_empresa e,
                   COALESCE(SUM((COALESCE(N.valor_total, 0) - COALESCE(A.valor_total, 0))
                                * COALESCE(%9, 1)) FILTER (WHERE A.valor_total IS DISTINCT FROM N.valor_total), 0) deslocamento,
                   MIN(A.previsao_entrega) FILTER (WHERE A.previsao_entrega IS DISTINCT FROM N.previsao_entrega) menor_antiga,
                   MIN(N.previsao_entrega) FILTER (WHERE A.previsao_entrega IS DISTINCT FROM N.previsao_entrega) menor_nova
              FROM %3
             WHERE N.enviada = 1 AND NOT %6 AND %10 AND %11
               AND (v_f IS NULL OR (N.codigo_fornecedor, N.codigo_empresa) NOT IN
                      (SELECT f, e FROM unnest(v_f, v_e) g(f, e)))
             GROUP BY 1, 2) D
     WHERE T.codigo_fornecedor = D.f AND T.codigo_empresa = D.e;
  END IF;)")
            .arg(groupArrays(QStringLiteral("SELECT * FROM novos WHERE enviada = 1")),
                 groupArrays(QStringLiteral("SELECT * FROM antigos WHERE enviada = 1")), pair,
                 pendingMoved,
                 groupArrays(QStringLiteral(
                                 "SELECT A.codigo_fornecedor, A.codigo_empresa FROM %1 WHERE %2 "
                                 "UNION ALL SELECT N.codigo_fornecedor, N.codigo_empresa FROM %1 "
                                 "WHERE %2")
                                 .arg(pair, moved)),
                 moved,
                 groupArrays(QStringLiteral("SELECT N.codigo_fornecedor, N.codigo_empresa FROM %1 "
                                            "WHERE N.enviada = 1 AND NOT %2 AND %3")
                                 .arg(pair, moved, shifted)),
                 countedOrder(n, QStringLiteral("O")), n.factorOf(QStringLiteral("N")), shifted,
                 countedOrder(n, QStringLiteral("N"))),
        declareGroups);

    // ---- lines: the orders they belong to (before and after) locked first, so that two sessions
    // changing lines of one order work it out one after the other; their pending rows worked out
    // again; an order whose lines of a grouped material came or went (which decides whether it
    // counts), or a line moved or given another material, works its suppliers' rows out again
    const QString linePair =
        QStringLiteral("antigos A JOIN novos N ON N.id_item_compra = A.id_item_compra");
    statementTriggers(
        QStringLiteral("korva_mat.tr_totais_ic"), QStringLiteral("korva_mat.item_compra"),
        QStringLiteral(R"(  IF TG_OP = 'INSERT' THEN
    SELECT array_agg(a ORDER BY a, n), array_agg(n ORDER BY a, n) INTO v_a, v_n
      FROM (SELECT DISTINCT ano_ordem_compra a, numero_ordem_compra n FROM novos) k;
  ELSIF TG_OP = 'DELETE' THEN
    SELECT array_agg(a ORDER BY a, n), array_agg(n ORDER BY a, n) INTO v_a, v_n
      FROM (SELECT DISTINCT ano_ordem_compra a, numero_ordem_compra n FROM antigos) k;
  ELSE
    SELECT array_agg(a ORDER BY a, n), array_agg(n ORDER BY a, n) INTO v_a, v_n
      FROM (SELECT A.ano_ordem_compra a, A.numero_ordem_compra n FROM %1
             WHERE %2 OR A.codigo_material IS DISTINCT FROM N.codigo_material
                OR A.ano_ordem_compra <> N.ano_ordem_compra OR A.numero_ordem_compra <> N.numero_ordem_compra
            UNION SELECT N.ano_ordem_compra, N.numero_ordem_compra FROM %1
             WHERE %2 OR A.codigo_material IS DISTINCT FROM N.codigo_material
                OR A.ano_ordem_compra <> N.ano_ordem_compra OR A.numero_ordem_compra <> N.numero_ordem_compra) k;
  END IF;
  IF v_a IS NULL THEN
    RETURN NULL;
  END IF;
  PERFORM 1 FROM korva_mat.ordem_compra O
    WHERE (O.ano_ordem_compra, O.numero_ordem_compra) IN (SELECT a, n FROM unnest(v_a, v_n) k(a, n))
    ORDER BY O.ano_ordem_compra, O.numero_ordem_compra FOR UPDATE;
  PERFORM korva_mat.pendentes_refazer(v_a, v_n);
  -- a line of a sent order came or went, moved or changed its material: whether the order counts
  -- (it has a line of a grouped material) may change, decided afresh under the supplier's lock
  -- (a shortcut read before it would race a material given or taken a group)
  IF TG_OP = 'UPDATE' THEN
    %3 INTO v_f, v_e;
  ELSE
    %4 INTO v_f, v_e;
  END IF;
  PERFORM korva_mat.totais_atualizar(v_f, v_e);)")
            .arg(linePair,
                 QStringLiteral("(%1) <> (%2)")
                     .arg(owedLine(QStringLiteral("A")), owedLine(QStringLiteral("N"))),
                 groupArrays(
                     QStringLiteral("SELECT O.codigo_fornecedor, O.codigo_empresa FROM "
                                    "korva_mat.ordem_compra O WHERE O.enviada = 1 AND "
                                    "(O.ano_ordem_compra, O.numero_ordem_compra) IN (SELECT "
                                    "A.ano_ordem_compra, A.numero_ordem_compra FROM %1 WHERE "
                                    "A.codigo_material IS DISTINCT FROM N.codigo_material OR "
                                    "A.ano_ordem_compra <> N.ano_ordem_compra OR "
                                    "A.numero_ordem_compra <> N.numero_ordem_compra UNION SELECT "
                                    "N.ano_ordem_compra, N.numero_ordem_compra FROM %1 WHERE "
                                    "A.codigo_material IS DISTINCT FROM N.codigo_material OR "
                                    "A.ano_ordem_compra <> N.ano_ordem_compra OR "
                                    "A.numero_ordem_compra <> N.numero_ordem_compra)")
                         .arg(linePair)),
                 groupArrays(QStringLiteral(
                     "SELECT O.codigo_fornecedor, O.codigo_empresa FROM korva_mat.ordem_compra O "
                     "WHERE O.enviada = 1 AND (O.ano_ordem_compra, O.numero_ordem_compra) IN "
                     "(SELECT a, n FROM unnest(v_a, v_n) k(a, n))"))),
        declareGroups);

    // ---- payment lines: their orders' suppliers' rows worked out again (the latest payment
    // makes the factor)
    const QString paymentOrders = QStringLiteral(
        "SELECT O.codigo_fornecedor, O.codigo_empresa FROM korva_mat.ordem_compra O WHERE "
        "O.enviada = 1 AND (O.ano_ordem_compra, O.numero_ordem_compra) IN (SELECT "
        "ano_ordem_compra, numero_ordem_compra FROM %1)");
    statementTriggers(
        QStringLiteral("korva_mat.tr_totais_po"), QStringLiteral("korva_mat.pagamento_ordem"),
        QStringLiteral(R"(  IF TG_OP = 'INSERT' THEN
    %1 INTO v_f, v_e;
  ELSIF TG_OP = 'DELETE' THEN
    %2 INTO v_f, v_e;
  ELSE
    %3 INTO v_f, v_e;
  END IF;
  PERFORM korva_mat.totais_atualizar(v_f, v_e);)")
            .arg(groupArrays(paymentOrders.arg(QStringLiteral("novos"))),
                 groupArrays(paymentOrders.arg(QStringLiteral("antigos"))),
                 groupArrays(paymentOrders.arg(QStringLiteral(
                     "(SELECT ano_ordem_compra, numero_ordem_compra FROM antigos UNION SELECT "
                     "ano_ordem_compra, numero_ordem_compra FROM novos) k")))),
        declareGroups);

    // ---- what the factors and the counts depend on: a form's days, a material's group, a
    // group's key or existence; every supplier's row with an order of them worked out again, in
    // one statement's locks
    auto masterTrigger = [&](const QString &function, const QString &table, const QString &event,
                             const QString &groups) {
        const QString name = function.section(u'.', 1);
        out << ownerTrigger(function, {table},
                            QStringLiteral("  %1 INTO v_f, v_e;\n  PERFORM "
                                           "korva_mat.totais_atualizar(v_f, v_e);\n  RETURN NULL;")
                                .arg(groupArrays(groups)),
                            declareGroups);
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table)
            << QStringLiteral("CREATE TRIGGER %1 %2 FOR EACH STATEMENT EXECUTE FUNCTION %3()")
                   .arg(name, event, function);
    };
    masterTrigger(QStringLiteral("korva_mat.tr_total_fp"),
                  QStringLiteral("korva_mat.forma_pagamento"),
                  QStringLiteral("AFTER UPDATE ON korva_mat.forma_pagamento REFERENCING OLD "
                                 "TABLE AS antigos NEW TABLE AS novos"),
                  groupsWithPaymentForm(n, QStringLiteral("ANY (SELECT N.codigo_forma_pagamento "
                                                          "FROM antigos A JOIN novos N ON "
                                                          "N.codigo_forma_pagamento = "
                                                          "A.codigo_forma_pagamento WHERE "
                                                          "A.dias IS DISTINCT FROM N.dias)")));
    masterTrigger(QStringLiteral("korva_mat.tr_total_mat"), QStringLiteral("korva_mat.material"),
                  QStringLiteral("AFTER UPDATE ON korva_mat.material REFERENCING OLD TABLE AS "
                                 "antigos NEW TABLE AS novos"),
                  groupsWithMaterial(
                      n, QStringLiteral("M2.codigo_material IN (SELECT N.codigo_material FROM "
                                        "antigos A JOIN novos N ON N.codigo_material = "
                                        "A.codigo_material WHERE A.codigo_familia IS DISTINCT "
                                        "FROM N.codigo_familia OR A.codigo_grupo IS DISTINCT FROM "
                                        "N.codigo_grupo)")));
    for (const auto &[suffix, event, rows] :
         {std::tuple{"i", "INSERT", "novos"}, std::tuple{"d", "DELETE", "antigos"}})
        masterTrigger(QStringLiteral("korva_mat.tr_total_gr_%1").arg(QLatin1String(suffix)),
                      QStringLiteral("korva_mat.grupo"),
                      QStringLiteral("AFTER %1 ON korva_mat.grupo REFERENCING %2 TABLE AS %3")
                          .arg(QLatin1String(event),
                               QLatin1String(suffix) == QLatin1String("i") ? "NEW" : "OLD",
                               QLatin1String(rows)),
                      groupsWithMaterial(n, QStringLiteral("(M2.codigo_familia, M2.codigo_grupo) "
                                                           "IN (SELECT codigo_familia, "
                                                           "codigo_grupo FROM %1)")
                                                .arg(QLatin1String(rows))));
    masterTrigger(QStringLiteral("korva_mat.tr_total_gr_u"), QStringLiteral("korva_mat.grupo"),
                  QStringLiteral("AFTER UPDATE ON korva_mat.grupo REFERENCING OLD TABLE AS "
                                 "antigos NEW TABLE AS novos"),
                  groupsWithMaterial(n, QStringLiteral("(M2.codigo_familia, M2.codigo_grupo) IN "
                                                       "(SELECT codigo_familia, codigo_grupo FROM "
                                                       "antigos UNION SELECT codigo_familia, "
                                                       "codigo_grupo FROM novos)")));

    const QString &payment = n.payment;
    // The index values, once per statement (a statement may change several values, and each
    // shift reads the values around its day): one value's own change moves the totals of the
    // orders whose factor it is, their suppliers' rows locked first (the shift is read after,
    // from what the others committed), one change of an index at a time; several values, or one
    // moved to another day or index, work out again the rows of every order they may touch.
    const QString shift = indexValueShiftSql(engines::Kind::PostgreSQL, n, payment,
                                             QStringLiteral("v_indice"), QStringLiteral("v_dia"),
                                             QStringLiteral("v_antes"), QStringLiteral("v_depois"));
    auto recountOf = [&](const QString &rows) {
        return QStringLiteral("    FOR d IN SELECT codigo_indice, MIN(data) AS data FROM %1 GROUP "
                              "BY codigo_indice ORDER BY 1 LOOP\n      PERFORM "
                              "korva_fin.indice_travar(d.codigo_indice);\n      %2 INTO v_f, "
                              "v_e;\n      PERFORM korva_mat.totais_atualizar(v_f, v_e);\n    END "
                              "LOOP;")
            .arg(rows, groupArrays(groupsOfIndex(engines::Kind::PostgreSQL, n.t, payment,
                                                 QStringLiteral("d.codigo_indice"),
                                                 QStringLiteral("d.data"))));
    };
    for (const char *name : {"tr_total_iv", "tr_total_iv_u", "tr_total_iv_d"})
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON korva_fin.indice_valor")
                   .arg(QLatin1String(name));
    // an index's values change one statement at a time: its row in korva_fin.indice, which
    // nobody but the owner may lock (the orders' and values' keys share it)
    out << ownerFunction(QStringLiteral("korva_fin.indice_travar(p_indice integer)"),
                         QStringLiteral("void"),
                         QStringLiteral("  PERFORM 1 FROM korva_fin.indice WHERE codigo_indice = "
                                        "p_indice FOR NO KEY UPDATE;"));
    out << ownerTrigger(
        QStringLiteral("korva_fin.tr_total_iv"), {QStringLiteral("korva_fin.indice_valor")},
        QStringLiteral(R"(
  IF TG_OP = 'DELETE' THEN
    SELECT count(*) INTO v_linhas FROM antigos;
  ELSE
    SELECT count(*) INTO v_linhas FROM novos;
  END IF;
  IF v_linhas = 0 THEN
    RETURN NULL;
  END IF;
  IF v_linhas = 1 AND TG_OP = 'INSERT' THEN
    SELECT codigo_indice, data, valor INTO v_indice, v_dia, v_depois FROM novos;
  ELSIF v_linhas = 1 AND TG_OP = 'DELETE' THEN
    SELECT codigo_indice, data, valor INTO v_indice, v_dia, v_antes FROM antigos;
  ELSIF v_linhas = 1 THEN
    -- (each transition table is named only where its event has it)
    SELECT N.codigo_indice, N.data, A.valor, N.valor INTO v_indice, v_dia, v_antes, v_depois
      FROM novos N, antigos A WHERE N.codigo_indice = A.codigo_indice AND N.data = A.data;
  END IF;
  IF v_linhas = 1 AND v_indice IS NOT NULL THEN
    IF v_antes = v_depois THEN
      RETURN NULL;
    END IF;
  ELSE
    IF TG_OP <> 'INSERT' THEN
%1
    END IF;
    IF TG_OP <> 'DELETE' THEN
%2
    END IF;
    RETURN NULL;
  END IF;
  PERFORM korva_fin.indice_travar(v_indice);
  IF TG_OP = 'INSERT' THEN
    v_antes := %3;
  ELSIF TG_OP = 'DELETE' THEN
    v_depois := %3;
  END IF;
  FOR r IN SELECT DISTINCT O.codigo_fornecedor, O.codigo_empresa %4 ORDER BY 1, 2 LOOP
    PERFORM korva_mat.fornecedor_travar(r.codigo_fornecedor, r.codigo_empresa);
  END LOOP;
  %5;
  RETURN NULL;)")
            .arg(recountOf(QStringLiteral("antigos")), recountOf(QStringLiteral("novos")),
                 valueBefore(QStringLiteral("v_indice"), QStringLiteral("v_dia")),
                 repricedOrders(engines::Kind::PostgreSQL, n, payment, QStringLiteral("v_indice"),
                                QStringLiteral("v_dia")),
                 shift),
        QStringLiteral("DECLARE\n  r record;\n  d record;\n  v_linhas bigint;\n"
                       "  v_indice integer;\n  v_dia timestamp;\n  v_antes "
                       "numeric;\n  v_depois numeric;\n  v_f integer[];\n  v_e integer[];\n"));
    out << QStringLiteral("CREATE TRIGGER tr_total_iv AFTER INSERT ON korva_fin.indice_valor "
                          "REFERENCING NEW TABLE AS novos FOR EACH STATEMENT EXECUTE FUNCTION "
                          "korva_fin.tr_total_iv()")
        << QStringLiteral("CREATE TRIGGER tr_total_iv_u AFTER UPDATE ON korva_fin.indice_valor "
                          "REFERENCING OLD TABLE AS antigos NEW TABLE AS novos FOR EACH STATEMENT "
                          "EXECUTE FUNCTION korva_fin.tr_total_iv()")
        << QStringLiteral("CREATE TRIGGER tr_total_iv_d AFTER DELETE ON korva_fin.indice_valor "
                          "REFERENCING OLD TABLE AS antigos FOR EACH STATEMENT EXECUTE FUNCTION "
                          "korva_fin.tr_total_iv()");
    // an index made a currency, or no longer one: every order of it takes another factor
    masterTrigger(QStringLiteral("korva_fin.tr_total_ind"), QStringLiteral("korva_fin.indice"),
                  QStringLiteral("AFTER UPDATE ON korva_fin.indice REFERENCING OLD TABLE AS "
                                 "antigos NEW TABLE AS novos"),
                  QStringLiteral("SELECT O2.codigo_fornecedor, O2.codigo_empresa FROM "
                                 "korva_mat.ordem_compra O2 WHERE O2.enviada = 1 AND "
                                 "O2.codigo_indice IN (SELECT N.codigo_indice FROM antigos A JOIN "
                                 "novos N ON N.codigo_indice = A.codigo_indice WHERE A.moeda IS "
                                 "DISTINCT FROM N.moeda)"));

    return out;
}

// (table, trigger) of every trigger above, for a bulk load that drops them
const QList<QPair<QString, QString>> postgresqlTriggerNames{
    {QStringLiteral("tr_totais_oc_i"), QStringLiteral("korva_mat.ordem_compra")},
    {QStringLiteral("tr_totais_oc_u"), QStringLiteral("korva_mat.ordem_compra")},
    {QStringLiteral("tr_totais_oc_d"), QStringLiteral("korva_mat.ordem_compra")},
    {QStringLiteral("tr_totais_ic_i"), QStringLiteral("korva_mat.item_compra")},
    {QStringLiteral("tr_totais_ic_u"), QStringLiteral("korva_mat.item_compra")},
    {QStringLiteral("tr_totais_ic_d"), QStringLiteral("korva_mat.item_compra")},
    {QStringLiteral("tr_totais_po_i"), QStringLiteral("korva_mat.pagamento_ordem")},
    {QStringLiteral("tr_totais_po_u"), QStringLiteral("korva_mat.pagamento_ordem")},
    {QStringLiteral("tr_totais_po_d"), QStringLiteral("korva_mat.pagamento_ordem")},
    {QStringLiteral("tr_total_fp"), QStringLiteral("korva_mat.forma_pagamento")},
    {QStringLiteral("tr_total_mat"), QStringLiteral("korva_mat.material")},
    {QStringLiteral("tr_total_gr_i"), QStringLiteral("korva_mat.grupo")},
    {QStringLiteral("tr_total_gr_d"), QStringLiteral("korva_mat.grupo")},
    {QStringLiteral("tr_total_gr_u"), QStringLiteral("korva_mat.grupo")},
    {QStringLiteral("tr_total_iv"), QStringLiteral("korva_fin.indice_valor")},
    {QStringLiteral("tr_total_iv_u"), QStringLiteral("korva_fin.indice_valor")},
    {QStringLiteral("tr_total_iv_d"), QStringLiteral("korva_fin.indice_valor")},
    {QStringLiteral("tr_total_ind"), QStringLiteral("korva_fin.indice")}};

} // namespace

QStringList pendingTotalsTriggers(engines::Kind kind)
{
    return kind == engines::Kind::PostgreSQL ? postgresqlTriggers() : sqliteTriggers();
}

QStringList dropPendingTotalsTriggers(engines::Kind kind)
{
    QStringList out;
    if (kind == engines::Kind::PostgreSQL) {
        for (const auto &[name, table] : postgresqlTriggerNames)
            out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table);
    } else {
        for (const QString &name : sqliteTriggerNames)
            out << QStringLiteral("DROP TRIGGER IF EXISTS ") + name;
    }
    return out;
}

QStringList indexTotalsRefresh(engines::Kind kind)
{
    const Names n = namesFor(kind, false);
    const QString &payment = n.payment;
    QStringList out = totalRefreshAll(n, groupsOfIndex(kind, n.t, payment, QStringLiteral("?1"),
                                                       QStringLiteral("?2")))
                          .split(u';', Qt::SkipEmptyParts);
    for (QString &s : out)
        s = s.trimmed();
    out.removeAll(QString());
    return out;
}

QString indexValueShift(engines::Kind kind)
{
    const Names n = namesFor(kind, false);
    const QString &payment = n.payment;
    const QString before = valueBefore(QStringLiteral("?1"), QStringLiteral("?2"));
    return indexValueShiftSql(kind, n, payment, QStringLiteral("?1"), QStringLiteral("?2"),
                              QStringLiteral("COALESCE(?3, %1)").arg(before),
                              QStringLiteral("COALESCE(?4, %1)").arg(before));
}

void rebuildPendingTotals(QSqlDatabase &db)
{
    const Names n = namesFor(engines::kindOf(db), false);
    engines::exec(db, QStringLiteral("DELETE FROM korva_mat.ordem_compra_pendente"));
    engines::exec(db, QStringLiteral("DELETE FROM korva_mat.fornecedor_ordem_total"));
    for (QString statement :
         {pendingRows(n, QStringLiteral("1 = 1")), totalRows(n, QStringLiteral("1 = 1"))}) {
        statement = statement.trimmed();
        statement.chop(1); // the trailing ';'
        engines::exec(db, statement);
    }
}

QStringList pendingTotalsRecomputed(engines::Kind kind)
{
    const Names n = namesFor(kind, false);
    auto select = [](QString insert) {
        insert = insert.trimmed();
        insert.chop(1);
        return insert.mid(insert.indexOf(QStringLiteral("SELECT")));
    };
    return {select(pendingRows(n, QStringLiteral("1 = 1"))),
            select(totalRows(n, QStringLiteral("1 = 1")))};
}

} // namespace korva::erpdb
