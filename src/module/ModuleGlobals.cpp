#include "ModuleGlobals.h"

#include "CommonRoutines.h"
#include "U_Datamodule_Library.h"

#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace korva {

TF_PesquisaGlobal *F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2 *F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5 *F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report = nullptr;
TF_Erro *F_Erro = nullptr;
TDataModule_Library *DataModule_Library = nullptr;
TF_Follow_Up *F_Follow_Up = nullptr;
QString CurrentWindowName;

namespace module {

namespace {

struct Life
{
    QObject *application = nullptr;
    QPointer<QWidget> applicationWindow;
    State state = State::Loaded;
    bool synchronised = false;
    bool modalShowing = false;
    std::function<QDateTime()> clock;
    QList<QPointer<QWidget>> openFollowUps;
};

Life &life()
{
    static Life l;
    return l;
}

} // namespace

// Shared windows of later units plug in here as they arrive.
SharedWindows &sharedWindows()
{
    static SharedWindows w;
    return w;
}

void registerSharedWindow(int order, std::function<void(QObject *)> create,
                          std::function<void()> release)
{
    auto &entries = sharedWindows().entries;
    entries.append({order, std::move(create), std::move(release)});
    std::sort(entries.begin(), entries.end(),
              [](const SharedWindows::Entry &a, const SharedWindows::Entry &b) {
                  return a.order < b.order;
              });
}

QObject *applicationObject()
{
    if (!life().application) {
        life().application = new QObject();
        life().application->setObjectName(QStringLiteral("Application"));
    }
    return life().application;
}

QWidget *applicationWindow()
{
    return life().applicationWindow;
}

State state()
{
    Life &l = life();
    if (l.state == State::Finished || l.state == State::Loaded)
        return l.state;
    bool anyOpen = false;
    for (const auto &w : std::as_const(l.openFollowUps))
        anyOpen = anyOpen || (w && w->isVisible());
    return l.modalShowing || anyOpen ? State::Showing : State::Synchronised;
}

void setLocalClock(std::function<QDateTime()> clock)
{
    life().clock = std::move(clock);
}

QDateTime localNow()
{
    return life().clock ? life().clock() : QDateTime::currentDateTime();
}

bool clocksTooFarApart(const QDateTime &server, const QDateTime &local)
{
    const qint64 apart = local.msecsTo(server);
    const qint64 limit = 3LL * 3600 * 1000; // 0.125 day
    return apart > limit || apart < -limit;
}

void startUp()
{
    QObject *owner = applicationObject();
    for (const auto &entry : std::as_const(sharedWindows().entries))
        entry.create(owner); // lookup dialogs and the error window, in their order
    DataModule_Library = new TDataModule_Library(owner);
    format::settings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
    life().state = State::Loaded;
}

void synchronise(void *handle)
{
    Life &l = life();
    if (!l.applicationWindow) {
        l.applicationWindow = new QWidget();
        l.applicationWindow->setObjectName(QStringLiteral("ApplicationWindow"));
        QObject::connect(l.application, &QObject::destroyed, l.applicationWindow.data(),
                         &QObject::deleteLater);
    }
    ui::setErrorHook([](const std::exception &e) {
        if (sharedWindows().translate)
            sharedWindows().translate(e);
        else
            ui::messageBox(QString::fromUtf8(e.what()), ui::Icon::Error);
    });
    l.synchronised = true;
    l.state = State::Synchronised;

    db::Connection *database = DataModule_Library->Database1;
    database->close();
    auto *host = static_cast<QSqlDatabase *>(handle);
    database->attach(host);

    QStringList params;
    {
        db::Query session;
        session.setDatabaseName(QStringLiteral("Data_Base"));
        session.setSql(QStringLiteral(
            "select * from korva.korva_session where name like '*BDE*%' order by n_value"));
        session.open();
        for (session.first(); !session.eof(); session.next())
            params << session.fieldByName(QStringLiteral("NAME"))
                              .asString()
                              .remove(QStringLiteral("*BDE*")) +
                          u'=' + session.fieldByName(QStringLiteral("C_VALUE")).asString();
        db::Query clear;
        clear.setDatabaseName(QStringLiteral("Data_Base"));
        clear.setSql(QStringLiteral("delete from korva.korva_session where name like '*BDE*%'"));
        clear.exec();
    }
    database->detach();
    database->setParams(params);
    database->attach(host);

    bool ok = false;
    const int language = database->param(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(ok ? language : 1);
}

void showFollowUp(bool modal)
{
    Life &l = life();
    QDialog *window = sharedWindows().createFollowUp
                          ? sharedWindows().createFollowUp(applicationObject())
                          : nullptr;
    const QDateTime server = GetServerDateTime();
    const QDateTime local = localNow();
    if (!modal) {
        if (window) {
            l.openFollowUps << window;
            window->show();
        }
        return;
    }
    if (clocksTooFarApart(server, local)) {
        ui::messageBox(
            QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
            ui::Icon::Warning);
    } else if (window) {
        l.modalShowing = true;
        window->exec();
        l.modalShowing = false;
    }
    delete window;
    F_Follow_Up = nullptr;
}

void finish()
{
    for (const auto &entry : std::as_const(sharedWindows().entries))
        entry.release();
    TDataModule_Library *data = DataModule_Library;
    DataModule_Library = nullptr;
    delete data;
    ui::setErrorHook({});
    life().state = State::Finished;
}

void unload()
{
    Life &l = life();
    delete l.application; // non-modal follow-up windows go with it
    l.application = nullptr;
    delete l.applicationWindow;
}

} // namespace module
} // namespace korva
