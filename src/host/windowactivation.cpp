/*
 * Polls the active window until it is the wanted one, repeating the activation request along the
 * way.
 */
#include "windowactivation.h"

#include <QCoroTimer>
#include <QDeadlineTimer>

namespace quillon::host {

QCoro::Task<bool> waitUntilActive(ActiveWindows &windows, quint32 windowId, std::chrono::milliseconds within,
                                  std::chrono::milliseconds poll)
{
    const QDeadlineTimer deadline(within);
    QDeadlineTimer askAgain(within / 4);
    while (true) {
        const std::optional<WindowInfo> active = windows.activeWindow();
        if (active && active->id == windowId)
            co_return true;
        // Checked after the window, so even a zero limit looks once and a window that arrives
        // during the last sleep counts.
        if (deadline.hasExpired())
            co_return false;
        if (askAgain.hasExpired()) {
            windows.requestActivation(windowId);
            askAgain.setRemainingTime(within / 4);
        }
        co_await QCoro::sleepFor(poll);
    }
}

} // namespace quillon::host
