#pragma once

// Handlers of the components' events (a list's OnClick and OnKeyPress, a button's OnClick, a
// connection's OnStoreDamage, a window's FormShow) are called through handlers::invoke. Whatever a handler throws is
// caught there and given to the error hook the application installs, so that no exception ever unwinds through Qt's own
// frames: Qt leaves that undefined.

#include <exception>
#include <functional>
#include <utility>

namespace handlers {

// Shows an error that escaped a handler; the program goes on afterwards.
using ErrorHook = void (*)(std::exception_ptr error);

// Installs the hook, returning the previous one. With none installed an error is only logged.
ErrorHook setErrorHook(ErrorHook hook) noexcept;

// Hands an error to the hook; never throws.
void report(const std::exception_ptr &error) noexcept;

// Calls the handler; true when it returned, false when it threw (the error has been reported).
template <typename Handler, typename... Args> bool invoke(const Handler &handler, Args &&...args) noexcept
{
    try {
        std::invoke(handler, std::forward<Args>(args)...);
        return true;
    } catch (...) {
        report(std::current_exception());
        return false;
    }
}

} // namespace handlers
