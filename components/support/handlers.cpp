#include "support/handlers.h"

#include <QDebug>

#include <atomic>

namespace handlers {

namespace {

std::atomic<ErrorHook> errorHook{nullptr};

} // namespace

ErrorHook setErrorHook(ErrorHook hook) noexcept
{
    return errorHook.exchange(hook);
}

void report(const std::exception_ptr &error) noexcept
{
    const ErrorHook hook = errorHook.load();
    try {
        if (hook) {
            hook(error);
            return;
        }
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        qCritical("Error in a handler: %s", failure.what());
    } catch (...) {
        qCritical("Error in a handler");
    }
}

} // namespace handlers
