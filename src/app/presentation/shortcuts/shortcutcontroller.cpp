/*
 * Holds the views' copy of the hot-key bindings and passes their changes on to the service. A
 * change awaits the service first, then publish() copies the service's bindings into m_state and
 * emits stateChanged, so the copy is never edited on its own. The coroutines that publish hold a
 * QPointer to the controller, because it may be destroyed while the service works.
 */
#include "presentation/shortcuts/shortcutcontroller.h"

#include "core/errors/detachedtask.h"
#include "core/shortcuts/shortcutservice.h"

#include <QDebug>
#include <QPointer>

namespace quillon {

ShortcutController::ShortcutController(ShortcutService *service, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_state(service ? service->bindings() : ShortcutBinding::defaults())
{
}

QStringList ShortcutController::actionNames()
{
    QStringList names;
    for (const ShortcutAction action : allShortcutActions)
        names.append(shortcutActionName(action));
    return names;
}

ShortcutBinding ShortcutController::bindingFor(ShortcutAction action) const
{
    const auto found = m_state.find(action);
    return found != m_state.end() ? found->second : ShortcutBinding::defaultFor(action);
}

QCoro::Task<void> ShortcutController::rebind(ShortcutAction action, ShortcutBinding binding)
{
    if (!m_service)
        co_return;
    QPointer<ShortcutController> self(this);
    // A failure leaves the coroutine here, so publish() is skipped and the views keep the old
    // combination.
    co_await m_service->rebind(action, binding);
    if (self)
        publish();
}

QCoro::Task<void> ShortcutController::restoreDefaults()
{
    if (!m_service)
        co_return;
    QPointer<ShortcutController> self(this);
    // Kept until after publish(), so the views are updated even when the caller gets the
    // exception.
    std::exception_ptr failure;
    try {
        co_await m_service->restoreDefaults();
    } catch (...) {
        failure = std::current_exception();
    }
    // The chips show what is registered, restored or not.
    if (self)
        publish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ShortcutController::suspendHotkeys()
{
    if (m_service)
        co_await m_service->suspend();
}

QCoro::Task<void> ShortcutController::resumeHotkeys()
{
    if (m_service)
        co_await m_service->resume();
}

void ShortcutController::requestRestoreDefaults()
{
    // The controller is passed as a parameter, not captured: a coroutine copies its parameters
    // into its frame, while captures would die with this temporary lambda.
    startDetached([](QPointer<ShortcutController> self) -> QCoro::Task<void> {
        try {
            co_await self->restoreDefaults();
        } catch (...) {
            qDebug().noquote() << "Restoring the default shortcuts failed:" << describeError(std::current_exception());
        }
    }(this));
}

void ShortcutController::publish()
{
    // Needs a service; both callers return early without one.
    m_state = m_service->bindings();
    Q_EMIT stateChanged();
}

} // namespace quillon
