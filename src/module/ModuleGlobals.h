#pragma once

// The module-wide instances and state that every window of the module reaches.
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <utility>

class QDialog;
class QWidget;

namespace korva {

class TDataModule_Library;
class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;
class TF_Erro;
class TF_Follow_Up;

extern TF_PesquisaGlobal *F_PesquisaGlobal;
extern TF_PesquisaGlobal2 *F_PesquisaGlobal2;
extern TF_PesquisaGlobal5 *F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report *F_PesquisaGlobal5Report;
extern TF_Erro *F_Erro;
extern TDataModule_Library *DataModule_Library;
extern TF_Follow_Up *F_Follow_Up;

// The name of the window most recently shown (its component name); empty when it is destroyed.
extern QString CurrentWindowName;

namespace module {

enum class State { Loaded, Synchronised, Showing, Finished };

// The module's own application object: owns the shared instances; its hidden application
// window is made by the first synchronisation.
QObject *applicationObject();
QWidget *applicationWindow(); // null before the first DBSync

State state();

// The workstation's clock, replaceable so the server clock check can be tested.
void setLocalClock(std::function<QDateTime()> clock);
QDateTime localNow();

// True when the server's and the workstation's clocks differ by more than three hours either way
// (exactly three hours still passes).
bool clocksTooFarApart(const QDateTime &server, const QDateTime &local);

// The module's life, as the exports run it.
void startUp();
void synchronise(void *handle);
void showFollowUp(bool modal);
void finish();
void unload();

// The windows that start-up creates and the follow-up window come from their own units, which
// register how they are made here.
struct SharedWindows
{
    struct Entry
    {
        int order; // lookup dialogs 1 to 4, the error window 5
        std::function<void(QObject *owner)> create;
        std::function<void()> release;
    };
    QList<Entry> entries;
    std::function<void(const std::exception &)> translate; // the error window's Translate
    std::function<QDialog *(QObject *owner)> createFollowUp;
};
SharedWindows &sharedWindows();
void registerSharedWindow(int order, std::function<void(QObject *)> create,
                          std::function<void()> release);

// The usual shared window: `make` builds it into the global `instance` at start-up; release
// clears the global before deleting, so nothing reaches a window being destroyed.
template <typename Window, typename Make>
void registerSharedWindow(int order, Window *&instance, Make make)
{
    registerSharedWindow(
        order, [&instance, make](QObject *owner) { instance = make(owner); },
        [&instance] { delete std::exchange(instance, nullptr); });
}

} // namespace module
} // namespace korva
