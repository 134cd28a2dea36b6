/*
 * Builds the module's shared connection and translation objects and prepares every server session
 * on that connection. The constructor wires the connection's log-in provider and its after-connect
 * and after-reconnect callbacks: a fresh connection checks the schema and enables the role before
 * SessionSetUp, while a reconnect only repeats SessionSetUp. SessionSetUp sets the language
 * parameters, purges what ended sessions left and makes the DEFAULT COMPANY parameter the
 * session's company through SetEmpresa.
 */
#include "U_Datamodule_Library.h"

#include "ErpDatabase.h"

#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Settings.h"
#include "platform/engines/Engine.h"
#include "platform/format/Format.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korva {

TDataModule_Library::TDataModule_Library(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1 = new db::Connection(QStringLiteral("Data_Base"), this);
    Database1->setObjectName(QStringLiteral("Database1"));
    // Starts with DEFAULT COMPANY=1; synchronise sets the list again from the host's hand-over.
    Database1->setParams(defaultParams());
    // Used only when the connection logs in by itself, not when it is attached to the host's.
    Database1->setLoginProvider([](const db::Connection &) { return installationLogin(); });
    Database1->afterConnect = [this](db::Connection &c) { Database1AfterConnect(c); };
    // a new server session, the host's or its own, needs the session's settings again
    Database1->afterReconnect = [this](db::Connection &c) { SessionSetUp(c); };
    siLangDispatcher_Main = new ui::LangDispatcher(this);
    cxLocalizer = new ui::Localizer(this);
    cxLocalizer->setObjectName(QStringLiteral("cxLocalizer"));
    // Runs last, once cxLocalizer exists to load into.
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library()
{
    // The global localizer points at cxLocalizer, a child deleted only after this body, so it is
    // cleared first.
    ui::setLocalizer(nullptr);
}

QStringList TDataModule_Library::defaultParams()
{
    return {QStringLiteral("DEFAULT COMPANY=1")};
}

void TDataModule_Library::DataModuleCreate()
{
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("traducaodevexpress.ini"));
    // With no file the built-in texts stay and nothing is reported.
    if (!QFileInfo::exists(path))
        return;
    try {
        cxLocalizer->loadFromFile(path);
        ui::setLocalizer(cxLocalizer);
    } catch (const db::Error &e) {
        // start-up goes on with the built-in texts
        ui::messageBox(e.message(), ui::Icon::Error);
    }
}

db::LoginSettings TDataModule_Library::installationLogin()
{
    db::LoginSettings s;
    s.server = db::installationSetting("KORVA_DB", QStringLiteral("server"));
    s.user = db::installationSetting("KORVA_DB_USER", QStringLiteral("user"));
    s.password = db::installationSetting("KORVA_DB_PASSWORD", QStringLiteral("password"));
    s.rolePassword =
        db::installationSetting("KORVA_ROLE_PASSWORD", QStringLiteral("role_password"));
    return s;
}

void TDataModule_Library::Database1AfterConnect(db::Connection &connection)
{
    QSqlDatabase db = connection.database();
    // Throws on a mismatch, so neither the role nor the session set-up below is reached.
    erpdb::checkSchemaVersion(db); // nothing runs on a schema the module does not match
    // a buyer, or a user who may only read (this database's roles)
    engines::enableRole(db,
                        {erpdb::roleName(db, QStringLiteral("user")),
                         erpdb::roleName(db, QStringLiteral("readonly"))},
                        installationLogin().rolePassword);
    SessionSetUp(connection);
}

void TDataModule_Library::SessionSetUp(db::Connection &connection)
{
    db::Query nls;
    nls.setDatabaseName(QStringLiteral("Data_Base"));
    nls.setSql(QStringLiteral("SELECT set_nls_parameters() FROM dual"));
    nls.open();
    // what sessions that ended (a crash, a lost connection) left behind goes
    db::Query purge;
    purge.setDatabaseName(QStringLiteral("Data_Base"));
    purge.setSql(QStringLiteral("SELECT sessoes_encerradas_apagar() FROM dual"));
    purge.open();
    // Example: "DEFAULT COMPANY=1" gives 1.0; a missing value or one that does not parse also
    // falls back to 1.0.
    const auto company = format::parseNumber(connection.param(QStringLiteral("DEFAULT COMPANY")));
    SetEmpresa(company.value_or(1.0));
}

void TDataModule_Library::SetEmpresa(double codigo_empresa)
{
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.setSql(QStringLiteral("SELECT pkg_korva_set_empresa(:empresa) FROM dual"));
    // The company code is sent as a floating-point value.
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigo_empresa);
    q.open();
}

} // namespace korva
