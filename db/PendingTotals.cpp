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
};

Names namesFor(engines::Kind kind, bool inTrigger)
{
    const bool pg = kind == engines::Kind::PostgreSQL;
    const QString payment = pg ? QStringLiteral("korva_mat.pkg_ordem_compra_maior_data_pagamento")
                               : QStringLiteral("pkg_ordem_compra_maior_data_pagamento");
    return {pg || !inTrigger ? QStringLiteral("korva_mat.") : QString(), payment,
            QStringLiteral("%1valor_indice_futuro(O.codigo_indice, %2(O.numero_ordem_compra, "
                           "O.ano_ordem_compra), O.data_emissao)")
                .arg(pg ? QStringLiteral("korva_fin.") : QString(), payment)};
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
SELECT O.codigo_fornecedor, O.codigo_empresa, COUNT(*),
       SUM(O.valor_total * COALESCE(%2, 1)), MIN(O.previsao_entrega)
  FROM %1ordem_compra O
 WHERE O.enviada = 1 AND (%3)
   AND %4
 GROUP BY O.codigo_fornecedor, O.codigo_empresa;
)")
        .arg(n.t, n.factor, condition, countedOrder(n, QStringLiteral("O")));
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
    return QStringLiteral("UPDATE %1fornecedor_ordem_total SET valor_total = valor_total + "
                          "(NEW.valor_total - OLD.valor_total) * COALESCE(%2, 1) WHERE "
                          "codigo_fornecedor = NEW.codigo_fornecedor AND codigo_empresa = "
                          "NEW.codigo_empresa AND %3;")
        .arg(n.t, QString(n.factor).replace(QStringLiteral("O."), QStringLiteral("NEW.")),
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
    const QString longestForm =
        QStringLiteral("(SELECT COALESCE(MAX(F3.dias), 0) + 1 FROM %1forma_pagamento F3)").arg(t);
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
// from one factor to the other (`difference`, new minus old), and their suppliers' totals move by
// their value times it, one statement whatever the history.
QString indexValueShiftSql(engines::Kind kind, const Names &n, const QString &payment,
                           const QString &index, const QString &day, const QString &difference)
{
    return QStringLiteral("UPDATE %1fornecedor_ordem_total AS T SET valor_total = valor_total + "
                          "S.deslocamento FROM (SELECT O.codigo_fornecedor, O.codigo_empresa, "
                          "SUM(O.valor_total) * (%2) "
                          "deslocamento %3 GROUP BY O.codigo_fornecedor, O.codigo_empresa) S WHERE "
                          "T.codigo_fornecedor = S.codigo_fornecedor AND T.codigo_empresa = "
                          "S.codigo_empresa")
        .arg(n.t, difference, repricedOrders(kind, n, payment, index, day));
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
    QStringLiteral("korva_mat.tr_total_gr_d"),    QStringLiteral("korva_fin.tr_total_iv_i"),
    QStringLiteral("korva_fin.tr_total_iv_u"),    QStringLiteral("korva_fin.tr_total_iv_m"),
    QStringLiteral("korva_fin.tr_total_iv_d"),    QStringLiteral("korva_fin.tr_total_ind_u")};

// ---- PostgreSQL -----------------------------------------------------------------------------

QStringList postgresqlTriggers()
{
    const Names n = namesFor(engines::Kind::PostgreSQL, true);
    QStringList out;
    // an order's pending row is made with its row locked, so that two sessions changing lines of
    // one order make it one after the other, each from what the other committed
    out << ownerFunction(
        QStringLiteral("korva_mat.ordem_pendente_atualizar(p_ano integer, p_numero integer)"),
        QStringLiteral("void"),
        QStringLiteral("  PERFORM 1 FROM korva_mat.ordem_compra\n"
                       "    WHERE ano_ordem_compra = p_ano AND numero_ordem_compra = p_numero FOR "
                       "UPDATE;\n  %1")
            .arg(pendingRefresh(n, QStringLiteral("p_ano"), QStringLiteral("p_numero"))));
    // a supplier's row of a company likewise, under a lock of its own (an order row lock would
    // make the orders of one supplier wait for each other): its row of the lock table, which
    // nobody but the owner may read or lock
    out << ownerFunction(
        QStringLiteral("korva_mat.fornecedor_travar(p_fornecedor integer, p_empresa integer)"),
        QStringLiteral("void"),
        QStringLiteral(
            R"(  INSERT INTO korva_mat.fornecedor_ordem_trava (codigo_fornecedor, codigo_empresa)
  VALUES (p_fornecedor, p_empresa) ON CONFLICT DO NOTHING;
  PERFORM 1 FROM korva_mat.fornecedor_ordem_trava
    WHERE codigo_fornecedor = p_fornecedor AND codigo_empresa = p_empresa FOR UPDATE;)"));
    out << ownerFunction(
        QStringLiteral("korva_mat.fornecedor_total_atualizar(p_fornecedor integer, p_empresa "
                       "integer)"),
        QStringLiteral("void"),
        QStringLiteral(R"(  IF p_fornecedor IS NULL OR p_empresa IS NULL THEN
    RETURN;
  END IF;
  PERFORM korva_mat.fornecedor_travar(p_fornecedor, p_empresa);
  %1)")
            .arg(totalRefresh(n, QStringLiteral("p_fornecedor"), QStringLiteral("p_empresa"))));
    out << ownerFunction(
        QStringLiteral("korva_mat.fornecedor_total_da_ordem(p_ano integer, p_numero integer)"),
        QStringLiteral("void"),
        QStringLiteral(
            R"(  FOR r IN SELECT codigo_fornecedor, codigo_empresa FROM korva_mat.ordem_compra
            WHERE ano_ordem_compra = p_ano AND numero_ordem_compra = p_numero LOOP
    PERFORM korva_mat.fornecedor_total_atualizar(r.codigo_fornecedor, r.codigo_empresa);
  END LOOP;)"),
        QStringLiteral("DECLARE\n  r record;\n"));

    auto trigger = [&out](const QString &schema, const QString &name, const QString &event,
                          const QString &body, const QString &declare = QString()) {
        out << ownerTrigger(schema + u'.' + name, {event.section(QStringLiteral(" ON "), 1)},
                            body + QStringLiteral("\n  RETURN NULL;"), declare);
        out << QStringLiteral("CREATE OR REPLACE TRIGGER %2 %3 FOR EACH ROW EXECUTE FUNCTION "
                              "%1.%2()")
                   .arg(schema, name, event);
    };
    const QString pendingOld =
        QStringLiteral("PERFORM korva_mat.ordem_pendente_atualizar(OLD.ano_ordem_compra, "
                       "OLD.numero_ordem_compra);");
    const QString pendingNew =
        QStringLiteral("PERFORM korva_mat.ordem_pendente_atualizar(NEW.ano_ordem_compra, "
                       "NEW.numero_ordem_compra);");
    trigger(QStringLiteral("korva_mat"), QStringLiteral("tr_pendente_oc"),
            QStringLiteral("AFTER INSERT OR DELETE OR UPDATE ON korva_mat.ordem_compra"),
            QStringLiteral(R"(  IF TG_OP = 'INSERT' THEN
    IF NEW.enviada = 1 THEN
      %1
      PERFORM korva_mat.fornecedor_total_atualizar(NEW.codigo_fornecedor, NEW.codigo_empresa);
    END IF;
  ELSIF TG_OP = 'DELETE' THEN
    IF OLD.enviada = 1 THEN
      %2
      PERFORM korva_mat.fornecedor_total_atualizar(OLD.codigo_fornecedor, OLD.codigo_empresa);
    END IF;
  ELSE
    IF OLD.enviada IS DISTINCT FROM NEW.enviada OR OLD.data_baixa IS DISTINCT FROM NEW.data_baixa
       OR OLD.codigo_fornecedor IS DISTINCT FROM NEW.codigo_fornecedor
       OR OLD.codigo_empresa IS DISTINCT FROM NEW.codigo_empresa OR %3 THEN
      %2
      %1
    END IF;
    IF OLD.enviada IS DISTINCT FROM NEW.enviada
       OR OLD.codigo_fornecedor IS DISTINCT FROM NEW.codigo_fornecedor
       OR OLD.codigo_empresa IS DISTINCT FROM NEW.codigo_empresa
       OR OLD.codigo_indice IS DISTINCT FROM NEW.codigo_indice
       OR OLD.data_emissao IS DISTINCT FROM NEW.data_emissao OR %3 THEN
      PERFORM korva_mat.fornecedor_total_atualizar(OLD.codigo_fornecedor, OLD.codigo_empresa);
      PERFORM korva_mat.fornecedor_total_atualizar(NEW.codigo_fornecedor, NEW.codigo_empresa);
    ELSIF NEW.enviada = 1 AND (OLD.valor_total IS DISTINCT FROM NEW.valor_total
                               OR OLD.previsao_entrega IS DISTINCT FROM NEW.previsao_entrega) THEN
      -- one row moved by the difference, under the row's lock of its own
      PERFORM korva_mat.fornecedor_travar(NEW.codigo_fornecedor, NEW.codigo_empresa);
      IF OLD.valor_total IS DISTINCT FROM NEW.valor_total THEN
        %4
      END IF;
      IF OLD.previsao_entrega IS DISTINCT FROM NEW.previsao_entrega THEN
        %5
      END IF;
    END IF;
  END IF;)")
                .arg(pendingNew, pendingOld, changedOrder, valueShift(n), promiseRefresh(n)));
    trigger(QStringLiteral("korva_mat"), QStringLiteral("tr_pendente_ic"),
            QStringLiteral("AFTER INSERT OR DELETE OR UPDATE ON korva_mat.item_compra"),
            QStringLiteral(R"(  IF TG_OP = 'INSERT' THEN
    IF (%1) = 1 THEN
      %3
    END IF;
    IF %5 AND NOT %6 THEN
      PERFORM korva_mat.fornecedor_total_da_ordem(NEW.ano_ordem_compra, NEW.numero_ordem_compra);
    END IF;
  ELSIF TG_OP = 'DELETE' THEN
    IF (%2) = 1 THEN
      %4
    END IF;
    IF %7 AND NOT %8 THEN
      PERFORM korva_mat.fornecedor_total_da_ordem(OLD.ano_ordem_compra, OLD.numero_ordem_compra);
    END IF;
  ELSE
    IF (%2) <> (%1) OR %9 THEN
      %4
      %3
    END IF;
    IF OLD.codigo_material IS DISTINCT FROM NEW.codigo_material OR %9 THEN
      PERFORM korva_mat.fornecedor_total_da_ordem(OLD.ano_ordem_compra, OLD.numero_ordem_compra);
      PERFORM korva_mat.fornecedor_total_da_ordem(NEW.ano_ordem_compra, NEW.numero_ordem_compra);
    END IF;
  END IF;)")
                .arg(owedLine(QStringLiteral("NEW")), owedLine(QStringLiteral("OLD")), pendingNew,
                     pendingOld, grouped(n, QStringLiteral("NEW")),
                     otherGrouped(n, QStringLiteral("NEW")), grouped(n, QStringLiteral("OLD")),
                     otherGrouped(n, QStringLiteral("OLD")), changedOrder));
    trigger(QStringLiteral("korva_mat"), QStringLiteral("tr_total_po"),
            QStringLiteral("AFTER INSERT OR DELETE OR UPDATE ON korva_mat.pagamento_ordem"),
            QStringLiteral(R"(  IF TG_OP <> 'INSERT' THEN
    PERFORM korva_mat.fornecedor_total_da_ordem(OLD.ano_ordem_compra, OLD.numero_ordem_compra);
  END IF;
  IF TG_OP <> 'DELETE' THEN
    PERFORM korva_mat.fornecedor_total_da_ordem(NEW.ano_ordem_compra, NEW.numero_ordem_compra);
  END IF;)"));
    auto eachGroup = [](const QString &groups) {
        return QStringLiteral("  FOR r IN %1 LOOP\n    PERFORM "
                              "korva_mat.fornecedor_total_atualizar(r.codigo_fornecedor, "
                              "r.codigo_empresa);\n  END LOOP;")
            .arg(groups);
    };
    const QString record = QStringLiteral("DECLARE\n  r record;\n");
    trigger(
        QStringLiteral("korva_mat"), QStringLiteral("tr_total_fp"),
        QStringLiteral("AFTER UPDATE OF dias ON korva_mat.forma_pagamento"),
        QStringLiteral("  IF OLD.dias IS DISTINCT FROM NEW.dias THEN\n%1\n  END IF;")
            .arg(eachGroup(groupsWithPaymentForm(n, QStringLiteral("NEW.codigo_forma_pagamento")))),
        record);
    trigger(QStringLiteral("korva_mat"), QStringLiteral("tr_total_mat"),
            QStringLiteral("AFTER UPDATE OF codigo_familia, codigo_grupo ON korva_mat.material"),
            QStringLiteral("  IF OLD.codigo_familia IS DISTINCT FROM NEW.codigo_familia OR "
                           "OLD.codigo_grupo IS DISTINCT FROM NEW.codigo_grupo THEN\n%1\n  END IF;")
                .arg(eachGroup(groupsWithMaterial(
                    n, QStringLiteral("M2.codigo_material = NEW.codigo_material")))),
            record);
    trigger(QStringLiteral("korva_mat"), QStringLiteral("tr_total_gr"),
            QStringLiteral("AFTER INSERT OR DELETE ON korva_mat.grupo"),
            QStringLiteral("  IF TG_OP = 'INSERT' THEN\n%1\n  ELSE\n%2\n  END IF;")
                .arg(eachGroup(groupsWithMaterial(
                         n, QStringLiteral("M2.codigo_familia = NEW.codigo_familia AND "
                                           "M2.codigo_grupo = NEW.codigo_grupo"))),
                     eachGroup(groupsWithMaterial(
                         n, QStringLiteral("M2.codigo_familia = OLD.codigo_familia AND "
                                           "M2.codigo_grupo = OLD.codigo_grupo")))),
            record);
    const QString &payment = n.payment;
    // The index values, once per statement (a statement may change several values, and each
    // shift reads the values around its day): one value's own change moves the totals of the
    // orders whose factor it is, their suppliers' rows locked first (the shift is read after,
    // from what the others committed), one change of an index at a time; several values, or one
    // moved to another day or index, work out again the rows of every order they may touch.
    const QString shift =
        indexValueShiftSql(engines::Kind::PostgreSQL, n, payment, QStringLiteral("v_indice"),
                           QStringLiteral("v_dia"), QStringLiteral("v_depois - v_antes"));
    auto recountOf = [&](const QString &rows) {
        return QStringLiteral("    FOR d IN SELECT codigo_indice, MIN(data) AS data FROM %1 GROUP "
                              "BY codigo_indice ORDER BY 1 LOOP\n      PERFORM "
                              "korva_fin.indice_travar(d.codigo_indice);\n%2\n    END LOOP;")
            .arg(rows, eachGroup(groupsOfIndex(engines::Kind::PostgreSQL, n.t, payment,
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
                       "numeric;\n  v_depois numeric;\n"));
    out << QStringLiteral("CREATE TRIGGER tr_total_iv AFTER INSERT ON korva_fin.indice_valor "
                          "REFERENCING NEW TABLE AS novos FOR EACH STATEMENT EXECUTE FUNCTION "
                          "korva_fin.tr_total_iv()")
        << QStringLiteral("CREATE TRIGGER tr_total_iv_u AFTER UPDATE ON korva_fin.indice_valor "
                          "REFERENCING OLD TABLE AS antigos NEW TABLE AS novos FOR EACH STATEMENT "
                          "EXECUTE FUNCTION korva_fin.tr_total_iv()")
        << QStringLiteral("CREATE TRIGGER tr_total_iv_d AFTER DELETE ON korva_fin.indice_valor "
                          "REFERENCING OLD TABLE AS antigos FOR EACH STATEMENT EXECUTE FUNCTION "
                          "korva_fin.tr_total_iv()");
    trigger(QStringLiteral("korva_fin"), QStringLiteral("tr_total_ind"),
            QStringLiteral("AFTER UPDATE OF moeda ON korva_fin.indice"),
            QStringLiteral("  IF OLD.moeda IS DISTINCT FROM NEW.moeda THEN\n    PERFORM "
                           "korva_fin.indice_travar(NEW.codigo_indice);\n%1\n  END IF;")
                .arg(eachGroup(groupsOfIndex(engines::Kind::PostgreSQL, n.t, payment,
                                             QStringLiteral("NEW.codigo_indice"),
                                             QStringLiteral("NULL::timestamp")))),
            record);
    return out;
}

const QList<QPair<QString, QString>> postgresqlTriggerNames{
    {QStringLiteral("tr_pendente_oc"), QStringLiteral("korva_mat.ordem_compra")},
    {QStringLiteral("tr_pendente_ic"), QStringLiteral("korva_mat.item_compra")},
    {QStringLiteral("tr_total_po"), QStringLiteral("korva_mat.pagamento_ordem")},
    {QStringLiteral("tr_total_fp"), QStringLiteral("korva_mat.forma_pagamento")},
    {QStringLiteral("tr_total_mat"), QStringLiteral("korva_mat.material")},
    {QStringLiteral("tr_total_gr"), QStringLiteral("korva_mat.grupo")},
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
                              QStringLiteral("COALESCE(?4, %1) - COALESCE(?3, %1)").arg(before));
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
