/*
 * Answers hot-key calls where the desktop has no such service.
 */
#include "core/shortcuts/hotkeyservice.h"

namespace quillon {

HotKeyRefusedException::HotKeyRefusedException(QString message)
    : AppException(message, message)
{
}

QCoro::Task<void> UnavailableHotKeyService::registerHotKey(HotKey hotKey, Callback)
{
    throw HotKeyRefusedException(QStringLiteral("No global hot-key service on this desktop (%1)").arg(hotKey.identifier));
    // Makes this a coroutine, so the refusal is kept in the task and rethrown at co_await.
    co_return;
}

QCoro::Task<void> UnavailableHotKeyService::unregisterAll()
{
    co_return;
}

} // namespace quillon
