#pragma once

// Qt does not let exceptions cross its event loop, so every slot and event handler of the
// module runs inside this guard: the silent abort ends the action quietly, anything else goes
// to the installed error hook (the error window).
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace korva::ui {

using ErrorHook = std::function<void(const std::exception &)>;

// The hook that shows errors; without one, errors are shown in a plain message box.
void setErrorHook(ErrorHook hook);
bool hasErrorHook();

// The hook offered a failure first: nothing when it is not one it can put right, true when
// the action is to run again (the user chose to write again, or reconnected), false when the
// user has been told and the action ends.
using RecoveryHook = std::function<std::optional<bool>(const std::exception &)>;
void setRecoveryHook(RecoveryHook hook);

// Shows an error through the error hook (or plainly). Never throws.
void showError(const std::exception &error) noexcept;

// Runs fn; Abort ends it silently, any other exception reaches the hook. Never throws.
void runGuarded(const std::function<void()> &fn) noexcept;

// For connect(): a callable that runs f inside the guard, with the signal's arguments when f
// takes them.
template <typename F> auto guarded(F f)
{
    return [f = std::move(f)](auto &&...args) mutable {
        runGuarded([&] {
            if constexpr (std::is_invocable_v<F &, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        });
    };
}

} // namespace korva::ui
