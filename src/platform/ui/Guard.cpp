#include "Guard.h"

#include "MessageBox.h"

#include "platform/db/Error.h"

#include <QString>

namespace korva::ui {

namespace {

ErrorHook &hook()
{
    static ErrorHook h;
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

void runGuarded(const std::function<void()> &fn) noexcept
{
    try {
        fn();
    } catch (const db::Abort &) {
        // the handler has told the user already
    } catch (const std::exception &e) {
        try {
            if (hook())
                hook()(e);
            else
                showPlain(e);
        } catch (const db::Abort &) {
        } catch (const std::exception &) {
            // the error window itself failed (its connection is gone, say): the error it was
            // to show, plainly
            try {
                showPlain(e);
            } catch (...) {
            }
        } catch (...) {
        }
    } catch (...) {
        try {
            messageBox(QStringLiteral("Erro desconhecido"), Icon::Error);
        } catch (...) {
        }
    }
}

} // namespace korva::ui
