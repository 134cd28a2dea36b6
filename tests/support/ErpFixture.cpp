#include "ErpFixture.h"

#include "platform/db/Error.h"

#include <QSqlError>
#include <QSqlQuery>

namespace korva::test {

namespace {

QVariant bindable(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v;
}

} // namespace

void ErpFixture::insert(const QString &table, const QVariantMap &columns)
{
    QStringList marks(columns.size(), QStringLiteral("?"));
    QSqlQuery q(m_db);
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(table, columns.keys().join(u','), marks.join(u','));
    if (!q.prepare(sql))
        throw db::Error(q.lastError().databaseText(), sql);
    for (const QVariant &v : columns)
        q.addBindValue(bindable(v));
    if (!q.exec())
        throw db::Error(q.lastError().databaseText(), sql);
}

QVariant ErpFixture::scalar(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(m_db);
    q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    if (!q.prepare(sql))
        throw db::Error(q.lastError().databaseText(), sql);
    for (const QVariant &v : params)
        q.addBindValue(bindable(v));
    if (!q.exec())
        throw db::Error(q.lastError().databaseText(), sql);
    if (!q.next())
        return QVariant();
    return q.isNull(0) ? QVariant() : q.value(0);
}

void ErpFixture::user(const QString &name, const QList<int> &companies)
{
    insert(QStringLiteral("korva.usuario"), {{"username", name}, {"nome", name}});
    for (int c : companies)
        insert(QStringLiteral("korva.usuario_empresa"),
               {{"username", name}, {"codigo_empresa", c}});
}

void ErpFixture::company(int code, const QString &name)
{
    insert(QStringLiteral("korva_fis.empresa"),
           {{"codigo_empresa", code},
            {"razao_social", name.isEmpty() ? QStringLiteral("Empresa %1").arg(code) : name}});
}

void ErpFixture::index(int code, const QString &description, bool money)
{
    insert(QStringLiteral("korva_fin.indice"),
           {{"codigo_indice", code}, {"descricao", description}, {"moeda", money ? 1 : 0}});
}

void ErpFixture::indexValue(int code, const QDate &date, double value)
{
    insert(QStringLiteral("korva_fin.indice_valor"),
           {{"codigo_indice", code}, {"data", date}, {"valor", value}});
}

void ErpFixture::family(int code, bool lots)
{
    insert(QStringLiteral("korva_mat.familia"), {{"codigo_familia", code},
                                                 {"nome", QStringLiteral("Família %1").arg(code)},
                                                 {"lote_validade_compra", lots ? 1 : 0}});
}

void ErpFixture::group(int family, int group)
{
    insert(QStringLiteral("korva_mat.grupo"), {{"codigo_familia", family},
                                               {"codigo_grupo", group},
                                               {"nome", QStringLiteral("Grupo %1").arg(group)}});
}

void ErpFixture::material(int code, const QString &name, int family, int group, const QString &type)
{
    if (!scalar(QStringLiteral("SELECT count(*) FROM korva_mat.unidade_medida WHERE "
                               "codigo_unidade_medida = 'UN'"))
             .toInt())
        insert(QStringLiteral("korva_mat.unidade_medida"),
               {{"codigo_unidade_medida", "UN"}, {"descricao", "Unidade"}});
    insert(QStringLiteral("korva_mat.material"), {{"codigo_material", code},
                                                  {"nome", name},
                                                  {"codigo_familia", family},
                                                  {"codigo_grupo", group},
                                                  {"codigo_unidade_medida", "UN"},
                                                  {"tipo_material", type}});
}

void ErpFixture::supplier(int code, const QString &name, const QString &cgc,
                          const QString &cgcMatriz, const QString &email)
{
    QVariantMap row{{"codigo_fornecedor", code}, {"razao_social", name}};
    if (!cgc.isEmpty())
        row.insert("cgc", cgc);
    if (!cgcMatriz.isEmpty())
        row.insert("cgc_matriz", cgcMatriz);
    if (!email.isEmpty())
        row.insert("e_mail", email);
    insert(QStringLiteral("korva_mat.fornecedor"), row);
}

void ErpFixture::order(int year, int number, int company, int supplier, const QVariantMap &extra)
{
    QVariantMap row{{"ano_ordem_compra", year},
                    {"numero_ordem_compra", number},
                    {"numero_ordem", QStringLiteral("%1/%2").arg(number).arg(year % 100)},
                    {"codigo_empresa", company},
                    {"codigo_fornecedor", supplier},
                    {"codigo_indice", 1},
                    {"enviada", 1},
                    {"data_emissao", QDate(year, 1, 10)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    insert(QStringLiteral("korva_mat.ordem_compra"), row);
}

void ErpFixture::item(int id, int year, int number, int material, double quantity, double received,
                      double unitPrice, const QVariantMap &extra)
{
    QVariantMap row{{"id_item_compra", id},
                    {"ano_ordem_compra", year},
                    {"numero_ordem_compra", number},
                    {"codigo_material", material},
                    {"quantidade", quantity},
                    {"quantidade_recebida", received},
                    {"valor_unitario", unitPrice},
                    {"valor_total", quantity * unitPrice},
                    {"aprovado", 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    insert(QStringLiteral("korva_mat.item_compra"), row);
}

} // namespace korva::test
