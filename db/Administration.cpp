// The administrator's work on users (korva-admin): a person's login and the roles it is a member
// of on PostgreSQL, and its rows in korva.usuario, usuario_empresa and usuario_programa on both
// engines. Every change is one transaction, and on PostgreSQL the memberships follow the rights
// rows it writes.
#include "ErpDatabase.h"

#include "platform/db/Error.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace korva::erpdb {

namespace {

bool isPostgres(const QSqlDatabase &db)
{
    return engines::kindOf(db) == engines::Kind::PostgreSQL;
}

QSqlQuery run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw db::Error(q.lastError().databaseText(), sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw db::Error(q.lastError().databaseText(), sql, q.lastError().nativeErrorCode());
    return q;
}

bool exists(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q = run(db, sql, values);
    return q.next();
}

// a user's name as a login role (lower case) and as korva.usuario has it (upper case)
QString loginOf(const QString &name)
{
    return name.toLower();
}

QString userOf(const QString &name)
{
    return name.toUpper();
}

bool loginExists(QSqlDatabase &db, const QString &name)
{
    return isPostgres(db) && exists(db,
                                    QStringLiteral("SELECT 1 FROM pg_catalog.pg_roles WHERE "
                                                   "rolname = ?"),
                                    {loginOf(name)});
}

bool memberOf(QSqlDatabase &db, const QString &name, const QString &role)
{
    return exists(db,
                  QStringLiteral("SELECT 1 FROM pg_catalog.pg_auth_members m "
                                 "JOIN pg_catalog.pg_roles g ON g.oid = m.roleid "
                                 "JOIN pg_catalog.pg_roles u ON u.oid = m.member "
                                 "WHERE g.rolname = ? AND u.rolname = ?"),
                  {role, loginOf(name)});
}

void requireUser(QSqlDatabase &db, const QString &name)
{
    if (!exists(db, QStringLiteral("SELECT 1 FROM korva.usuario WHERE username = ?"),
                {userOf(name)}))
        throw db::Error(QStringLiteral("O usuário %1 não existe.").arg(userOf(name)));
}

void writeCompanies(QSqlDatabase &db, const QString &name, const QList<int> &companies)
{
    if (companies.isEmpty())
        throw db::Error(QStringLiteral("Informe ao menos uma empresa."));
    for (const int company : companies)
        if (!exists(db, QStringLiteral("SELECT 1 FROM korva_fis.empresa WHERE codigo_empresa = ?"),
                    {company}))
            throw db::Error(QStringLiteral("A empresa %1 não existe.").arg(company));
    run(db, QStringLiteral("DELETE FROM korva.usuario_empresa WHERE username = ?"), {userOf(name)});
    for (const int company : companies)
        run(db,
            QStringLiteral("INSERT INTO korva.usuario_empresa (username, codigo_empresa) "
                           "VALUES (?, ?)"),
            {userOf(name), company});
}

// one transaction, rolled back on any failure
template <typename Work> void inTransaction(QSqlDatabase &db, Work work)
{
    engines::exec(db, QStringLiteral("BEGIN"));
    try {
        work();
        engines::exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

const QStringList orderRoles{QStringLiteral("korva_order_insert"),
                             QStringLiteral("korva_order_update"),
                             QStringLiteral("korva_order_delete")};
const QStringList rightColumns{QStringLiteral("no_insert"), QStringLiteral("no_update"),
                               QStringLiteral("no_delete")};

void syncOne(QSqlDatabase &db, const QString &name)
{
    if (!loginExists(db, name) || memberOf(db, name, QStringLiteral("korva_readonly")) ||
        memberOf(db, name, QStringLiteral("korva_remind")))
        return; // their rights do not come from the programs' rows
    const QString login = loginOf(name);
    engines::exec(db, QStringLiteral("GRANT korva_user TO %1").arg(login));
    QStringList programs;
    for (const int p : orderWritingPrograms())
        programs << QString::number(p);
    for (int i = 0; i < orderRoles.size(); ++i) {
        // denied only when every program that writes an order denies it
        QSqlQuery q = run(db,
                          QStringLiteral("SELECT COUNT(*) FROM korva.usuario_programa WHERE "
                                         "username = ? AND programa IN (%1) AND %2 = 1")
                              .arg(programs.join(u','), rightColumns[i]),
                          {userOf(name)});
        const bool denied = q.next() && q.value(0).toInt() == programs.size();
        engines::exec(db, QStringLiteral("%1 %2 %3 %4")
                              .arg(denied ? QStringLiteral("REVOKE") : QStringLiteral("GRANT"),
                                   orderRoles[i],
                                   denied ? QStringLiteral("FROM") : QStringLiteral("TO"), login));
    }
}

} // namespace

const QList<int> &orderWritingPrograms()
{
    // the order amendment, its item line, the follow-up's detail (promised dates, planned
    // deliveries, undoing a write-off) and the write-off
    static const QList<int> programs{1506, 1507, 1590, 1712};
    return programs;
}

void checkUserName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"));
    if (!plain.match(name).hasMatch())
        throw db::Error(QStringLiteral("Nome de usuário inválido: \"%1\" (letras, dígitos e _, "
                                       "começando por uma letra, até 30)")
                            .arg(name));
    if (name.startsWith(QStringLiteral("korva_"), Qt::CaseInsensitive) ||
        name.startsWith(QStringLiteral("pg_"), Qt::CaseInsensitive))
        throw db::Error(QStringLiteral("O nome %1 é reservado.").arg(name));
}

void addUser(QSqlDatabase &db, const NewUser &user)
{
    checkUserName(user.name);
    const bool pg = isPostgres(db);
    if (pg && user.password.isEmpty())
        throw db::Error(QStringLiteral("A senha do novo usuário está vazia."));
    inTransaction(db, [&] {
        if (exists(db, QStringLiteral("SELECT 1 FROM korva.usuario WHERE username = ?"),
                   {userOf(user.name)}))
            throw db::Error(QStringLiteral("O usuário %1 já existe.").arg(userOf(user.name)));
        if (pg) {
            if (loginExists(db, user.name))
                throw db::Error(
                    QStringLiteral("O login %1 já existe no servidor.").arg(loginOf(user.name)));
            const QString verifier =
                engines::encryptedPassword(db, loginOf(user.name), user.password);
            engines::exec(db, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'")
                                  .arg(loginOf(user.name),
                                       QString(verifier).replace(u'\'', QStringLiteral("''"))));
            if (user.kind == UserKind::ReadOnly)
                engines::exec(db, QStringLiteral("GRANT korva_readonly TO ") + loginOf(user.name));
            else if (user.kind == UserKind::Reminders)
                engines::exec(db, QStringLiteral("GRANT korva_remind TO ") + loginOf(user.name));
        }
        run(db,
            QStringLiteral("INSERT INTO korva.usuario (username, nome, ativo) VALUES (?, ?, 1)"),
            {userOf(user.name), user.fullName.isEmpty() ? userOf(user.name) : user.fullName});
        writeCompanies(db, user.name, user.companies);
        if (pg)
            syncOne(db, user.name);
    });
}

void removeUser(QSqlDatabase &db, const QString &name)
{
    checkUserName(name);
    inTransaction(db, [&] {
        const bool row = exists(
            db, QStringLiteral("SELECT 1 FROM korva.usuario WHERE username = ?"), {userOf(name)});
        const bool login = loginExists(db, name);
        if (!row && !login)
            throw db::Error(QStringLiteral("O usuário %1 não existe.").arg(userOf(name)));
        for (const char *table :
             {"korva.usuario_programa", "korva.usuario_empresa", "korva.usuario"})
            run(db, QStringLiteral("DELETE FROM %1 WHERE username = ?").arg(QLatin1String(table)),
                {userOf(name)});
        if (login)
            engines::exec(db, QStringLiteral("DROP ROLE ") + loginOf(name));
    });
}

void setUserCompanies(QSqlDatabase &db, const QString &name, const QList<int> &companies)
{
    checkUserName(name);
    inTransaction(db, [&] {
        requireUser(db, name);
        writeCompanies(db, name, companies);
    });
}

void setUserRights(QSqlDatabase &db, const QString &name, const ProgramRights &rights)
{
    checkUserName(name);
    inTransaction(db, [&] {
        requireUser(db, name);
        if (!exists(db, QStringLiteral("SELECT 1 FROM korva.programa WHERE programa = ?"),
                    {rights.program}))
            throw db::Error(QStringLiteral("O programa %1 não existe.").arg(rights.program));
        run(db,
            QStringLiteral(
                "DELETE FROM korva.usuario_programa WHERE username = ? AND programa = ?"),
            {userOf(name), rights.program});
        run(db,
            QStringLiteral("INSERT INTO korva.usuario_programa (username, programa, no_insert, "
                           "no_update, no_delete) VALUES (?, ?, ?, ?, ?)"),
            {userOf(name), rights.program, int(rights.noInsert), int(rights.noUpdate),
             int(rights.noDelete)});
        if (isPostgres(db))
            syncOne(db, name);
    });
}

int syncUserPrivileges(QSqlDatabase &db)
{
    if (!isPostgres(db))
        return 0;
    int count = 0;
    inTransaction(db, [&] {
        QStringList names;
        QSqlQuery q = run(db, QStringLiteral("SELECT username FROM korva.usuario ORDER BY 1"));
        while (q.next())
            names << q.value(0).toString();
        q.finish();
        for (const QString &name : std::as_const(names)) {
            if (!QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"))
                     .match(name)
                     .hasMatch() ||
                !loginExists(db, name))
                continue; // a row without a login of its own (the ERP's other users)
            syncOne(db, name);
            ++count;
        }
    });
    return count;
}

} // namespace korva::erpdb
