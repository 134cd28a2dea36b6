/*
 * Keeps the module's life between the host's calls: startUp builds the shared dialogs and data
 * module, synchronise attaches the host's database connection, installs the error and recovery
 * hooks and takes this session's handed-over parameters, showFollowUp opens the follow-up window
 * through the registered factory, and finish and then unload release it all. The state behind
 * state() lives in one function-local Life record. The follow-up window's creator is held apart so
 * that the screens above the module can register it. A schema mismatch found at synchronisation is
 * kept and reported in place of any window.
 */
#include "ModuleGlobals.h"

#include "CommonRoutines.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"

#include "framework/C_PesquisaGlobal.h"
#include "framework/C_PesquisaGlobal2.h"
#include "framework/C_PesquisaGlobal5Report.h"
#include "framework/FrameworkServices.h"

#include "ErpDatabase.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Recovery.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace korva {

// The dialogs and the data module are set by startUp and emptied again by finish, so code outside
// that span finds them null; showFollowUp empties F_Follow_Up after each modal window.
TF_PesquisaGlobal *F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2 *F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5 *F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report = nullptr;
TF_Erro *F_Erro = nullptr;
TDataModule_Library *DataModule_Library = nullptr;
TF_Follow_Up *F_Follow_Up = nullptr;

namespace module {

namespace {

// Who moved an order's promised date last, and when: the history of promised dates knows it.
QString lastChangeOf(const db::Conflict &conflict)
{
    // The result is empty unless the conflict is on a row of KORVA_MAT.ORDEM_COMPRA and touched
    // PREVISAO_ENTREGA, both names compared case-insensitively.
    db::Query *orders = conflict.query();
    const bool promise = std::any_of(
        conflict.columns().begin(), conflict.columns().end(), [](const db::Conflict::Column &c) {
            return c.field.compare(QStringLiteral("PREVISAO_ENTREGA"), Qt::CaseInsensitive) == 0;
        });
    // compare returns non-zero for another table, so that case, a conflict without a query or a
    // row below zero gives an empty string and the recovery message has no last-change part.
    if (!orders || !promise || conflict.row() < 0 ||
        conflict.table().compare(QStringLiteral("KORVA_MAT.ORDEM_COMPRA"), Qt::CaseInsensitive))
        return QString();
    const db::Field *year = orders->findField(QStringLiteral("ANO_ORDEM_COMPRA"));
    const db::Field *number = orders->findField(QStringLiteral("NUMERO_ORDEM_COMPRA"));
    if (!year || !number)
        return QString();
    try {
        db::Query last;
        last.setDatabaseName(orders->databaseName());
        // Newest history entry first, and only that first row is read.
        last.setSql(QStringLiteral(
            "SELECT usuario, data_alteracao FROM korva_mat.ordem_compra_previsao_hist WHERE "
            "ano_ordem_compra = :ano AND numero_ordem_compra = :numero ORDER BY "
            "id_previsao_hist DESC"));
        // Declared as a date-time so that asDateTime below reads it as one.
        last.declareField(QStringLiteral("data_alteracao"), db::FieldType::DateTime);
        last.paramByName(QStringLiteral("ano"))
            .setAsInteger(orders->valueAt(conflict.row(), year->index()).toLongLong());
        last.paramByName(QStringLiteral("numero"))
            .setAsInteger(orders->valueAt(conflict.row(), number->index()).toLongLong());
        last.open();
        if (last.isEmpty())
            return QString();
        // The text reads as the trimmed user, then "em", then the change time as day/month/year
        // hours:minutes.
        return QStringLiteral("%1 em %2")
            .arg(last.field(0).asString().trimmed(),
                 last.field(1).asDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    } catch (const std::exception &) {
        return QString(); // the message goes without it
    }
}

// Everything the module keeps between the host's calls, reached only through life().
struct Life
{
    QObject *application = nullptr;
    QPointer<QWidget> applicationWindow;
    // Loaded and Finished are stored as such; for the states in between state() works out
    // Synchronised or Showing itself.
    State state = State::Loaded;
    bool synchronised = false;
    // True only while a modal follow-up's exec runs.
    bool modalShowing = false;
    // Empty means the system clock, as localNow shows.
    std::function<QDateTime()> clock;
    // Guarded pointers, so a window deleted in the meantime reads as null.
    QList<QPointer<QWidget>> openFollowUps;
    // set when the host's database is of another schema version: no window opens on it
    QString schemaMismatch;
    // a user who may only read is told so once per session
    bool toldReadOnly = false;
};

Life &life()
{
    // Built on the first call and kept until the library's static objects are destroyed.
    static Life l;
    return l;
}

} // namespace

std::function<QDialog *(QObject *)> &followUpFactory()
{
    // Empty until setFollowUpFactory is called; showFollowUp then has no window to open.
    static std::function<QDialog *(QObject *)> create;
    return create;
}

void setFollowUpFactory(std::function<QDialog *(QObject *owner)> create)
{
    followUpFactory() = std::move(create);
}

QObject *applicationObject()
{
    // Made on first request, with no parent; unload deletes it, and a later call would make a new
    // one.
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
    // Outside Loaded and Finished the answer is derived on each call: Showing while a modal
    // follow-up runs or any tracked non-modal one is still visible, else Synchronised; deleted
    // windows read as null and count as closed.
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
    // Positive when the server is ahead. Example: local 10:00:00 and server 13:00:01 give
    // 10,800,001 ms, above the 10,800,000 limit, so true; server 07:00:00 gives -10,800,000, not
    // below -limit, so false.
    const qint64 apart = local.msecsTo(server);
    const qint64 limit = 3LL * 3600 * 1000; // 0.125 day
    return apart > limit || apart < -limit;
}

void startUp()
{
    QObject *owner = applicationObject();
    // the shared dialogs, hidden until a window asks for them; the error window belongs to the
    // application object, the lookups are top-level dialogs released by finish()
    F_PesquisaGlobal = new TF_PesquisaGlobal();
    F_PesquisaGlobal2 = new TF_PesquisaGlobal2();
    F_PesquisaGlobal5 = new TF_PesquisaGlobal5();
    F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report();
    F_Erro = new TF_Erro(owner);
    DataModule_Library = new TDataModule_Library(owner);
    // The framework calls this whenever it needs a logo, so it runs on whatever connection is
    // attached at that time.
    frameworkServices().companyLogo = LoadCompanyLogo;
    frameworkServices().languages = DataModule_Library->siLangDispatcher_Main;
    // Dates are formatted day first across the module.
    format::settings().shortDateFormat = QStringLiteral("dd/MM/yyyy");
    life().state = State::Loaded;
}

void synchronise(void *handle)
{
    Life &l = life();
    // The hidden window is made once, at the first synchronisation; the application object already
    // exists, since the exports run startUp before this.
    if (!l.applicationWindow) {
        l.applicationWindow = new QWidget();
        l.applicationWindow->setObjectName(QStringLiteral("ApplicationWindow"));
        QObject::connect(l.application, &QObject::destroyed, l.applicationWindow.data(),
                         &QObject::deleteLater);
    }
    // Errors go to the error window while it exists; before startUp or after finish they fall back
    // to a plain message box.
    ui::setErrorHook([](const std::exception &e) {
        if (F_Erro)
            F_Erro->Translate(nullptr, e);
        else
            ui::messageBox(QString::fromUtf8(e.what()), ui::Icon::Error);
    });
    // a write another buyer overtook, a session the server dropped: the buyer decides, and the
    // action runs again when asked
    ui::setRecoveryHook([](const std::exception &e) { return ui::offerRecovery(e, lastChangeOf); });
    // Synchronised from here on even if the schema check below fails.
    l.synchronised = true;
    l.state = State::Synchronised;

    // The shared connection is closed before taking the host's handle, which is read as a
    // QSqlDatabase pointer.
    db::Connection *database = DataModule_Library->Database1;
    database->close();
    auto *host = static_cast<QSqlDatabase *>(handle);
    database->attach(host);
    // A new synchronisation forgets the last mismatch and read-only notice, so both are judged
    // afresh.
    l.schemaMismatch.clear();
    l.toldReadOnly = false;
    try {
        erpdb::checkSchemaVersion(*host);
    } catch (const erpdb::SchemaVersionError &e) {
        l.schemaMismatch = e.windowText(); // told when a window is asked for
        // On a mismatch the session parameters are not read and the active language stays as it
        // was; the host's connection stays attached.
        return;
    }

    // Parameters the host handed over: a row named "*BDE*LANGUAGE" with C_VALUE "2" becomes
    // "LANGUAGE=2". Rows come in n_value order and are then deleted, so each hand-over serves one
    // synchronisation.
    QStringList params;
    {
        db::Query session;
        session.setDatabaseName(QStringLiteral("Data_Base"));
        // this session's own: another program's hand-over is never taken
        session.setSql(QStringLiteral("select * from korva.korva_session where name like '*BDE*%' "
                                      "and sessao = sessao_id() order by n_value"));
        session.open();
        for (session.first(); !session.eof(); session.next())
            params << session.fieldByName(QStringLiteral("NAME"))
                              .asString()
                              .remove(QStringLiteral("*BDE*")) +
                          u'=' + session.fieldByName(QStringLiteral("C_VALUE")).asString();
        db::Query clear;
        clear.setDatabaseName(QStringLiteral("Data_Base"));
        clear.setSql(QStringLiteral(
            "delete from korva.korva_session where name like '*BDE*%' and sessao = sessao_id()"));
        clear.exec();
    }
    // Detaching and attaching again puts the new parameter list to work on the host's connection.
    database->detach();
    database->setParams(params);
    database->attach(host);

    // a language the windows have no texts for is Portuguese
    bool ok = false;
    const int language = database->param(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    // Examples: " 2 " gives 2; "7", or a value that is not a number, gives 1.
    DataModule_Library->siLangDispatcher_Main->setActiveLanguage(
        ok && language >= 1 && language <= 3 ? language : 1);
}

void showFollowUp(bool modal)
{
    Life &l = life();
    // A mismatch stops every window, modal or not, with the text synchronise kept.
    if (!l.schemaMismatch.isEmpty()) {
        ui::messageBox(l.schemaMismatch, ui::Icon::Error);
        return;
    }
    // The notice shows at most once between two synchronisations.
    if (!l.toldReadOnly && ReadOnlySession()) {
        l.toldReadOnly = true;
        ui::messageBox(QStringLiteral("Seu usuário tem acesso somente para consulta: as janelas "
                                      "abrem sem permitir alterações."),
                       ui::Icon::Information);
    }
    // The window is built and the server time read before the mode decides anything; with no
    // factory the window is null, so a non-modal call opens nothing and a modal one still runs the
    // clock check.
    QDialog *window = followUpFactory() ? followUpFactory()(applicationObject()) : nullptr;
    const QDateTime server = GetServerDateTime();
    const QDateTime local = localNow();
    if (!modal) {
        if (window) {
            // Tracked for state() and not deleted here; they are left to the application object.
            l.openFollowUps << window;
            window->show();
        }
        return;
    }
    // Only the modal path checks the clocks; when they are too far apart the built window is
    // discarded unshown.
    if (clocksTooFarApart(server, local)) {
        ui::messageBox(
            QStringLiteral("Data/hora do servidor é muito diferente do computador local."),
            ui::Icon::Warning);
    } else if (window) {
        // Brackets the modal loop so that state() reports Showing while it runs.
        l.modalShowing = true;
        window->exec();
        l.modalShowing = false;
    }
    // The modal window is deleted here, shown or not; deleting a null window does nothing.
    delete window;
    F_Follow_Up = nullptr;
}

void finish()
{
    // each reference is emptied before its window goes, so nothing reaches a window being
    // destroyed
    delete std::exchange(F_PesquisaGlobal, nullptr);
    delete std::exchange(F_PesquisaGlobal2, nullptr);
    delete std::exchange(F_PesquisaGlobal5, nullptr);
    delete std::exchange(F_PesquisaGlobal5Report, nullptr);
    delete std::exchange(F_Erro, nullptr);
    delete std::exchange(DataModule_Library, nullptr);
    frameworkServices() = FrameworkServices(); // the dispatcher went with the data module
    ui::setErrorHook({});
    ui::setRecoveryHook({});
    // After this state() returns Finished without looking at any window.
    life().state = State::Finished;
}

void unload()
{
    Life &l = life();
    delete l.application; // non-modal follow-up windows go with it
    l.application = nullptr;
    // The deleteLater connected in synchronise needs a running event loop; deleting here does not,
    // and the guarded pointer reads null afterwards.
    delete l.applicationWindow;
}

} // namespace module
} // namespace korva
