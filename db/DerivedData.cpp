// What the database keeps by itself, checked against a working-out from the orders and mended
// where they differ (korva-admin check [--repair], and the end of every upgrade): the orders
// still owed, the suppliers' totals and earliest promise, the delivery summary and the company
// column of an order's lines, payments and promise history. Each is compared as whole rows, both
// ways, in one snapshot; a repair rewrites only the rows that differ, in one transaction that
// keeps writers out meanwhile.
#include "ErpDatabase.h"
#include "SchemaParts.h"

#include "platform/db/Error.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace korva::erpdb {

namespace {

struct Kept
{
    QString what;   // as the check names it
    QString table;  // the table that holds it
    QString key;    // the columns that name one row of it (one difference)
    QString kept;   // SELECT of what is kept
    QString orders; // SELECT of what the orders give, the same columns
    // the statements that mend the rows of the keys in korva_conferencia_chaves (null: the
    // rows themselves are replaced)
    QStringList mend;
};

QList<Kept> keptData(engines::Kind kind)
{
    const QStringList pendingTotals = pendingTotalsRecomputed(kind);
    const bool pg = kind == engines::Kind::PostgreSQL;
    const QString differs = pg ? QStringLiteral("IS DISTINCT FROM") : QStringLiteral("IS NOT");
    QList<Kept> out{
        {QStringLiteral("orders still owed"),
         QStringLiteral("korva_mat.ordem_compra_pendente"),
         QStringLiteral("ano_ordem_compra, numero_ordem_compra"),
         QStringLiteral("SELECT ano_ordem_compra, numero_ordem_compra, codigo_fornecedor, "
                        "codigo_empresa FROM korva_mat.ordem_compra_pendente"),
         pendingTotals[0],
         {}},
        {QStringLiteral("suppliers' totals and earliest promise"),
         QStringLiteral("korva_mat.fornecedor_ordem_total"),
         QStringLiteral("codigo_fornecedor, codigo_empresa"),
         QStringLiteral("SELECT codigo_fornecedor, codigo_empresa, quantidade, valor_total, "
                        "data_entrega FROM korva_mat.fornecedor_ordem_total"),
         pendingTotals[1],
         {}},
        {QStringLiteral("delivery summary"),
         QStringLiteral("korva_mat.ordem_compra_entrega_resumo"),
         QStringLiteral("ano_ordem_compra, numero_ordem_compra"),
         QStringLiteral("SELECT ano_ordem_compra, numero_ordem_compra, codigo_fornecedor, "
                        "codigo_empresa, promessa_original, promessa_atual, linhas, "
                        "no_prazo_original, no_prazo_atual, incompletas, pendentes, "
                        "desconhecidas, data_baixa FROM korva_mat.ordem_compra_entrega_resumo"),
         deliveryScoresRecomputed(kind),
         {}}};
    // an order's lines, payments and promise changes carry its company (row-level security
    // reads it), compared per order
    for (const auto &[child, rows] :
         {std::pair{"item_compra", "lines"}, std::pair{"pagamento_ordem", "payment lines"},
          std::pair{"ordem_compra_previsao_hist", "promise changes"}}) {
        const QString table = QStringLiteral("korva_mat.") + QLatin1String(child);
        out.append(
            {QStringLiteral("company of the orders' %1").arg(QLatin1String(rows)),
             table,
             QStringLiteral("ano_ordem_compra, numero_ordem_compra"),
             QStringLiteral("SELECT DISTINCT ano_ordem_compra, numero_ordem_compra, "
                            "codigo_empresa_ordem FROM %1")
                 .arg(table),
             QStringLiteral("SELECT DISTINCT C.ano_ordem_compra, C.numero_ordem_compra, "
                            "O.codigo_empresa FROM %1 C LEFT JOIN korva_mat.ordem_compra O ON "
                            "O.ano_ordem_compra = C.ano_ordem_compra AND O.numero_ordem_compra = "
                            "C.numero_ordem_compra")
                 .arg(table),
             {QStringLiteral(
                  "UPDATE %1 SET codigo_empresa_ordem = (SELECT O.codigo_empresa FROM "
                  "korva_mat.ordem_compra O WHERE O.ano_ordem_compra = %1.ano_ordem_compra AND "
                  "O.numero_ordem_compra = %1.numero_ordem_compra) WHERE (ano_ordem_compra, "
                  "numero_ordem_compra) IN (SELECT ano_ordem_compra, numero_ordem_compra FROM "
                  "korva_conferencia_chaves) AND codigo_empresa_ordem %2 (SELECT "
                  "O.codigo_empresa FROM korva_mat.ordem_compra O WHERE O.ano_ordem_compra = "
                  "%1.ano_ordem_compra AND O.numero_ordem_compra = %1.numero_ordem_compra)")
                  .arg(table, differs)}});
    }
    return out;
}

QSqlQuery run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw db::Error(q.lastError().databaseText().trimmed(), sql,
                        q.lastError().nativeErrorCode(), QStringLiteral("conferência"));
    return q;
}

QString rowText(const QSqlQuery &q, int from)
{
    QStringList cells;
    for (int c = from; c < q.record().count(); ++c) {
        const QVariant v = q.value(c);
        if (v.isNull())
            cells << QStringLiteral("-");
        else if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
            cells << v.toDate().toString(Qt::ISODate);
        else
            cells << v.toString();
    }
    return cells.join(u' ');
}

const char *const workTables[] = {"korva_conferencia_ordens", "korva_conferencia_mantido",
                                  "korva_conferencia_faltando", "korva_conferencia_chaves"};

// Compares one kind of kept data with what the orders give, in the caller's transaction: what
// the orders give in korva_conferencia_ordens, the rows kept that they do not give in
// korva_conferencia_mantido, those they give that are not kept in korva_conferencia_faltando, and
// the keys of both in korva_conferencia_chaves (one difference each).
DerivedDifference compare(QSqlDatabase &db, const Kept &k, int examples)
{
    for (const char *temp : workTables)
        run(db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(temp)));
    // named as the kept columns (the working-out's own names repeat: SUM, SUM, ...)
    const QString columns =
        k.kept.section(QStringLiteral("SELECT "), 1).section(QStringLiteral(" FROM "), 0, 0);
    run(db, engines::kindOf(db) == engines::Kind::PostgreSQL
                ? QStringLiteral("CREATE TEMP TABLE korva_conferencia_ordens (%1) AS %2")
                      .arg(QString(columns).remove(QStringLiteral("DISTINCT ")), k.orders)
                : QStringLiteral("CREATE TEMP TABLE korva_conferencia_ordens AS %1").arg(k.orders));
    run(db, QStringLiteral("CREATE TEMP TABLE korva_conferencia_mantido AS SELECT * FROM (%1 "
                           "EXCEPT SELECT * FROM korva_conferencia_ordens) x")
                .arg(k.kept));
    run(db, QStringLiteral("CREATE TEMP TABLE korva_conferencia_faltando AS SELECT * FROM "
                           "(SELECT * FROM korva_conferencia_ordens EXCEPT %1) x")
                .arg(k.kept));
    run(db, QStringLiteral("CREATE TEMP TABLE korva_conferencia_chaves AS SELECT %1 FROM "
                           "korva_conferencia_mantido UNION SELECT %1 FROM "
                           "korva_conferencia_faltando")
                .arg(k.key));
    DerivedDifference d;
    d.what = k.what;
    d.table = k.table;
    QSqlQuery count = run(db, QStringLiteral("SELECT COUNT(*) FROM korva_conferencia_chaves"));
    d.count = count.next() ? count.value(0).toInt() : 0;
    count.finish();
    if (d.count == 0)
        return d;
    const int keyColumns = int(k.key.count(u',')) + 1;
    QStringList order;
    for (int c = 1; c <= keyColumns; ++c)
        order << QString::number(c + 1);
    // both sides of the first keys
    QSqlQuery rows = run(db, QStringLiteral("SELECT * FROM (SELECT 'kept:  ' lado, m.* FROM "
                                            "korva_conferencia_mantido m UNION ALL SELECT "
                                            "'orders:' lado, f.* FROM korva_conferencia_faltando "
                                            "f) x WHERE (%3) IN (SELECT %3 FROM "
                                            "korva_conferencia_chaves ORDER BY %4 LIMIT %2) "
                                            "ORDER BY %1, 1")
                                 .arg(order.join(u','))
                                 .arg(examples)
                                 .arg(k.key, k.key));
    while (rows.next())
        d.examples << rows.value(0).toString() + u' ' + rowText(rows, 1);
    return d;
}

void dropWorkTables(QSqlDatabase &db)
{
    for (const char *temp : workTables)
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(temp)));
}

// the rows of the keys that differ replaced by what the orders give
void mend(QSqlDatabase &db, const Kept &k)
{
    if (!k.mend.isEmpty()) {
        for (const QString &statement : k.mend)
            run(db, statement);
        return;
    }
    run(db, QStringLiteral("DELETE FROM %1 WHERE (%2) IN (SELECT %2 FROM "
                           "korva_conferencia_chaves)")
                .arg(k.table, k.key));
    run(db, QStringLiteral("INSERT INTO %1 SELECT * FROM korva_conferencia_ordens WHERE (%2) IN "
                           "(SELECT %2 FROM korva_conferencia_chaves)")
                .arg(k.table, k.key));
}

} // namespace

bool DerivedCheck::clean() const
{
    for (const DerivedDifference &d : differences)
        if (d.count > 0)
            return false;
    return true;
}

DerivedCheck checkDerivedData(QSqlDatabase &db, int examples)
{
    ensureRoutinesRegistered();
    const engines::Kind kind = engines::kindOf(db);
    QElapsedTimer clock;
    clock.start();
    DerivedCheck check;
    // one snapshot: the kept rows and the orders of the same moment
    engines::exec(db, kind == engines::Kind::PostgreSQL
                          ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ")
                          : QStringLiteral("BEGIN"));
    try {
        for (const Kept &k : keptData(kind))
            check.differences << compare(db, k, examples);
        dropWorkTables(db);
        engines::exec(db, QStringLiteral("ROLLBACK"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    check.milliseconds = clock.elapsed();
    return check;
}

DerivedCheck repairDerivedData(QSqlDatabase &db)
{
    ensureRoutinesRegistered();
    const engines::Kind kind = engines::kindOf(db);
    QElapsedTimer clock;
    clock.start();
    DerivedCheck repaired;
    const bool pg = kind == engines::Kind::PostgreSQL;
    engines::exec(db, pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (pg) {
            // writers wait (as long as their own wait allows) while the rows are mended; readers
            // go on
            engines::exec(db, QStringLiteral("SET LOCAL lock_timeout = '30s'"));
            engines::exec(db, QStringLiteral(
                                  "LOCK TABLE korva_fin.indice, korva_fin.indice_valor, "
                                  "korva_mat.grupo, korva_mat.material, korva_mat.forma_pagamento, "
                                  "korva_mat.ordem_compra, korva_mat.item_compra, "
                                  "korva_mat.pagamento_ordem, korva_mat.item_compra_recebimento, "
                                  "korva_mat.ordem_compra_previsao_hist IN SHARE MODE"));
            engines::exec(db, QStringLiteral("LOCK TABLE korva_mat.ordem_compra_pendente, "
                                             "korva_mat.fornecedor_ordem_total, "
                                             "korva_mat.ordem_compra_entrega_resumo IN EXCLUSIVE "
                                             "MODE"));
        }
        for (const Kept &k : keptData(kind)) {
            const DerivedDifference d = compare(db, k, 5);
            if (d.count > 0)
                mend(db, k);
            repaired.differences << d;
        }
        dropWorkTables(db);
        engines::exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    repaired.milliseconds = clock.elapsed();
    return repaired;
}

} // namespace korva::erpdb
