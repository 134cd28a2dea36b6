// The three functions the host calls, with C linkage. They catch nothing: a failure goes back
// to the host.
#include "ModuleGlobals.h"

#include <QCoreApplication>

#define KORVA_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What the library does when it is loaded (and, at the end, unloaded).
struct Library
{
    bool started = false;
    Library()
    {
        // the host has created its application before loading the module; a host that has not
        // gets the start-up at its first synchronisation
        if (QCoreApplication::instance())
            start();
    }
    ~Library() { korva::module::unload(); }
    void start()
    {
        if (started)
            return;
        started = true;
        korva::module::startUp();
    }
} library;

} // namespace

KORVA_MODULE_EXPORT void DBSync(void *, void *handle, void *)
{
    library.start();
    korva::module::synchronise(handle);
}

KORVA_MODULE_EXPORT void executa_consulta_follow_up(void *, unsigned char modal)
{
    library.start();
    korva::module::showFollowUp(modal != 0);
}

KORVA_MODULE_EXPORT void LibExit()
{
    korva::module::finish();
}
