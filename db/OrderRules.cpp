// What an order's rows must agree on, kept by the database in the transaction of the write that
// would break it, for every client (two buyers at once, a script, another program):
//   - the planned deliveries of a line never add up to more than its quantity: a plan added or
//     raised, or the line's quantity lowered, is refused under the line's lock;
//   - a line bought by size grade is as large as its grade rows say (each row's sizes times its
//     destinations), its value worked out from that quantity: the server writes both with the
//     grade row, so two buyers changing two rows of one line add up (a line whose last grade row
//     goes is a plain line again, of the quantity its window gives it);
//   - an order's total (its lines' total less its six cascading discounts, plus freight) and its
//     IPI follow its lines and its discounts and freight in the same transaction: no window's
//     question at close can leave them behind;
//   - the payment lines of an order never add up to more than 100 %, checked with the order held.
#include "SchemaParts.h"

namespace korva::erpdb {

namespace {

// Raised by both engines when a line's planned deliveries would add up to more than the line's
// quantity; it is spliced between single quotes in the SQL, so it must never hold a single quote.
const char *const plansExceedText =
    "KORVA-20100: A soma das quantidades não pode ultrapassar a quantidade de itens de Compra!";
// Raised by both engines when a line's quantity is lowered below the sum of its planned
// deliveries; like the other messages it goes between single quotes and must hold none.
const char *const lineBelowPlansText =
    "KORVA-20101: A quantidade do item não pode ficar menor que a soma das entregas futuras "
    "programadas para ele!";
// Raised by both engines when an order's payment percentages would pass 100; it is spliced between
// single quotes in the SQL.
const char *const paymentsExceedText =
    "KORVA-20102: A soma dos percentuais de pagamento da ordem passaria de 100%: confira as "
    "parcelas (outro usuário pode ter incluído alguma).";

// the order's six discounts applied one after the other to `sum`, plus freight (`o` the order)
QString orderTotal(const QString &sum, const QString &o)
{
    // The sum is wrapped in parentheses so that each discount factor multiplies the whole
    // expression, not just its last term.
    QString total = QStringLiteral("(%1)").arg(sum);
    // Each pass wraps the expression so far, compounding the discounts: a sum of 1000 with
    // desconto 10 and desconto2 5 becomes 1000 * 0.9 * 0.95 = 855. A NULL discount counts as 0 and
    // leaves the value unchanged.
    for (const char *d :
         {"desconto", "desconto2", "desconto3", "desconto4", "desconto5", "desconto6"})
        total =
            QStringLiteral("%1 * (1 - COALESCE(%2.%3, 0) / 100.0)").arg(total, o, QLatin1String(d));
    // Freight is added after every discount and is never discounted itself; with 855 from above
    // and frete 20, the total is 875. The result is rounded to 4 places, and a NULL frete counts
    // as 0.
    return QStringLiteral("ROUND(%1 + COALESCE(%2.frete, 0), 4)").arg(total, o);
}

// an order's lines (`i`): their total and their IPI as the amendment words it (the three item
// discounts taken additively)
QString linesTotal(const QString &i)
{
    // COALESCE gives an order with no lines a total of 0 rather than NULL, so the order's total
    // becomes its freight alone.
    return QStringLiteral("COALESCE(SUM(%1.valor_total), 0)").arg(i);
}
QString linesIpi(const QString &i)
{
    // Per line, IPI is valor_total less the net price times the quantity, where each of the three
    // discounts takes a percentage of the full unit price. For example, unit 100 with 10 % and 5 %
    // gives a net of 85; at quantity 2 that is 170, so a valor_total of 187 yields an IPI of 17.
    return QStringLiteral("ROUND(COALESCE(SUM(%1.valor_total - (%1.valor_unitario - "
                          "%1.valor_unitario * COALESCE(%1.desconto_percentual, 0) / 100.0 - "
                          "%1.valor_unitario * COALESCE(%1.desconto_outros, 0) / 100.0 - "
                          "%1.valor_unitario * COALESCE(%1.desconto_promocional, 0) / 100.0) * "
                          "%1.quantidade), 0), 4)")
        .arg(i);
}

// the quantity of a line's grade rows (`g`): each row's sizes times its destinations
QString gradeQuantity(const QString &g)
{
    // One COALESCE term per size column, t1 through t15, so a NULL size counts as zero.
    QStringList sizes;
    // The bound 15 must match the number of size columns on the grade table.
    for (int k = 1; k <= 15; ++k)
        sizes << QStringLiteral("COALESCE(%1.t%2, 0)").arg(g).arg(k);
    // Destinations are counted by commas: 'A,B,C' gives 3 - 1 + 1... more precisely, length minus
    // length without commas plus one, which is 3. A NULL or empty destino counts as 0, so that row
    // adds nothing; sizes 2 + 3 with 'A,B,C' give 15.
    return QStringLiteral("COALESCE(SUM((%1) * CASE WHEN %2.destino IS NULL OR %2.destino = '' "
                          "THEN 0 ELSE LENGTH(%2.destino) - LENGTH(REPLACE(%2.destino, ',', '')) "
                          "+ 1 END), 0)")
        .arg(sizes.join(QStringLiteral(" + ")), g);
}

// a grade line's value for quantity `q` (`l` the line): its discounts compound, IPI on the
// discounted price, no increase
QString gradeLineValue(const QString &q, const QString &l)
{
    // The three discounts compound, then IPI is applied on top. For example, q 10 at unit 5 with
    // desconto_percentual 10 and percentual_ipi 10 gives 10 * 5 * 0.9 * 1.1 = 49.5, rounded to 4
    // places.
    return QStringLiteral("ROUND((%1) * %2.valor_unitario * (1 - COALESCE(%2.desconto_percentual, "
                          "0) / 100.0) * (1 - COALESCE(%2.desconto_promocional, 0) / 100.0) * (1 - "
                          "COALESCE(%2.desconto_outros, 0) / 100.0) * (1 + "
                          "COALESCE(%2.percentual_ipi, 0) / 100.0), 4)")
        .arg(q, l);
}

// These are the order's own columns that feed its total; changedOf and sqliteChangedOf split the
// list on ", ", so entries must stay separated by exactly a comma and a space.
const char *const orderTerms = "frete, desconto, desconto2, desconto3, desconto4, desconto5, "
                               "desconto6";
// a line's columns the order's total and IPI read
const char *const lineTerms = "valor_total, quantidade, valor_unitario, desconto_percentual, "
                              "desconto_outros, desconto_promocional, ano_ordem_compra, "
                              "numero_ordem_compra";

// Builds a null-safe test for whether any listed column differs between rows a and b. For example,
// ("frete, desconto", "OLD", "NEW") gives "OLD.frete IS DISTINCT FROM NEW.frete OR OLD.desconto IS
// DISTINCT FROM NEW.desconto".
QString changedOf(const char *columns, const QString &a, const QString &b)
{
    QStringList parts;
    for (const QString &c : QString::fromLatin1(columns).split(QStringLiteral(", ")))
        parts << QStringLiteral("%1.%3 IS DISTINCT FROM %2.%3").arg(a, b, c);
    return parts.join(QStringLiteral(" OR "));
}

// The SQLite form of changedOf, always comparing OLD against NEW; IS NOT is SQLite's null-safe
// inequality, so NULL to NULL counts as unchanged.
QString sqliteChangedOf(const char *columns)
{
    QStringList parts;
    for (const QString &c : QString::fromLatin1(columns).split(QStringLiteral(", ")))
        parts << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    return parts.join(QStringLiteral(" OR "));
}

// Returns, in order, the PostgreSQL statements for the four rules; each CREATE TRIGGER follows a
// DROP TRIGGER IF EXISTS, so running the list again replaces the triggers.
QStringList postgresqlRules()
{
    QStringList out;
    // %1 is filled with the line's id expression; COALESCE makes a line with no plans sum to 0.
    const QString sums = QStringLiteral(
        "(SELECT COALESCE(SUM(quantidade), 0) FROM korva_mat.item_compra_entrega_futura WHERE "
        "id_item_compra = %1)");

    // ---- planned deliveries: the line held, then the plans summed afresh (a plan another
    // buyer committed meanwhile counts)
    out << ownerTrigger(
        QStringLiteral("korva_mat.tr_entrega_futura_limite"),
        {QStringLiteral("korva_mat.item_compra_entrega_futura")},
        QStringLiteral("  SELECT quantidade INTO v_quantidade FROM korva_mat.item_compra WHERE "
                       "id_item_compra = NEW.id_item_compra FOR NO KEY UPDATE;\n"
                       "  IF %1 > v_quantidade THEN\n"
                       "    RAISE EXCEPTION USING MESSAGE = '%2';\n"
                       "  END IF;\n"
                       "  RETURN NULL;")
            .arg(sums.arg(QStringLiteral("NEW.id_item_compra")),
                 QString::fromUtf8(plansExceedText)),
        QStringLiteral("DECLARE\n  v_quantidade numeric;\n"));
    // Raising a plan or moving it to another line can break the limit, so only those updates fire
    // the check. Being AFTER triggers, the sum already includes the written row.
    out << QStringLiteral("DROP TRIGGER IF EXISTS tr_entrega_futura_limite_i ON "
                          "korva_mat.item_compra_entrega_futura")
        << QStringLiteral("DROP TRIGGER IF EXISTS tr_entrega_futura_limite_u ON "
                          "korva_mat.item_compra_entrega_futura")
        << QStringLiteral("CREATE TRIGGER tr_entrega_futura_limite_i AFTER INSERT ON "
                          "korva_mat.item_compra_entrega_futura FOR EACH ROW EXECUTE FUNCTION "
                          "korva_mat.tr_entrega_futura_limite()")
        << QStringLiteral("CREATE TRIGGER tr_entrega_futura_limite_u AFTER UPDATE OF quantidade, "
                          "id_item_compra ON korva_mat.item_compra_entrega_futura FOR EACH ROW "
                          "WHEN (NEW.quantidade > OLD.quantidade OR NEW.id_item_compra <> "
                          "OLD.id_item_compra) EXECUTE FUNCTION "
                          "korva_mat.tr_entrega_futura_limite()");
    // the line's own quantity lowered (its UPDATE holds the line: a plan being added waits)
    out << ownerTrigger(QStringLiteral("korva_mat.tr_item_compra_limite"),
                        {QStringLiteral("korva_mat.item_compra")},
                        QStringLiteral("  IF %1 > NEW.quantidade THEN\n"
                                       "    RAISE EXCEPTION USING MESSAGE = '%2';\n"
                                       "  END IF;\n"
                                       "  RETURN NULL;")
                            .arg(sums.arg(QStringLiteral("NEW.id_item_compra")),
                                 QString::fromUtf8(lineBelowPlansText)));
    // Only a lowered quantity can fall below the plans, so a raise skips the check. Because it
    // runs AFTER, it sees the quantity that the grade trigger below may have rewritten.
    out << QStringLiteral("DROP TRIGGER IF EXISTS tr_item_compra_limite ON korva_mat.item_compra")
        << QStringLiteral("CREATE TRIGGER tr_item_compra_limite AFTER UPDATE OF quantidade ON "
                          "korva_mat.item_compra FOR EACH ROW WHEN (NEW.quantidade < "
                          "OLD.quantidade) EXECUTE FUNCTION korva_mat.tr_item_compra_limite()");

    // ---- size grade: the line's quantity and value from its rows, whoever writes the line
    const QString gradeSum =
        QStringLiteral("(SELECT %1 FROM korva_mat.item_compra_grade G WHERE G.id_item_compra = "
                       "%2 AND G.tipo = 2)");
    // When the line has type 2 grade rows, the written quantity is replaced by the rows' sum.
    // valor_total is then computed from NEW.quantidade, which by that assignment already holds the
    // new sum. A line without such rows keeps what was written.
    out << ownerTrigger(
        QStringLiteral("korva_mat.tr_item_compra_grade_quantidade"),
        {QStringLiteral("korva_mat.item_compra")},
        QStringLiteral("  IF EXISTS (SELECT 1 FROM korva_mat.item_compra_grade G WHERE "
                       "G.id_item_compra = NEW.id_item_compra AND G.tipo = 2) THEN\n"
                       "    NEW.quantidade := %1;\n"
                       "    NEW.valor_total := %2;\n"
                       "  END IF;\n"
                       "  RETURN NEW;")
            .arg(gradeSum.arg(gradeQuantity(QStringLiteral("G")),
                              QStringLiteral("NEW.id_item_compra")),
                 gradeLineValue(QStringLiteral("NEW.quantidade"), QStringLiteral("NEW"))));
    // The trigger watches the price and discount columns as well as quantity and valor_total, so
    // any change to a grade line's pricing recomputes its value, and a quantity a client writes to
    // a grade line is overwritten.
    out << QStringLiteral("DROP TRIGGER IF EXISTS tr_item_compra_grade_quantidade ON "
                          "korva_mat.item_compra")
        << QStringLiteral("CREATE TRIGGER tr_item_compra_grade_quantidade BEFORE UPDATE OF "
                          "quantidade, valor_total, valor_unitario, desconto_percentual, "
                          "desconto_promocional, desconto_outros, percentual_ipi ON "
                          "korva_mat.item_compra FOR EACH ROW EXECUTE FUNCTION "
                          "korva_mat.tr_item_compra_grade_quantidade()");
    // a grade row written: its line, held first (the sum that follows then reads every row
    // another buyer committed meanwhile), takes the rows' sum, through the trigger above
    for (const auto &[suffix, event, referencing, lines] :
         {std::tuple{"i", "INSERT", "NEW TABLE AS novos", "SELECT id_item_compra FROM novos"},
          std::tuple{"u", "UPDATE", "OLD TABLE AS antigos NEW TABLE AS novos",
                     "SELECT id_item_compra FROM novos UNION SELECT id_item_compra FROM antigos"},
          std::tuple{"d", "DELETE", "OLD TABLE AS antigos",
                     "SELECT id_item_compra FROM antigos"}}) {
        // This loop runs once per event. UPDATE reads both transition tables, so a grade row moved
        // to another line refreshes both the line it left and the line it joined.
        const QString function =
            QStringLiteral("korva_mat.tr_item_compra_grade_linha_%1").arg(QLatin1String(suffix));
        // The lines are locked in id order, so two statements over overlapping lines queue in the
        // same order. Only quantidade is set here; the BEFORE trigger above then rewrites
        // valor_total. Lines left with no type 2 rows are not touched.
        out << ownerTrigger(function, {QStringLiteral("korva_mat.item_compra_grade")},
                            QStringLiteral("  PERFORM 1 FROM korva_mat.item_compra WHERE "
                                           "id_item_compra IN (%2) ORDER BY id_item_compra FOR "
                                           "NO KEY UPDATE;\n"
                                           "  UPDATE korva_mat.item_compra L SET quantidade = %1 "
                                           "WHERE L.id_item_compra IN (%2) AND EXISTS (SELECT 1 "
                                           "FROM korva_mat.item_compra_grade G WHERE "
                                           "G.id_item_compra = L.id_item_compra AND G.tipo = "
                                           "2);\n  RETURN NULL;")
                                .arg(gradeSum.arg(gradeQuantity(QStringLiteral("G")),
                                                  QStringLiteral("L.id_item_compra")),
                                     QLatin1String(lines)));
        // These are statement-level triggers, so a statement writing many grade rows of one line
        // refreshes that line once, not once per row.
        out << QStringLiteral("DROP TRIGGER IF EXISTS tr_item_compra_grade_linha_%1 ON "
                              "korva_mat.item_compra_grade")
                   .arg(QLatin1String(suffix))
            << QStringLiteral("CREATE TRIGGER tr_item_compra_grade_linha_%1 AFTER %2 ON "
                              "korva_mat.item_compra_grade REFERENCING %3 FOR EACH STATEMENT "
                              "EXECUTE FUNCTION %4()")
                   .arg(QLatin1String(suffix), QLatin1String(event), QLatin1String(referencing),
                        function);
    }

    // ---- the order's total and IPI: the orders of the lines a statement changed, held in key
    // order (before the kept totals' triggers, which run after these by name), then written
    // where they differ
    out << ownerFunction(
        QStringLiteral("korva_mat.ordem_valores_refazer(p_anos integer[], p_numeros integer[])"),
        QStringLiteral("void"),
        QStringLiteral(
            "  PERFORM 1 FROM korva_mat.ordem_compra O WHERE (O.ano_ordem_compra, "
            "O.numero_ordem_compra) IN (SELECT a, n FROM unnest(p_anos, p_numeros) k(a, n)) "
            "ORDER BY O.ano_ordem_compra, O.numero_ordem_compra FOR NO KEY UPDATE;\n"
            "  UPDATE korva_mat.ordem_compra O SET valor_total = V.total, ipi = V.ipi FROM (\n"
            "    SELECT O2.ano_ordem_compra a, O2.numero_ordem_compra n, %1 total, S.ipi\n"
            "      FROM korva_mat.ordem_compra O2 CROSS JOIN LATERAL (SELECT %2 soma, %3 ipi FROM "
            "korva_mat.item_compra I WHERE I.ano_ordem_compra = O2.ano_ordem_compra AND "
            "I.numero_ordem_compra = O2.numero_ordem_compra) S\n"
            "     WHERE (O2.ano_ordem_compra, O2.numero_ordem_compra) IN (SELECT a, n FROM "
            "unnest(p_anos, p_numeros) k(a, n))) V\n"
            "   WHERE O.ano_ordem_compra = V.a AND O.numero_ordem_compra = V.n AND "
            "(O.valor_total, O.ipi) IS DISTINCT FROM (V.total, V.ipi);")
            .arg(orderTotal(QStringLiteral("S.soma"), QStringLiteral("O2")),
                 linesTotal(QStringLiteral("I")), linesIpi(QStringLiteral("I"))));
    // Gathers the distinct order keys into two parallel arrays sorted by (year, number), which
    // ordem_valores_refazer unnests pairwise. array_agg over no rows is NULL, so a statement that
    // touched no relevant line calls nothing.
    const QString lineOrders = QStringLiteral(
        "  SELECT array_agg(a ORDER BY a, n), array_agg(n ORDER BY a, n) INTO v_a, v_n FROM (%1) "
        "k(a, n);\n"
        "  IF v_a IS NOT NULL THEN\n"
        "    PERFORM korva_mat.ordem_valores_refazer(v_a, v_n);\n"
        "  END IF;\n"
        "  RETURN NULL;");
    // Holds the year and number arrays that lineOrders fills.
    const QString declareOrders = QStringLiteral("DECLARE\n  v_a integer[];\n  v_n integer[];\n");
    // Pairs each updated line's old and new row by id and keeps only those where a column from
    // lineTerms changed; an update that touches no total or IPI input therefore refreshes no
    // order.
    const QString pair =
        QStringLiteral("antigos A JOIN novos N ON N.id_item_compra = A.id_item_compra WHERE %1")
            .arg(changedOf(lineTerms, QStringLiteral("A"), QStringLiteral("N")));
    // For UPDATE, both the old and the new order of a changed line are refreshed, so a line moved
    // between orders fixes both totals. For DELETE, an order whose last line went ends with a
    // total equal to its freight.
    for (const auto &[suffix, event, referencing, orders] :
         {std::tuple{"i", "INSERT", "NEW TABLE AS novos",
                     QStringLiteral("SELECT DISTINCT ano_ordem_compra, numero_ordem_compra FROM "
                                    "novos")},
          std::tuple{"u", "UPDATE", "OLD TABLE AS antigos NEW TABLE AS novos",
                     QStringLiteral("SELECT A.ano_ordem_compra, A.numero_ordem_compra FROM %1 "
                                    "UNION SELECT N.ano_ordem_compra, N.numero_ordem_compra FROM "
                                    "%1")
                         .arg(pair)},
          std::tuple{"d", "DELETE", "OLD TABLE AS antigos",
                     QStringLiteral("SELECT DISTINCT ano_ordem_compra, numero_ordem_compra FROM "
                                    "antigos")}}) {
        // Gives each event its own trigger function, named tr_ordem_valores_ic_ with i, u or d.
        const QString function =
            QStringLiteral("korva_mat.tr_ordem_valores_ic_%1").arg(QLatin1String(suffix));
        // Every event shares lineOrders; only the query that lists the affected orders differs.
        out << ownerTrigger(function, {QStringLiteral("korva_mat.item_compra")},
                            lineOrders.arg(orders), declareOrders);
        // The name prefix fixes when these triggers fire relative to other statement triggers on
        // item_compra, because PostgreSQL fires same-event triggers in name order.
        out << QStringLiteral("DROP TRIGGER IF EXISTS tr_ordem_valores_ic_%1 ON "
                              "korva_mat.item_compra")
                   .arg(QLatin1String(suffix))
            << QStringLiteral("CREATE TRIGGER tr_ordem_valores_ic_%1 AFTER %2 ON "
                              "korva_mat.item_compra REFERENCING %3 FOR EACH STATEMENT EXECUTE "
                              "FUNCTION %4()")
                   .arg(QLatin1String(suffix), QLatin1String(event), QLatin1String(referencing),
                        function);
    }
    // the order's own discounts or freight changed: its total with them, from its lines
    out << ownerTrigger(
        QStringLiteral("korva_mat.tr_ordem_valores_oc"), {QStringLiteral("korva_mat.ordem_compra")},
        QStringLiteral("  NEW.valor_total := (SELECT %1 FROM korva_mat.item_compra "
                       "I WHERE I.ano_ordem_compra = NEW.ano_ordem_compra AND "
                       "I.numero_ordem_compra = NEW.numero_ordem_compra);\n"
                       "  RETURN NEW;")
            .arg(orderTotal(linesTotal(QStringLiteral("I")), QStringLiteral("NEW"))));
    // The WHEN clause skips updates that list a term column without changing its value. Only
    // valor_total is recomputed here, since IPI depends only on the lines. ordem_valores_refazer
    // writes valor_total and ipi, which are not terms, so it never sets this trigger off.
    out << QStringLiteral("DROP TRIGGER IF EXISTS tr_ordem_valores_oc ON korva_mat.ordem_compra")
        << QStringLiteral("CREATE TRIGGER tr_ordem_valores_oc BEFORE UPDATE OF %1 ON "
                          "korva_mat.ordem_compra FOR EACH ROW WHEN (%2) EXECUTE FUNCTION "
                          "korva_mat.tr_ordem_valores_oc()")
               .arg(QLatin1String(orderTerms),
                    changedOf(orderTerms, QStringLiteral("OLD"), QStringLiteral("NEW")));

    // ---- payment lines: the order held, then its lines summed afresh
    out << ownerTrigger(
        QStringLiteral("korva_mat.tr_pagamento_ordem_limite"),
        {QStringLiteral("korva_mat.pagamento_ordem")},
        QStringLiteral(
            "  PERFORM 1 FROM korva_mat.ordem_compra WHERE ano_ordem_compra = "
            "NEW.ano_ordem_compra AND numero_ordem_compra = NEW.numero_ordem_compra FOR NO KEY "
            "UPDATE;\n"
            "  IF (SELECT SUM(percentual_pagamento) FROM korva_mat.pagamento_ordem WHERE "
            "ano_ordem_compra = NEW.ano_ordem_compra AND numero_ordem_compra = "
            "NEW.numero_ordem_compra) > 100 THEN\n"
            "    RAISE EXCEPTION USING MESSAGE = '%1';\n"
            "  END IF;\n"
            "  RETURN NULL;")
            .arg(QString::fromUtf8(paymentsExceedText)));
    // The check is re-run only when a percentage rises or a payment moves to another order, since
    // lowering cannot pass 100. Because it fires AFTER, the sum includes the written row, and an
    // order whose percentages are all NULL sums to NULL and passes.
    out << QStringLiteral("DROP TRIGGER IF EXISTS tr_pagamento_ordem_limite_i ON "
                          "korva_mat.pagamento_ordem")
        << QStringLiteral("DROP TRIGGER IF EXISTS tr_pagamento_ordem_limite_u ON "
                          "korva_mat.pagamento_ordem")
        << QStringLiteral("CREATE TRIGGER tr_pagamento_ordem_limite_i AFTER INSERT ON "
                          "korva_mat.pagamento_ordem FOR EACH ROW EXECUTE FUNCTION "
                          "korva_mat.tr_pagamento_ordem_limite()")
        << QStringLiteral("CREATE TRIGGER tr_pagamento_ordem_limite_u AFTER UPDATE OF "
                          "percentual_pagamento, ano_ordem_compra, numero_ordem_compra ON "
                          "korva_mat.pagamento_ordem FOR EACH ROW WHEN "
                          "(NEW.percentual_pagamento > OLD.percentual_pagamento OR "
                          "NEW.ano_ordem_compra <> OLD.ano_ordem_compra OR "
                          "NEW.numero_ordem_compra <> OLD.numero_ordem_compra) EXECUTE FUNCTION "
                          "korva_mat.tr_pagamento_ordem_limite()");
    return out;
}

// Pairs each trigger that postgresqlRules creates with its table, because PostgreSQL's DROP
// TRIGGER needs the table. Its 13 entries must be kept in step with the triggers postgresqlRules
// creates.
const QList<QPair<QString, QString>> postgresqlRuleNames{
    {QStringLiteral("tr_entrega_futura_limite_i"),
     QStringLiteral("korva_mat.item_compra_entrega_futura")},
    {QStringLiteral("tr_entrega_futura_limite_u"),
     QStringLiteral("korva_mat.item_compra_entrega_futura")},
    {QStringLiteral("tr_item_compra_limite"), QStringLiteral("korva_mat.item_compra")},
    {QStringLiteral("tr_item_compra_grade_quantidade"), QStringLiteral("korva_mat.item_compra")},
    {QStringLiteral("tr_item_compra_grade_linha_i"), QStringLiteral("korva_mat.item_compra_grade")},
    {QStringLiteral("tr_item_compra_grade_linha_u"), QStringLiteral("korva_mat.item_compra_grade")},
    {QStringLiteral("tr_item_compra_grade_linha_d"), QStringLiteral("korva_mat.item_compra_grade")},
    {QStringLiteral("tr_ordem_valores_ic_i"), QStringLiteral("korva_mat.item_compra")},
    {QStringLiteral("tr_ordem_valores_ic_u"), QStringLiteral("korva_mat.item_compra")},
    {QStringLiteral("tr_ordem_valores_ic_d"), QStringLiteral("korva_mat.item_compra")},
    {QStringLiteral("tr_ordem_valores_oc"), QStringLiteral("korva_mat.ordem_compra")},
    {QStringLiteral("tr_pagamento_ordem_limite_i"), QStringLiteral("korva_mat.pagamento_ordem")},
    {QStringLiteral("tr_pagamento_ordem_limite_u"), QStringLiteral("korva_mat.pagamento_ordem")}};

// SQLite: one writer at a time (every write transaction holds the database), so a trigger's
// reads are what is stored; sums of REAL values compared with the columns' last place
QStringList sqliteRules()
{
    // Unlike the PostgreSQL rules, these take no locks and check against stored values with a
    // tolerance of 0.00005.
    QStringList out;
    // Sums the line's plans, including the row just written, since the triggers run AFTER.
    const QString plans =
        QStringLiteral("(SELECT COALESCE(SUM(quantidade), 0) FROM item_compra_entrega_futura WHERE "
                       "id_item_compra = NEW.id_item_compra)");
    // Reads the line's current quantity for comparison with its plans.
    const QString quantity = QStringLiteral(
        "(SELECT quantidade FROM item_compra WHERE id_item_compra = NEW.id_item_compra)");
    // The + 0.00005 absorbs REAL rounding: plans 3.3 and 6.7 may sum to slightly over 10 and still
    // pass against a quantity of 10. The quantity trigger, like PostgreSQL's, only checks lowered
    // quantities.
    out << QStringLiteral("CREATE TRIGGER korva_mat.tr_entrega_futura_limite_i AFTER INSERT ON "
                          "item_compra_entrega_futura WHEN %1 > %2 + 0.00005 BEGIN SELECT "
                          "RAISE(ABORT, '%3'); END")
               .arg(plans, quantity, QString::fromUtf8(plansExceedText))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_entrega_futura_limite_u AFTER UPDATE OF "
                          "quantidade, id_item_compra ON item_compra_entrega_futura WHEN "
                          "(NEW.quantidade > OLD.quantidade OR NEW.id_item_compra <> "
                          "OLD.id_item_compra) AND %1 > %2 + 0.00005 BEGIN SELECT RAISE(ABORT, "
                          "'%3'); END")
               .arg(plans, quantity, QString::fromUtf8(plansExceedText))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_item_compra_limite AFTER UPDATE OF "
                          "quantidade ON item_compra WHEN NEW.quantidade < OLD.quantidade AND %1 "
                          "> NEW.quantidade + 0.00005 BEGIN SELECT RAISE(ABORT, '%2'); END")
               .arg(plans, QString::fromUtf8(lineBelowPlansText));

    // size grade: the line takes its rows' sum after a row is written, and after the line itself
    // is written with another quantity or price (SQLite changes no row in a BEFORE trigger)
    const QString gradeOf = QStringLiteral(
        "(SELECT %1 FROM item_compra_grade G WHERE G.id_item_compra = %2 AND G.tipo = 2)");
    // The IS NOT test skips writes that would change nothing, so running this again over an
    // up-to-date line leaves it alone. %4 limits the write to lines that still have type 2 grade
    // rows.
    const QString lineFromGrade = QStringLiteral(
        "UPDATE item_compra SET quantidade = %1, valor_total = %2 WHERE "
        "id_item_compra = %3%4 AND (quantidade IS NOT %1 OR valor_total IS NOT %2);");
    // a line whose last grade row went is a plain line again, of the quantity it is given
    const auto lineOf = [&](const QString &id) {
        // The sum of the line's type 2 grade rows, as a subquery on the given id expression.
        const QString q = gradeOf.arg(gradeQuantity(QStringLiteral("G")), id);
        // Passing item_compra as the line makes the value read the prices of the row being
        // updated. The id is spliced in three times: the WHERE clause, the sum and the EXISTS
        // test.
        return lineFromGrade.arg(q, gradeLineValue(q, QStringLiteral("item_compra")), id,
                                 QStringLiteral(" AND EXISTS (SELECT 1 FROM item_compra_grade G "
                                                "WHERE G.id_item_compra = %1 AND G.tipo = 2)")
                                     .arg(id));
    };
    // An UPDATE of a grade row refreshes the OLD and NEW line, which is the same line unless the
    // row moved. The last trigger repairs a line right after a client writes its quantity or
    // prices directly.
    out << QStringLiteral("CREATE TRIGGER korva_mat.tr_item_compra_grade_linha_i AFTER INSERT ON "
                          "item_compra_grade BEGIN %1 END")
               .arg(lineOf(QStringLiteral("NEW.id_item_compra")))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_item_compra_grade_linha_u AFTER UPDATE ON "
                          "item_compra_grade BEGIN %1 %2 END")
               .arg(lineOf(QStringLiteral("OLD.id_item_compra")),
                    lineOf(QStringLiteral("NEW.id_item_compra")))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_item_compra_grade_linha_d AFTER DELETE ON "
                          "item_compra_grade BEGIN %1 END")
               .arg(lineOf(QStringLiteral("OLD.id_item_compra")))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_item_compra_grade_quantidade AFTER UPDATE "
                          "OF quantidade, valor_total, valor_unitario, desconto_percentual, "
                          "desconto_promocional, desconto_outros, percentual_ipi ON item_compra "
                          "BEGIN %1 END")
               .arg(lineOf(QStringLiteral("NEW.id_item_compra")));

    // the order's total and IPI
    const QString orderOf = QStringLiteral(
        "UPDATE ordem_compra SET valor_total = (SELECT %1 FROM item_compra I WHERE "
        "I.ano_ordem_compra = ordem_compra.ano_ordem_compra AND I.numero_ordem_compra = "
        "ordem_compra.numero_ordem_compra), ipi = (SELECT %2 FROM item_compra I WHERE "
        "I.ano_ordem_compra = ordem_compra.ano_ordem_compra AND I.numero_ordem_compra = "
        "ordem_compra.numero_ordem_compra) WHERE ano_ordem_compra = %3.ano_ordem_compra AND "
        "numero_ordem_compra = %3.numero_ordem_compra;");
    // ordem_compra names the outer row being updated, so each order's own discounts and freight
    // feed its total.
    const QString total =
        orderTotal(linesTotal(QStringLiteral("I")), QStringLiteral("ordem_compra"));
    // Uses the same IPI formula as PostgreSQL, taken over the order's lines.
    const QString ipi = linesIpi(QStringLiteral("I"));
    // An item update fires only when a lineTerms column really changed, and then recomputes the
    // order the line left and the order it is in. tr_ordem_valores_oc recomputes only valor_total;
    // it writes no term column, so it does not fire itself again.
    out << QStringLiteral("CREATE TRIGGER korva_mat.tr_ordem_valores_ic_i AFTER INSERT ON "
                          "item_compra BEGIN %1 END")
               .arg(orderOf.arg(total, ipi, QStringLiteral("NEW")))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_ordem_valores_ic_u AFTER UPDATE OF %1 ON "
                          "item_compra WHEN %2 BEGIN %3 %4 END")
               .arg(QLatin1String(lineTerms), sqliteChangedOf(lineTerms),
                    orderOf.arg(total, ipi, QStringLiteral("OLD")),
                    orderOf.arg(total, ipi, QStringLiteral("NEW")))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_ordem_valores_ic_d AFTER DELETE ON "
                          "item_compra BEGIN %1 END")
               .arg(orderOf.arg(total, ipi, QStringLiteral("OLD")))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_ordem_valores_oc AFTER UPDATE OF %1 ON "
                          "ordem_compra WHEN %2 BEGIN UPDATE ordem_compra SET valor_total = "
                          "(SELECT %3 FROM item_compra I WHERE I.ano_ordem_compra = "
                          "ordem_compra.ano_ordem_compra AND I.numero_ordem_compra = "
                          "ordem_compra.numero_ordem_compra) WHERE ano_ordem_compra = "
                          "NEW.ano_ordem_compra AND numero_ordem_compra = "
                          "NEW.numero_ordem_compra; END")
               .arg(QLatin1String(orderTerms), sqliteChangedOf(orderTerms), total);

    // payment lines
    const QString payments = QStringLiteral(
        "(SELECT SUM(percentual_pagamento) FROM pagamento_ordem WHERE ano_ordem_compra = "
        "NEW.ano_ordem_compra AND numero_ordem_compra = NEW.numero_ordem_compra) > 100.00005");
    // Unlike PostgreSQL, any update of these columns rechecks the whole sum, including a lowered
    // percentage; the 100.00005 ceiling allows for REAL rounding, as with the plans.
    out << QStringLiteral("CREATE TRIGGER korva_mat.tr_pagamento_ordem_limite_i AFTER INSERT ON "
                          "pagamento_ordem WHEN %1 BEGIN SELECT RAISE(ABORT, '%2'); END")
               .arg(payments, QString::fromUtf8(paymentsExceedText))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_pagamento_ordem_limite_u AFTER UPDATE OF "
                          "percentual_pagamento, ano_ordem_compra, numero_ordem_compra ON "
                          "pagamento_ordem WHEN %1 BEGIN SELECT RAISE(ABORT, '%2'); END")
               .arg(payments, QString::fromUtf8(paymentsExceedText));
    return out;
}

// SQLite drops a trigger by its schema-qualified name alone; the list matches the 13 triggers that
// sqliteRules creates.
const QStringList sqliteRuleNames{QStringLiteral("korva_mat.tr_entrega_futura_limite_i"),
                                  QStringLiteral("korva_mat.tr_entrega_futura_limite_u"),
                                  QStringLiteral("korva_mat.tr_item_compra_limite"),
                                  QStringLiteral("korva_mat.tr_item_compra_grade_linha_i"),
                                  QStringLiteral("korva_mat.tr_item_compra_grade_linha_u"),
                                  QStringLiteral("korva_mat.tr_item_compra_grade_linha_d"),
                                  QStringLiteral("korva_mat.tr_item_compra_grade_quantidade"),
                                  QStringLiteral("korva_mat.tr_ordem_valores_ic_i"),
                                  QStringLiteral("korva_mat.tr_ordem_valores_ic_u"),
                                  QStringLiteral("korva_mat.tr_ordem_valores_ic_d"),
                                  QStringLiteral("korva_mat.tr_ordem_valores_oc"),
                                  QStringLiteral("korva_mat.tr_pagamento_ordem_limite_i"),
                                  QStringLiteral("korva_mat.tr_pagamento_ordem_limite_u")};

} // namespace

// Any engine kind other than PostgreSQL gets the SQLite statements.
QStringList orderRuleTriggers(engines::Kind kind)
{
    return kind == engines::Kind::PostgreSQL ? postgresqlRules() : sqliteRules();
}

// Builds DROP TRIGGER IF EXISTS statements for every rule trigger, so the list can run even if
// some triggers are absent.
QStringList dropOrderRuleTriggers(engines::Kind kind)
{
    QStringList out;
    if (kind == engines::Kind::PostgreSQL) {
        // PostgreSQL needs each trigger's table, which the name pairs supply.
        for (const auto &[name, table] : postgresqlRuleNames)
            out << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table);
    } else {
        // SQLite takes only the qualified trigger name.
        for (const QString &name : sqliteRuleNames)
            out << QStringLiteral("DROP TRIGGER IF EXISTS ") + name;
    }
    return out;
}

} // namespace korva::erpdb
