#pragma once

// Small builders for the rows a test needs in the ERP database. Each fills the columns the
// schema requires with plain defaults, so a test states only what matters to it.
#include "TestDatabase.h"

#include <QDate>
#include <QVariantMap>

namespace korva::test {

class ErpFixture
{
public:
    explicit ErpFixture(QSqlDatabase &db) : m_db(db) {}

    // INSERT of the given columns, bound as parameters
    void insert(const QString &table, const QVariantMap &columns);
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    void user(const QString &name, const QList<int> &companies);
    void company(int code, const QString &name = QString());
    void index(int code, const QString &description, bool money);
    void indexValue(int code, const QDate &date, double value);
    void family(int code, bool lots = false);
    void group(int family, int group);
    void material(int code, const QString &name, int family = 1, int group = 1,
                  const QString &type = QStringLiteral("S"));
    void supplier(int code, const QString &name, const QString &cgc = QString(),
                  const QString &cgcMatriz = QString(), const QString &email = QString());
    // an order with sensible defaults; `extra` overrides or adds columns
    void order(int year, int number, int company, int supplier, const QVariantMap &extra = {});
    void item(int id, int year, int number, int material, double quantity, double received,
              double unitPrice, const QVariantMap &extra = {});

private:
    QSqlDatabase &m_db;
};

} // namespace korva::test
