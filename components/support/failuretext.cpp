#include "support/failuretext.h"

#include "support/errors.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace {

QString systemErrorText(const std::error_code &code)
{
    if (code.category() != std::generic_category() && code.category() != std::system_category())
        return QStringLiteral("Системная ошибка");
    switch (code.value()) {
    case EAGAIN: return QStringLiteral("Системе не хватает ресурсов: памяти или потоков");
    case ENOMEM: return QStringLiteral("Недостаточно памяти");
    case EPERM:
    case EACCES: return QStringLiteral("Система не дала на это прав");
    case EMFILE:
    case ENFILE: return QStringLiteral("Открыто слишком много файлов");
    default: return QStringLiteral("Системная ошибка (код %1)").arg(code.value());
    }
}

} // namespace

QString failureText(const std::exception &failure)
{
    if (const auto *own = dynamic_cast<const Exception *>(&failure))
        return own->message();
    if (dynamic_cast<const std::bad_alloc *>(&failure))
        return QStringLiteral("Недостаточно памяти");
    if (const auto *system = dynamic_cast<const std::system_error *>(&failure))
        return systemErrorText(system->code());
    return QStringLiteral("Внутренняя ошибка программы");
}
