/*
 * Runs a callback and turns whatever it throws into a message box, through two replaceable hooks:
 * one that shows errors and one that may offer a retry. A refusal shows its text, an abort stays
 * silent, other standard exceptions go to the recovery hook, and anything else gets a generic
 * message. Neither runGuarded nor showError lets an exception escape.
 */
#include "Guard.h"

#include "MessageBox.h"

#include "platform/db/Error.h"

#include <QString>

namespace korva::ui {

namespace {

ErrorHook &hook()
{
    // Function-local static, built on first use; it holds no target until setErrorHook is called.
    static ErrorHook h;
    return h;
}

RecoveryHook &recovery()
{
    static RecoveryHook h;
    return h;
}

void showPlain(const std::exception &e)
{
    messageBox(QString::fromUtf8(e.what()), Icon::Error);
}

} // namespace

void setErrorHook(ErrorHook h)
{
    hook() = std::move(h);
}

bool hasErrorHook()
{
    return bool(hook());
}

void setRecoveryHook(RecoveryHook h)
{
    recovery() = std::move(h);
}

void runGuarded(const std::function<void()> &fn) noexcept
{
    // Loops only so that a recovery answer of true reruns fn from the start; every other path
    // returns.
    for (;;) {
        try {
            fn();
            return;
        } catch (const db::Refused &refused) {
            try {
                messageBox(refused.text(), Icon::Error);
            } catch (...) {
            }
            return;
        } catch (const db::Abort &) {
            return; // the handler has told the user already
        } catch (const std::exception &e) {
            std::optional<bool> again;
            try {
                if (recovery())
                    again = recovery()(e);
            } catch (...) {
                again = std::nullopt; // the offer itself failed: the error as it came
            }
            // An empty optional equals neither true nor false, so having no hook, or a hook that
            // threw, reaches showError.
            if (again == true)
                continue;
            if (again == false)
                return;
            showError(e);
            return;
        } catch (...) {
            try {
                messageBox(QStringLiteral("Erro desconhecido"), Icon::Error);
            } catch (...) {
            }
            return;
        }
    }
}

void showError(const std::exception &e) noexcept
{
    try {
        // An abort thrown by the hook ends quietly; any other standard exception from it shows the
        // original error plainly.
        if (hook())
            hook()(e);
        else
            showPlain(e);
    } catch (const db::Abort &) {
    } catch (const std::exception &) {
        // the error window itself failed (its connection is gone, say): the error it was to
        // show, plainly
        try {
            showPlain(e);
        } catch (...) {
        }
    } catch (...) {
    }
}

} // namespace korva::ui
