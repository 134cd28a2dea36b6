// The company of an order's item lines, payment lines and promise changes
// (codigo_empresa_ordem), kept equal to the order's by triggers on both engines, whatever a
// writer puts there. PostgreSQL's row-level security reads it to tell a buyer's rows from the
// row itself, so that a statement over a million item lines pays nothing per line for it.
#include "SchemaParts.h"

namespace korva::erpdb {

namespace {

const QString orderOf =
    QStringLiteral("(SELECT o.codigo_empresa FROM %1ordem_compra o WHERE o.ano_ordem_compra = "
                   "NEW.ano_ordem_compra AND o.numero_ordem_compra = NEW.numero_ordem_compra)");

// the lines that take the order's company: table, the key that names one row
struct Line
{
    const char *table;
    const char *row;
};
const Line lines[] = {{"item_compra", "id_item_compra = NEW.id_item_compra"},
                      {"pagamento_ordem", "rowid = NEW.rowid"}};

} // namespace

QStringList orderCompanyTriggers(engines::Kind kind)
{
    QStringList out;
    if (kind == engines::Kind::PostgreSQL) {
        // as the writer (its row-level security finds the order, or nothing: a line of another
        // company's order fails the writer's policy)
        out << QStringLiteral(R"(CREATE OR REPLACE FUNCTION korva_mat.tr_empresa_da_ordem()
RETURNS trigger LANGUAGE plpgsql SET search_path = %2 AS $body$
BEGIN
  IF TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME NOT IN ('korva_mat.item_compra',
                                                     'korva_mat.pagamento_ordem') THEN
    RAISE EXCEPTION 'KORVA-20092: korva_mat.tr_empresa_da_ordem serve só às linhas das ordens';
  END IF;
  NEW.codigo_empresa_ordem := %1;
  RETURN NEW;
END
$body$)")
                   .arg(orderOf.arg(QStringLiteral("korva_mat.")), ownerSearchPath());
        for (const Line &line : lines)
            out << QStringLiteral("CREATE OR REPLACE TRIGGER tr_%1_empresa BEFORE INSERT OR UPDATE "
                                  "OF ano_ordem_compra, numero_ordem_compra, codigo_empresa_ordem "
                                  "ON korva_mat.%1 FOR EACH ROW EXECUTE FUNCTION "
                                  "korva_mat.tr_empresa_da_ordem()")
                       .arg(QLatin1String(line.table));
        // an order moved to another company takes its lines along (as the owner: a buyer has
        // no right to write the column)
        out << ownerTrigger(
            QStringLiteral("korva_mat.tr_ordem_compra_empresa"),
            {QStringLiteral("korva_mat.ordem_compra")},
            QStringLiteral(
                R"(  UPDATE korva_mat.item_compra SET codigo_empresa_ordem = NEW.codigo_empresa
   WHERE ano_ordem_compra = NEW.ano_ordem_compra AND numero_ordem_compra = NEW.numero_ordem_compra;
  UPDATE korva_mat.pagamento_ordem SET codigo_empresa_ordem = NEW.codigo_empresa
   WHERE ano_ordem_compra = NEW.ano_ordem_compra AND numero_ordem_compra = NEW.numero_ordem_compra;
  UPDATE korva_mat.ordem_compra_previsao_hist SET codigo_empresa_ordem = NEW.codigo_empresa
   WHERE ano_ordem_compra = NEW.ano_ordem_compra AND numero_ordem_compra = NEW.numero_ordem_compra;
  RETURN NULL;)"));
        out << QStringLiteral(
            "CREATE OR REPLACE TRIGGER tr_ordem_compra_empresa AFTER UPDATE OF codigo_empresa ON "
            "korva_mat.ordem_compra FOR EACH ROW WHEN (NEW.codigo_empresa IS DISTINCT FROM "
            "OLD.codigo_empresa) EXECUTE FUNCTION korva_mat.tr_ordem_compra_empresa()");
        return out;
    }
    // SQLite cannot change the row being written: the row is corrected right after
    for (const Line &line : lines) {
        const QString body =
            QStringLiteral("UPDATE %1 SET codigo_empresa_ordem = %2 WHERE %3;")
                .arg(QLatin1String(line.table), orderOf.arg(QString()), QLatin1String(line.row));
        out << QStringLiteral("CREATE TRIGGER korva_mat.tr_%1_empresa_i AFTER INSERT ON %1 "
                              "BEGIN %2 END")
                   .arg(QLatin1String(line.table), body);
        out << QStringLiteral("CREATE TRIGGER korva_mat.tr_%1_empresa_u AFTER UPDATE OF "
                              "ano_ordem_compra, numero_ordem_compra, codigo_empresa_ordem ON %1 "
                              "BEGIN %2 END")
                   .arg(QLatin1String(line.table), body);
    }
    out << QStringLiteral(
        "CREATE TRIGGER korva_mat.tr_ordem_compra_empresa AFTER UPDATE OF codigo_empresa ON "
        "ordem_compra WHEN NEW.codigo_empresa IS NOT OLD.codigo_empresa BEGIN "
        "UPDATE item_compra SET codigo_empresa_ordem = NEW.codigo_empresa WHERE ano_ordem_compra = "
        "NEW.ano_ordem_compra AND numero_ordem_compra = NEW.numero_ordem_compra; "
        "UPDATE pagamento_ordem SET codigo_empresa_ordem = NEW.codigo_empresa WHERE "
        "ano_ordem_compra = NEW.ano_ordem_compra AND numero_ordem_compra = "
        "NEW.numero_ordem_compra; "
        "UPDATE ordem_compra_previsao_hist SET codigo_empresa_ordem = NEW.codigo_empresa WHERE "
        "ano_ordem_compra = NEW.ano_ordem_compra AND numero_ordem_compra = "
        "NEW.numero_ordem_compra; END");
    return out;
}

QStringList dropOrderCompanyTriggers(engines::Kind kind)
{
    QStringList out;
    for (const Line &line : lines) {
        if (kind == engines::Kind::PostgreSQL) {
            out << QStringLiteral("DROP TRIGGER IF EXISTS tr_%1_empresa ON korva_mat.%1")
                       .arg(QLatin1String(line.table));
        } else {
            out << QStringLiteral("DROP TRIGGER IF EXISTS korva_mat.tr_%1_empresa_i")
                       .arg(QLatin1String(line.table));
            out << QStringLiteral("DROP TRIGGER IF EXISTS korva_mat.tr_%1_empresa_u")
                       .arg(QLatin1String(line.table));
        }
    }
    out << (kind == engines::Kind::PostgreSQL
                ? QStringLiteral("DROP TRIGGER IF EXISTS tr_ordem_compra_empresa ON "
                                 "korva_mat.ordem_compra")
                : QStringLiteral("DROP TRIGGER IF EXISTS korva_mat.tr_ordem_compra_empresa"));
    return out;
}

} // namespace korva::erpdb
