// The administrator's work on users (korva-admin): a person's login and the roles it is a member
// of on PostgreSQL, and its rows in korva.usuario, usuario_empresa and usuario_programa on both
// engines. Every change is one transaction, and on PostgreSQL the memberships follow the rights
// rows it writes.
#include "ErpDatabase.h"
#include "SchemaParts.h"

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

// What korva.usuario_login records of a login korva-admin made: its kind, as the roles it gets.
const char *kindCode(UserKind kind)
{
    switch (kind) {
    case UserKind::ReadOnly:
        return "L";
    case UserKind::Reminders:
        return "R";
    case UserKind::Buyer:
        break;
    }
    return "C";
}

// The kind of the login korva-admin made for this user in this database; empty when it made none.
QString madeLoginKind(QSqlDatabase &db, const QString &name)
{
    QSqlQuery q = run(db, QStringLiteral("SELECT tipo FROM korva.usuario_login WHERE username = ?"),
                      {userOf(name)});
    return q.next() ? q.value(0).toString() : QString();
}

struct GrantedRole
{
    QString suffix;
    QList<int> programs;     // the programs whose rights decide it
    const char *right;       // the rights column that denies it
    bool needsExplicitRight; // given only by a rights row that allows it
};

const QList<GrantedRole> &buyerRoles()
{
    static const QList<GrantedRole> roles{
        {QStringLiteral("order_insert"), orderWritingPrograms(), "no_insert", false},
        {QStringLiteral("order_update"), orderWritingPrograms(), "no_update", false},
        {QStringLiteral("order_delete"), orderWritingPrograms(), "no_delete", false},
        {QStringLiteral("forma_pagamento_insert"), {paymentFormsProgram()}, "no_insert", true},
        {QStringLiteral("forma_pagamento_update"), {paymentFormsProgram()}, "no_update", true},
        {QStringLiteral("forma_pagamento_delete"), {paymentFormsProgram()}, "no_delete", true}};
    return roles;
}

void grantOrRevoke(QSqlDatabase &db, bool grant, const QString &role, const QString &login)
{
    engines::exec(db, QStringLiteral("%1 %2 %3 %4")
                          .arg(grant ? QStringLiteral("GRANT") : QStringLiteral("REVOKE"), role,
                               grant ? QStringLiteral("TO") : QStringLiteral("FROM"), login));
}

// A login korva-admin made is a member of the roles of its kind, and a buyer of the roles its
// rights allow; a login it did not make gets nothing.
void syncOne(QSqlDatabase &db, const QString &name)
{
    const QString kind = madeLoginKind(db, name);
    if (kind.isEmpty() || !loginExists(db, name))
        return;
    const QString login = loginOf(name);
    const QList<QPair<QString, QString>> baseRoles{
        {QStringLiteral("C"), QStringLiteral("user")},
        {QStringLiteral("L"), QStringLiteral("readonly")},
        {QStringLiteral("R"), QStringLiteral("remind")}};
    for (const auto &[code, suffix] : baseRoles)
        grantOrRevoke(db, code == kind, roleName(db, suffix), login);
    for (const GrantedRole &role : buyerRoles()) {
        bool granted = false;
        if (kind == QStringLiteral("C")) {
            QStringList programs;
            for (const int p : role.programs)
                programs << QString::number(p);
            QSqlQuery q = run(db,
                              QStringLiteral("SELECT COUNT(*), COALESCE(SUM(CASE WHEN %2 = 1 THEN "
                                             "1 ELSE 0 END), 0) FROM korva.usuario_programa "
                                             "WHERE username = ? AND programa IN (%1)")
                                  .arg(programs.join(u','), QLatin1String(role.right)),
                              {userOf(name)});
            const int rows = q.next() ? q.value(0).toInt() : 0;
            const int denying = q.value(1).toInt();
            // an order role: denied only when every program that writes an order denies it; a
            // role over data every company shares: given only where a rights row allows it
            granted = role.needsExplicitRight ? rows > denying : denying < role.programs.size();
        }
        grantOrRevoke(db, granted, roleName(db, role.suffix), login);
    }
}

// What a login owns in this database, described by the server ("large object 16403", ...).
QStringList ownedObjects(QSqlDatabase &db, const QString &login)
{
    QSqlQuery q =
        run(db,
            QStringLiteral("SELECT pg_catalog.pg_describe_object(d.classid, d.objid, "
                           "d.objsubid) FROM pg_catalog.pg_shdepend d JOIN "
                           "pg_catalog.pg_roles r ON r.oid = d.refobjid WHERE r.rolname = ? "
                           "AND d.deptype = 'o' AND d.dbid = (SELECT oid FROM "
                           "pg_catalog.pg_database WHERE datname = current_database()) "
                           "ORDER BY 1"),
            {login});
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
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

int paymentFormsProgram()
{
    return 1508;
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
            // what only korva-admin records: this login is this database's, of this kind
            run(db,
                QStringLiteral("INSERT INTO korva.usuario_login (username, tipo, criado) "
                               "SELECT ?, ?, sysdate() FROM dual"),
                {userOf(user.name), QLatin1String(kindCode(user.kind))});
        }
        run(db,
            QStringLiteral("INSERT INTO korva.usuario (username, nome, ativo) VALUES (?, ?, 1)"),
            {userOf(user.name), user.fullName.isEmpty() ? userOf(user.name) : user.fullName});
        writeCompanies(db, user.name, user.companies);
        if (pg)
            syncOne(db, user.name);
    });
}

RemovedUser removeUser(QSqlDatabase &db, const QString &name)
{
    checkUserName(name);
    RemovedUser removed;
    inTransaction(db, [&] {
        const bool row = exists(
            db, QStringLiteral("SELECT 1 FROM korva.usuario WHERE username = ?"), {userOf(name)});
        const bool made = isPostgres(db) && !madeLoginKind(db, name).isEmpty();
        if (!row && !made)
            throw db::Error(QStringLiteral("O usuário %1 não existe.").arg(userOf(name)));
        for (const char *table :
             {"korva.usuario_programa", "korva.usuario_empresa", "korva.usuario"})
            run(db, QStringLiteral("DELETE FROM %1 WHERE username = ?").arg(QLatin1String(table)),
                {userOf(name)});
        if (!isPostgres(db))
            return;
        run(db, QStringLiteral("DELETE FROM korva.usuario_login WHERE username = ?"),
            {userOf(name)});
        const QString login = loginOf(name);
        if (!loginExists(db, name))
            return;
        if (!made) {
            // a login of the same name that korva-admin did not make is not this database's
            removed.loginKept = true;
            return;
        }
        // whatever the login owns here goes with it (it may create nothing but large objects
        // and temporary things); what it owns in another database keeps it, and says so
        engines::exec(db, QStringLiteral("GRANT %1 TO CURRENT_USER").arg(login));
        removed.droppedObjects = ownedObjects(db, login);
        engines::exec(db, QStringLiteral("DROP OWNED BY %1").arg(login));
        engines::exec(db, QStringLiteral("DROP ROLE %1").arg(login));
        removed.loginDropped = true;
    });
    return removed;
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

int syncUserRoles(QSqlDatabase &db)
{
    if (!isPostgres(db))
        return 0;
    QStringList names;
    QSqlQuery q = run(db, QStringLiteral("SELECT l.username FROM korva.usuario_login l JOIN "
                                         "korva.usuario u ON u.username = l.username ORDER BY 1"));
    while (q.next())
        names << q.value(0).toString();
    q.finish();
    int count = 0;
    for (const QString &name : std::as_const(names)) {
        if (!QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,29}$"))
                 .match(name)
                 .hasMatch() ||
            !loginExists(db, name))
            continue; // a row whose login is gone
        syncOne(db, name);
        ++count;
    }
    return count;
}

int syncUserPrivileges(QSqlDatabase &db)
{
    int count = 0;
    if (isPostgres(db))
        inTransaction(db, [&] { count = syncUserRoles(db); });
    return count;
}

} // namespace korva::erpdb
