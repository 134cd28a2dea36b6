#pragma once

#include "platform/db/Connection.h"
#include "platform/ui/Translation.h"

#include <QObject>

namespace korva {

// The module's one container of shared resources: the connection every query finds as
// "Data_Base", the translation dispatcher, and the localizer of the component texts.
class TDataModule_Library : public QObject
{
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject *owner);
    ~TDataModule_Library() override;

    db::Connection *Database1;
    ui::LangDispatcher *siLangDispatcher_Main;
    ui::Localizer *cxLocalizer;

    // makes codigo_empresa the current company of the database session
    void SetEmpresa(double codigo_empresa);

    // the parameter list a log-in of the module's own starts with
    static QStringList defaultParams();
    // where the log-in of its own takes server, user and secrets from: the environment
    // (KORVA_DB, KORVA_DB_USER, KORVA_DB_PASSWORD, KORVA_ROLE_PASSWORD) or an installation file
    // readable by its owner only (KORVA_CONFIG, else ~/.config/korva/korva.conf, else
    // /etc/korva/korva.conf) with the keys server, user, password and role_password.
    static db::LoginSettings installationLogin();

private:
    void DataModuleCreate();
    void Database1AfterConnect(db::Connection &connection);
    // what every server session of the module needs: the language settings and the company
    void SessionSetUp(db::Connection &connection);
};

} // namespace korva
