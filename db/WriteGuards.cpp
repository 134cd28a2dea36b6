// Writes that what the database keeps by itself (the orders still owed, the suppliers' totals, the
// delivery summary, the promise history) cannot follow, refused for every client, the plain
// sqlite3 shell included (it runs with foreign keys off):
//   - a new key for an order, a line or an index: their receipts, history, reminders and orders
//     would keep the old one;
//   - TRUNCATE (PostgreSQL): it fires no row's trigger;
//   - INSERT OR REPLACE, REPLACE and UPDATE OR REPLACE onto an existing key (SQLite): the row
//     they delete fires no trigger; the same error a duplicate key gives;
//   - with foreign keys off (SQLite), removing an index, a payment form or a material, or moving
//     a form's or a material's key, that rows still name.
#include "SchemaParts.h"

namespace korva::erpdb {

namespace {

struct Keyed
{
    const char *schema;
    const char *table;
    const char *key; // its columns, comma separated
    bool fixed;      // its key never changes
};

// the tables whose writes something kept follows, by key
const Keyed keyed[] = {
    {"korva_mat", "ordem_compra", "ano_ordem_compra, numero_ordem_compra", true},
    {"korva_mat", "item_compra", "id_item_compra", true},
    {"korva_mat", "item_compra_recebimento", "id_item_compra_recebimento", false},
    {"korva_mat", "ordem_compra_previsao_hist", "id_previsao_hist", false},
    {"korva_mat", "grupo", "codigo_familia, codigo_grupo", false},
    {"korva_mat", "material", "codigo_material", false},
    {"korva_mat", "forma_pagamento", "codigo_forma_pagamento", false},
    {"korva_fin", "indice", "codigo_indice", true},
    {"korva_fin", "indice_valor", "codigo_indice, data", false},
};

QString sameKey(const char *key, const char *row, const char *other)
{
    QStringList parts;
    for (const QString &column : QString::fromLatin1(key).split(QStringLiteral(", ")))
        parts << QStringLiteral("%1.%3 = %2.%3")
                     .arg(QLatin1String(row), QLatin1String(other), column);
    return parts.join(QStringLiteral(" AND "));
}

QString keyChanged(const char *key)
{
    QStringList parts;
    for (const QString &column : QString::fromLatin1(key).split(QStringLiteral(", ")))
        parts << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column);
    return parts.join(QStringLiteral(" OR "));
}

// the wording of a duplicate key, as pkg_erro_mensagem_erro gives it
QString duplicate(const char *table)
{
    return QStringLiteral("Registro duplicado em %1: já existe um registro com esta chave.")
        .arg(QString::fromLatin1(table).toUpper());
}

QStringList sqliteGuards()
{
    QStringList out;
    for (const Keyed &k : keyed) {
        const QString table = QLatin1String(k.table);
        out << QStringLiteral("CREATE TRIGGER %1.tr_%2_sem_replace BEFORE INSERT ON %2 WHEN "
                              "EXISTS (SELECT 1 FROM %2 X WHERE %3) BEGIN SELECT RAISE(ABORT, "
                              "'%4'); END")
                   .arg(QLatin1String(k.schema), table, sameKey(k.key, "X", "NEW"),
                        duplicate(k.table));
        if (k.fixed) {
            out << QStringLiteral("CREATE TRIGGER %1.tr_%2_chave_fixa BEFORE UPDATE OF %3 ON %2 "
                                  "WHEN %4 BEGIN SELECT RAISE(ABORT, 'KORVA-20096: A chave de "
                                  "%5 não muda (o que dela depende ficaria com a antiga).'); END")
                       .arg(QLatin1String(k.schema), table, QLatin1String(k.key), keyChanged(k.key),
                            table.toUpper());
        } else {
            out << QStringLiteral("CREATE TRIGGER %1.tr_%2_sem_replace_u BEFORE UPDATE OF %3 ON "
                                  "%2 WHEN (%4) AND EXISTS (SELECT 1 FROM %2 X WHERE %5) BEGIN "
                                  "SELECT RAISE(ABORT, '%6'); END")
                       .arg(QLatin1String(k.schema), table, QLatin1String(k.key), keyChanged(k.key),
                            sameKey(k.key, "X", "NEW"), duplicate(k.table));
        }
    }
    // rows still named, with foreign keys off: a payment form, a material (in their file); an
    // index (its values in its file, its orders in another, asked of the ERP's routine)
    const QString inUse = QStringLiteral("KORVA-20098: O registro não pode ser excluído nem ter a "
                                         "chave alterada: ele está em uso em %1.");
    out << QStringLiteral("CREATE TRIGGER korva_mat.tr_forma_pagamento_em_uso BEFORE DELETE ON "
                          "forma_pagamento WHEN EXISTS (SELECT 1 FROM pagamento_ordem P WHERE "
                          "P.codigo_forma_pagamento = OLD.codigo_forma_pagamento) BEGIN SELECT "
                          "RAISE(ABORT, '%1'); END")
               .arg(inUse.arg(QStringLiteral("PAGAMENTO_ORDEM")))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_forma_pagamento_em_uso_u BEFORE UPDATE OF "
                          "codigo_forma_pagamento ON forma_pagamento WHEN "
                          "OLD.codigo_forma_pagamento IS NOT NEW.codigo_forma_pagamento AND "
                          "EXISTS (SELECT 1 FROM pagamento_ordem P WHERE "
                          "P.codigo_forma_pagamento = OLD.codigo_forma_pagamento) BEGIN SELECT "
                          "RAISE(ABORT, '%1'); END")
               .arg(inUse.arg(QStringLiteral("PAGAMENTO_ORDEM")))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_material_em_uso BEFORE DELETE ON material "
                          "WHEN EXISTS (SELECT 1 FROM item_compra I WHERE I.codigo_material = "
                          "OLD.codigo_material) BEGIN SELECT RAISE(ABORT, '%1'); END")
               .arg(inUse.arg(QStringLiteral("ITEM_COMPRA")))
        << QStringLiteral("CREATE TRIGGER korva_mat.tr_material_em_uso_u BEFORE UPDATE OF "
                          "codigo_material ON material WHEN OLD.codigo_material IS NOT "
                          "NEW.codigo_material AND EXISTS (SELECT 1 FROM item_compra I WHERE "
                          "I.codigo_material = OLD.codigo_material) BEGIN SELECT RAISE(ABORT, "
                          "'%1'); END")
               .arg(inUse.arg(QStringLiteral("ITEM_COMPRA")))
        << QStringLiteral("CREATE TRIGGER korva_fin.tr_indice_em_uso BEFORE DELETE ON indice "
                          "BEGIN SELECT RAISE(ABORT, '%1') WHERE EXISTS (SELECT 1 FROM "
                          "indice_valor V WHERE V.codigo_indice = OLD.codigo_indice); SELECT "
                          "indice_em_uso(OLD.codigo_indice); END")
               .arg(inUse.arg(QStringLiteral("INDICE_VALOR")));
    return out;
}

QStringList sqliteGuardNames()
{
    QStringList out;
    for (const Keyed &k : keyed) {
        const QString prefix =
            QStringLiteral("%1.tr_%2").arg(QLatin1String(k.schema), QLatin1String(k.table));
        out << prefix + QStringLiteral("_sem_replace")
            << prefix +
                   (k.fixed ? QStringLiteral("_chave_fixa") : QStringLiteral("_sem_replace_u"));
    }
    out << QStringLiteral("korva_mat.tr_forma_pagamento_em_uso")
        << QStringLiteral("korva_mat.tr_forma_pagamento_em_uso_u")
        << QStringLiteral("korva_mat.tr_material_em_uso")
        << QStringLiteral("korva_mat.tr_material_em_uso_u")
        << QStringLiteral("korva_fin.tr_indice_em_uso");
    return out;
}

const char *const truncated[] = {"korva_mat.ordem_compra",
                                 "korva_mat.item_compra",
                                 "korva_mat.pagamento_ordem",
                                 "korva_mat.item_compra_recebimento",
                                 "korva_mat.ordem_compra_previsao_hist",
                                 "korva_mat.forma_pagamento",
                                 "korva_mat.material",
                                 "korva_mat.grupo",
                                 "korva_fin.indice",
                                 "korva_fin.indice_valor"};

QStringList postgresqlGuards()
{
    // (foreign keys hold on PostgreSQL whatever the client: only TRUNCATE and fixed keys)
    QStringList out;
    out << QStringLiteral(R"(CREATE OR REPLACE FUNCTION korva_mat.tr_sem_truncate() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $body$
BEGIN
  RAISE EXCEPTION 'KORVA-20097: TRUNCATE de %.% não mantém o que o banco deriva dela: use DELETE.',
    TG_TABLE_SCHEMA, TG_TABLE_NAME;
END
$body$)");
    for (const char *table : truncated)
        out << QStringLiteral("DROP TRIGGER IF EXISTS tr_sem_truncate ON %1")
                   .arg(QLatin1String(table))
            << QStringLiteral("CREATE TRIGGER tr_sem_truncate BEFORE TRUNCATE ON %1 FOR EACH "
                              "STATEMENT EXECUTE FUNCTION korva_mat.tr_sem_truncate()")
                   .arg(QLatin1String(table));
    out << QStringLiteral(R"(CREATE OR REPLACE FUNCTION korva_mat.tr_chave_fixa() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $body$
BEGIN
  RAISE EXCEPTION 'KORVA-20096: A chave de %.% não muda (o que dela depende ficaria com a antiga).',
    TG_TABLE_SCHEMA, TG_TABLE_NAME;
END
$body$)");
    for (const Keyed &k : keyed) {
        if (!k.fixed)
            continue;
        QStringList changed;
        for (const QString &column : QString::fromLatin1(k.key).split(QStringLiteral(", ")))
            changed << QStringLiteral("OLD.%1 IS DISTINCT FROM NEW.%1").arg(column);
        out << QStringLiteral("DROP TRIGGER IF EXISTS tr_chave_fixa ON %1.%2")
                   .arg(QLatin1String(k.schema), QLatin1String(k.table))
            << QStringLiteral("CREATE TRIGGER tr_chave_fixa BEFORE UPDATE OF %3 ON %1.%2 FOR "
                              "EACH ROW WHEN (%4) EXECUTE FUNCTION korva_mat.tr_chave_fixa()")
                   .arg(QLatin1String(k.schema), QLatin1String(k.table), QLatin1String(k.key),
                        changed.join(QStringLiteral(" OR ")));
    }
    return out;
}

} // namespace

QStringList writeGuardTriggers(engines::Kind kind)
{
    return kind == engines::Kind::PostgreSQL ? postgresqlGuards() : sqliteGuards();
}

QStringList dropWriteGuardTriggers(engines::Kind kind)
{
    QStringList out;
    if (kind == engines::Kind::PostgreSQL) {
        for (const char *table : truncated)
            out << QStringLiteral("DROP TRIGGER IF EXISTS tr_sem_truncate ON %1")
                       .arg(QLatin1String(table));
        for (const Keyed &k : keyed)
            if (k.fixed)
                out << QStringLiteral("DROP TRIGGER IF EXISTS tr_chave_fixa ON %1.%2")
                           .arg(QLatin1String(k.schema), QLatin1String(k.table));
        return out;
    }
    for (const QString &name : sqliteGuardNames())
        out << QStringLiteral("DROP TRIGGER IF EXISTS ") + name;
    return out;
}

} // namespace korva::erpdb
