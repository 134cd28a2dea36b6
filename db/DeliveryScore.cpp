// What became of each sent order's lines against its promises, kept in
// korva_mat.ordem_compra_entrega_resumo by triggers on both engines, so that a supplier's
// delivery score over any period is a sum over its orders rather than a pass over every item
// line and goods receipt. The rule lives here once, in SQL: a line is
//   - short (incompleta) when not complete today and its order was written off,
//   - still owed (pendente) when not complete today otherwise,
//   - unknown (desconhecida) when complete but its receipts do not add up to the quantity
//     (lines received before receipts were kept),
//   - on time against a promise when its receipts up to the promised day cover the quantity,
//   - late otherwise;
// days are calendar days on both sides (trunc_date), whatever time of day a date carries.
#include "ErpDatabase.h"
#include "SchemaParts.h"

#include "platform/db/Error.h"

namespace korva::erpdb {

namespace {

// The order's row of the summary, computed afresh: the orders matching `condition` (on O),
// their approved lines with something ordered. `t` prefixes the tables (empty inside a SQLite
// trigger, which names only tables of its own file) and `day` is the function that keeps a
// date's day (SQLite's own date(), so that any program writing the tables keeps the summary).
// Quantities compare at their columns' scale (SQLite adds 0.7 and 0.1 in binary fractions). The
// first promise is the order's original one, else the first one its history moved away from.
QString recompute(const QString &t, const QString &day, const QString &condition)
{
    return QStringLiteral(R"(
INSERT INTO %1ordem_compra_entrega_resumo
  (ano_ordem_compra, numero_ordem_compra, codigo_fornecedor, codigo_empresa, promessa_original,
   promessa_atual, linhas, no_prazo_original, no_prazo_atual, incompletas, pendentes,
   desconhecidas, data_baixa)
SELECT L.ano_ordem_compra, L.numero_ordem_compra, L.codigo_fornecedor, L.codigo_empresa,
       L.promessa_original, L.promessa_atual, COUNT(*),
       SUM(CASE WHEN L.completa = 1 AND ROUND(L.recebido, 4) >= ROUND(L.quantidade, 4)
                     AND ROUND(L.ate_original, 4) >= ROUND(L.quantidade, 4) THEN 1 ELSE 0 END),
       SUM(CASE WHEN L.completa = 1 AND ROUND(L.recebido, 4) >= ROUND(L.quantidade, 4)
                     AND ROUND(L.ate_atual, 4) >= ROUND(L.quantidade, 4) THEN 1 ELSE 0 END),
       SUM(CASE WHEN L.completa = 0 AND L.data_baixa IS NOT NULL THEN 1 ELSE 0 END),
       SUM(CASE WHEN L.completa = 0 AND L.data_baixa IS NULL THEN 1 ELSE 0 END),
       SUM(CASE WHEN L.completa = 1
                     AND ROUND(COALESCE(L.recebido, 0), 4) < ROUND(L.quantidade, 4)
                THEN 1 ELSE 0 END),
       L.dia_baixa
  FROM (SELECT O.ano_ordem_compra, O.numero_ordem_compra, O.codigo_fornecedor, O.codigo_empresa,
               O.data_baixa, %2(O.data_baixa) dia_baixa, O.promessa_original, O.promessa_atual,
               I.quantidade,
               CASE WHEN ROUND(I.quantidade_recebida, 4) >= ROUND(I.quantidade, 4) THEN 1
                    ELSE 0 END completa,
               CASE WHEN ROUND(I.quantidade_recebida, 4) >= ROUND(I.quantidade, 4) THEN
                 (SELECT SUM(R.quantidade) FROM %1item_compra_recebimento R
                   WHERE R.id_item_compra = I.id_item_compra) END recebido,
               CASE WHEN ROUND(I.quantidade_recebida, 4) >= ROUND(I.quantidade, 4) THEN
                 (SELECT COALESCE(SUM(R.quantidade), 0) FROM %1item_compra_recebimento R
                   WHERE R.id_item_compra = I.id_item_compra
                     AND %2(R.data) <= O.promessa_original) END ate_original,
               CASE WHEN ROUND(I.quantidade_recebida, 4) >= ROUND(I.quantidade, 4) THEN
                 (SELECT COALESCE(SUM(R.quantidade), 0) FROM %1item_compra_recebimento R
                   WHERE R.id_item_compra = I.id_item_compra
                     AND %2(R.data) <= O.promessa_atual) END ate_atual
          FROM (SELECT O.ano_ordem_compra, O.numero_ordem_compra, O.codigo_fornecedor,
                       O.codigo_empresa, O.data_baixa,
                       %2(COALESCE(O.previsao_entrega_original,
                                   (SELECT H.previsao_anterior
                                      FROM %1ordem_compra_previsao_hist H
                                     WHERE H.ano_ordem_compra = O.ano_ordem_compra
                                       AND H.numero_ordem_compra = O.numero_ordem_compra
                                       AND H.previsao_anterior IS NOT NULL
                                     ORDER BY H.data_alteracao, H.id_previsao_hist LIMIT 1),
                                   O.previsao_entrega)) promessa_original,
                       %2(O.previsao_entrega) promessa_atual
                  FROM %1ordem_compra O
                 WHERE O.enviada = 1 AND O.previsao_entrega IS NOT NULL AND (%3)) O
          JOIN %1item_compra I ON I.ano_ordem_compra = O.ano_ordem_compra
                              AND I.numero_ordem_compra = O.numero_ordem_compra
         WHERE I.aprovado = 1 AND I.quantidade > 0) L
 GROUP BY L.ano_ordem_compra, L.numero_ordem_compra, L.codigo_fornecedor, L.codigo_empresa,
          L.promessa_original, L.promessa_atual, L.dia_baixa;
)")
        .arg(t, day, condition);
}

// The statements that make one order's row right again, its key given as two expressions.
QString refresh(const QString &t, const QString &day, const QString &year, const QString &number,
                const QString &when = QStringLiteral("1 = 1"))
{
    return QStringLiteral("DELETE FROM %1ordem_compra_entrega_resumo WHERE ano_ordem_compra = %2 "
                          "AND numero_ordem_compra = %3 AND %4;")
               .arg(t, year, number, when) +
           recompute(t, day,
                     QStringLiteral("O.ano_ordem_compra = %1 AND O.numero_ordem_compra = %2 AND %3")
                         .arg(year, number, when));
}

// The order of a goods receipt's line.
QString orderOfLine(const QString &t, const QString &row, const char *column)
{
    return QStringLiteral("(SELECT X.%1 FROM %2item_compra X WHERE X.id_item_compra = "
                          "%3.id_item_compra)")
        .arg(QString::fromLatin1(column), t, row);
}

const QString orderColumns = QStringLiteral(
    "enviada, previsao_entrega, previsao_entrega_original, data_baixa, codigo_fornecedor, "
    "codigo_empresa, ano_ordem_compra, numero_ordem_compra");
const QString itemColumns = QStringLiteral(
    "quantidade, quantidade_recebida, aprovado, ano_ordem_compra, numero_ordem_compra");

QStringList sqliteTriggers()
{
    const QString t, k = QStringLiteral("date");
    auto trigger = [](const QString &name, const QString &event, const QString &body) {
        return QStringLiteral("CREATE TRIGGER korva_mat.%1 %2 BEGIN\n%3\nEND")
            .arg(name, event, body);
    };
    const QString keyMoved = QStringLiteral(
        "(OLD.ano_ordem_compra <> NEW.ano_ordem_compra OR OLD.numero_ordem_compra <> "
        "NEW.numero_ordem_compra)");
    const QString oldOrder = QStringLiteral("OLD.ano_ordem_compra"),
                  oldNumber = QStringLiteral("OLD.numero_ordem_compra"),
                  newOrder = QStringLiteral("NEW.ano_ordem_compra"),
                  newNumber = QStringLiteral("NEW.numero_ordem_compra");
    const QString oldLineYear = orderOfLine(t, QStringLiteral("OLD"), "ano_ordem_compra"),
                  oldLineNumber = orderOfLine(t, QStringLiteral("OLD"), "numero_ordem_compra"),
                  newLineYear = orderOfLine(t, QStringLiteral("NEW"), "ano_ordem_compra"),
                  newLineNumber = orderOfLine(t, QStringLiteral("NEW"), "numero_ordem_compra");
    return {
        trigger(QStringLiteral("tr_entrega_resumo_oc_i"),
                QStringLiteral("AFTER INSERT ON ordem_compra"), refresh(t, k, newOrder, newNumber)),
        trigger(QStringLiteral("tr_entrega_resumo_oc_u"),
                QStringLiteral("AFTER UPDATE OF %1 ON ordem_compra").arg(orderColumns),
                QStringLiteral("DELETE FROM ordem_compra_entrega_resumo WHERE ano_ordem_compra = "
                               "OLD.ano_ordem_compra AND numero_ordem_compra = "
                               "OLD.numero_ordem_compra;") +
                    refresh(t, k, newOrder, newNumber)),
        trigger(QStringLiteral("tr_entrega_resumo_oc_d"),
                QStringLiteral("AFTER DELETE ON ordem_compra"),
                QStringLiteral("DELETE FROM ordem_compra_entrega_resumo WHERE ano_ordem_compra = "
                               "OLD.ano_ordem_compra AND numero_ordem_compra = "
                               "OLD.numero_ordem_compra;")),
        trigger(QStringLiteral("tr_entrega_resumo_ic_i"),
                QStringLiteral("AFTER INSERT ON item_compra"), refresh(t, k, newOrder, newNumber)),
        trigger(QStringLiteral("tr_entrega_resumo_ic_u"),
                QStringLiteral("AFTER UPDATE OF %1 ON item_compra").arg(itemColumns),
                refresh(t, k, oldOrder, oldNumber, keyMoved) + refresh(t, k, newOrder, newNumber)),
        trigger(QStringLiteral("tr_entrega_resumo_ic_d"),
                QStringLiteral("AFTER DELETE ON item_compra"), refresh(t, k, oldOrder, oldNumber)),
        trigger(QStringLiteral("tr_entrega_resumo_rec_i"),
                QStringLiteral("AFTER INSERT ON item_compra_recebimento"),
                refresh(t, k, newLineYear, newLineNumber)),
        trigger(QStringLiteral("tr_entrega_resumo_rec_u"),
                QStringLiteral("AFTER UPDATE ON item_compra_recebimento"),
                refresh(t, k, oldLineYear, oldLineNumber,
                        QStringLiteral("OLD.id_item_compra <> NEW.id_item_compra")) +
                    refresh(t, k, newLineYear, newLineNumber)),
        trigger(QStringLiteral("tr_entrega_resumo_rec_d"),
                QStringLiteral("AFTER DELETE ON item_compra_recebimento"),
                refresh(t, k, oldLineYear, oldLineNumber)),
        // a promise change removed or rewritten: the first promise may be another
        trigger(QStringLiteral("tr_entrega_resumo_hist_u"),
                QStringLiteral("AFTER UPDATE ON ordem_compra_previsao_hist"),
                refresh(t, k, oldOrder, oldNumber) + refresh(t, k, newOrder, newNumber)),
        trigger(QStringLiteral("tr_entrega_resumo_hist_d"),
                QStringLiteral("AFTER DELETE ON ordem_compra_previsao_hist"),
                refresh(t, k, oldOrder, oldNumber)),
    };
}

QStringList postgresqlTriggers()
{
    const QString t = QStringLiteral("korva_mat."), k = QStringLiteral("korva_kit.trunc_date");
    const QString keys = QStringLiteral("(SELECT a, n FROM unnest(p_anos, p_numeros) x(a, n))");
    // the orders' rows are locked first, in key order: two sessions changing one order make its
    // row one after the other, each from what the other committed. The triggers run as the owner
    // (nobody else may write the summary), once per statement, and only they may call it.
    QStringList out{
        QStringLiteral("DROP FUNCTION IF EXISTS korva_mat.entrega_resumo_atualizar(integer, "
                       "integer)"),
        ownerFunction(
            QStringLiteral(
                "korva_mat.entrega_resumo_refazer(p_anos integer[], p_numeros integer[])"),
            QStringLiteral("void"),
            QStringLiteral("  IF p_anos IS NULL THEN\n    RETURN;\n  END IF;\n  PERFORM 1 FROM "
                           "korva_mat.ordem_compra WHERE (ano_ordem_compra, numero_ordem_compra) "
                           "IN %1 ORDER BY ano_ordem_compra, numero_ordem_compra FOR UPDATE;\n"
                           "  DELETE FROM korva_mat.ordem_compra_entrega_resumo WHERE "
                           "(ano_ordem_compra, numero_ordem_compra) IN %1;\n%2")
                .arg(keys, recompute(t, k,
                                     QStringLiteral("(O.ano_ordem_compra, O.numero_ordem_compra) "
                                                    "IN %1")
                                         .arg(keys))))};
    // one trigger function per table, fired once per statement with its rows before and after
    // (each event's statement names only the transition tables it has); each query selects the
    // keys (a, n) of the orders whose row changes
    struct Events
    {
        QString insert, update, remove;
    };
    auto triggers = [&out](const QString &name, const QString &table, const Events &orders) {
        QString body;
        for (const auto &[event, query] : {std::pair{QStringLiteral("INSERT"), orders.insert},
                                           std::pair{QStringLiteral("UPDATE"), orders.update},
                                           std::pair{QStringLiteral("DELETE"), orders.remove}}) {
            if (query.isEmpty())
                continue;
            body += QStringLiteral("  %1 TG_OP = '%2' THEN\n    SELECT array_agg(a ORDER BY a, "
                                   "n), array_agg(n ORDER BY a, n) INTO v_a, v_n FROM (SELECT "
                                   "DISTINCT a, n FROM (%3) k0 WHERE a IS NOT NULL) k;\n")
                        .arg(body.isEmpty() ? QStringLiteral("IF") : QStringLiteral("ELSIF"), event,
                             query);
        }
        body += QStringLiteral("  END IF;\n  PERFORM korva_mat.entrega_resumo_refazer(v_a, v_n);"
                               "\n  RETURN NULL;");
        out << ownerTrigger(QStringLiteral("korva_mat.") + name, {table}, body,
                            QStringLiteral("DECLARE\n  v_a integer[];\n  v_n integer[];\n"));
        out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table);
        for (const auto &[event, query, transition] :
             {std::tuple{QStringLiteral("INSERT"), orders.insert,
                         QStringLiteral("NEW TABLE AS novos")},
              std::tuple{QStringLiteral("UPDATE"), orders.update,
                         QStringLiteral("OLD TABLE AS antigos NEW TABLE AS novos")},
              std::tuple{QStringLiteral("DELETE"), orders.remove,
                         QStringLiteral("OLD TABLE AS antigos")}}) {
            if (query.isEmpty())
                continue;
            const QString suffix = event.left(1).toLower();
            out << QStringLiteral("DROP TRIGGER IF EXISTS %1_%2 ON %3").arg(name, suffix, table)
                << QStringLiteral("CREATE TRIGGER %1_%2 AFTER %3 ON %4 REFERENCING %5 FOR EACH "
                                  "STATEMENT EXECUTE FUNCTION korva_mat.%1()")
                       .arg(name, suffix, event, table, transition);
        }
    };
    // the rows of a statement on a table keyed by an order: inserted, deleted, or changed in
    // what the summary reads (before and after)
    auto ofOrders = [](const QString &pairOn, const QStringList &columns) {
        QStringList changed;
        for (const QString &c : columns)
            changed << QStringLiteral("A.%1 IS DISTINCT FROM N.%1").arg(c);
        return Events{
            QStringLiteral("SELECT ano_ordem_compra a, numero_ordem_compra n FROM novos"),
            QStringLiteral("SELECT A.ano_ordem_compra a, A.numero_ordem_compra n FROM antigos A "
                           "JOIN novos N ON %1 WHERE %2 UNION ALL SELECT N.ano_ordem_compra, "
                           "N.numero_ordem_compra FROM antigos A JOIN novos N ON %1 WHERE %2")
                .arg(pairOn, changed.join(QStringLiteral(" OR "))),
            QStringLiteral("SELECT ano_ordem_compra a, numero_ordem_compra n FROM antigos")};
    };
    triggers(QStringLiteral("tr_entrega_resumo_oc"), QStringLiteral("korva_mat.ordem_compra"),
             ofOrders(QStringLiteral("N.ano_ordem_compra = A.ano_ordem_compra AND "
                                     "N.numero_ordem_compra = A.numero_ordem_compra"),
                      orderColumns.split(QStringLiteral(", "))));
    triggers(QStringLiteral("tr_entrega_resumo_ic"), QStringLiteral("korva_mat.item_compra"),
             ofOrders(QStringLiteral("N.id_item_compra = A.id_item_compra"),
                      itemColumns.split(QStringLiteral(", "))));
    // a promise change removed or rewritten: the first promise may be another
    triggers(QStringLiteral("tr_entrega_resumo_hist"),
             QStringLiteral("korva_mat.ordem_compra_previsao_hist"),
             {QString(),
              QStringLiteral("SELECT ano_ordem_compra a, numero_ordem_compra n FROM antigos UNION "
                             "ALL SELECT ano_ordem_compra, numero_ordem_compra FROM novos"),
              QStringLiteral("SELECT ano_ordem_compra a, numero_ordem_compra n FROM antigos")});
    // a receipt: the order of its line, read with the line held, so that a line moved to another
    // order meanwhile is found in the order it went to
    const QString receiptLines = QStringLiteral(
        "SELECT X.ano_ordem_compra a, X.numero_ordem_compra n FROM korva_mat.item_compra X WHERE "
        "X.id_item_compra IN (%1) ORDER BY X.id_item_compra FOR SHARE OF X");
    triggers(QStringLiteral("tr_entrega_resumo_rec"),
             QStringLiteral("korva_mat.item_compra_recebimento"),
             {receiptLines.arg(QStringLiteral("SELECT id_item_compra FROM novos")),
              receiptLines.arg(QStringLiteral("SELECT id_item_compra FROM antigos UNION SELECT "
                                              "id_item_compra FROM novos")),
              receiptLines.arg(QStringLiteral("SELECT id_item_compra FROM antigos"))});
    return out;
}

const QStringList triggerNames = {
    QStringLiteral("tr_entrega_resumo_oc_i"),  QStringLiteral("tr_entrega_resumo_oc_u"),
    QStringLiteral("tr_entrega_resumo_oc_d"),  QStringLiteral("tr_entrega_resumo_ic_i"),
    QStringLiteral("tr_entrega_resumo_ic_u"),  QStringLiteral("tr_entrega_resumo_ic_d"),
    QStringLiteral("tr_entrega_resumo_rec_i"), QStringLiteral("tr_entrega_resumo_rec_u"),
    QStringLiteral("tr_entrega_resumo_rec_d"), QStringLiteral("tr_entrega_resumo_hist_u"),
    QStringLiteral("tr_entrega_resumo_hist_d")};

} // namespace

QStringList deliveryScoreTriggers(engines::Kind kind)
{
    return kind == engines::Kind::PostgreSQL ? postgresqlTriggers() : sqliteTriggers();
}

QStringList dropDeliveryScoreTriggers(engines::Kind kind)
{
    if (kind == engines::Kind::PostgreSQL) {
        QStringList out;
        for (const auto &[name, table] :
             {std::pair{"tr_entrega_resumo_oc", "korva_mat.ordem_compra"},
              std::pair{"tr_entrega_resumo_ic", "korva_mat.item_compra"},
              std::pair{"tr_entrega_resumo_hist", "korva_mat.ordem_compra_previsao_hist"},
              std::pair{"tr_entrega_resumo_rec", "korva_mat.item_compra_recebimento"}})
            for (const char *suffix : {"", "_i", "_u", "_d"})
                out << QStringLiteral("DROP TRIGGER IF EXISTS %1%2 ON %3")
                           .arg(QLatin1String(name), QLatin1String(suffix), QLatin1String(table));
        return out;
    }
    QStringList out;
    for (const QString &name : triggerNames)
        out << QStringLiteral("DROP TRIGGER IF EXISTS korva_mat.%1").arg(name);
    return out;
}

void rebuildDeliveryScores(QSqlDatabase &db)
{
    const bool pg = engines::kindOf(db) == engines::Kind::PostgreSQL;
    const QString t = QStringLiteral("korva_mat.");
    const QString k = pg ? QStringLiteral("korva_kit.trunc_date") : QStringLiteral("date");
    engines::exec(db, QStringLiteral("DELETE FROM korva_mat.ordem_compra_entrega_resumo"));
    QString all = recompute(t, k, QStringLiteral("1 = 1")).trimmed();
    all.chop(1); // the trailing ';'
    engines::exec(db, all);
}

QString deliveryScoresRecomputed(engines::Kind kind)
{
    const bool pg = kind == engines::Kind::PostgreSQL;
    QString all = recompute(QStringLiteral("korva_mat."),
                            pg ? QStringLiteral("korva_kit.trunc_date") : QStringLiteral("date"),
                            QStringLiteral("1 = 1"))
                      .trimmed();
    all.chop(1); // the trailing ';'
    return all.mid(all.indexOf(QStringLiteral("SELECT")));
}

} // namespace korva::erpdb
