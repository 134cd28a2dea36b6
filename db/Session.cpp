#include "ErpDatabase.h"

#include "platform/db/Error.h"

#include <QSqlError>
#include <QSqlQuery>

namespace korva::erpdb {

namespace {

void exec(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw db::Error(q.lastError().databaseText(), sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw db::Error(q.lastError().databaseText(), sql);
}

} // namespace

QSqlDatabase openSession(const engines::Target &target, const QString &connectionName, int company,
                         int language)
{
    engines::requireExisting(target);
    QSqlDatabase db = engines::open(target, connectionName);
    // a schema the program does not match is refused before anything is written
    try {
        checkSchemaVersion(db);
    } catch (...) {
        db = QSqlDatabase();
        engines::close(connectionName);
        throw;
    }
    exec(db, "SELECT pkg_korva_set_empresa(?) FROM dual", {double(company)});
    handOverSession(db, company, language);
    return db;
}

void handOverSession(QSqlDatabase &db, int company, int language)
{
    // the session parameters a module reads when it synchronises, in the order of N_VALUE
    const QStringList parameters{QStringLiteral("LANGUAGE=%1").arg(language),
                                 QStringLiteral("DEFAULT COMPANY=%1").arg(company)};
    int order = 0;
    for (const QString &line : parameters) {
        const qsizetype eq = line.indexOf(u'=');
        exec(db,
             "INSERT INTO korva.korva_session (name, c_value, n_value, sessao) VALUES (?, ?, ?, "
             "sessao_id())",
             {"*BDE*" + line.left(eq), line.mid(eq + 1), ++order});
    }
}

void endSession(QSqlDatabase &db)
{
    if (!db.isOpen() || engines::connectionLost(db))
        return;
    for (const char *table :
         {"korva.clausula_in", "korva.korva_session", "korva_fis.inconsistencia_contabilizacao"}) {
        QSqlQuery q(db);
        q.exec(
            QStringLiteral("DELETE FROM %1 WHERE sessao = sessao_id()").arg(QLatin1String(table)));
    }
}

} // namespace korva::erpdb
