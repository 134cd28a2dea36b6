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

// The follow-up window comes from the screens above the module, which register how it is made.
void setFollowUpFactory(std::function<QDialog *(QObject *owner)> create);

} // namespace module
} // namespace korva
