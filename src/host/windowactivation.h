#pragma once

#include "platform/activewindows.h"

#include <QCoroTask>

#include <chrono>

namespace quillon::host {

/// Waits, at most `within`, until windowId is the active window, once its activation has been
/// requested. The window manager acts on its own time and may let a request go unanswered, so
/// the wait asks again each quarter of the time; it looks every `poll`. False when the window
/// did not come to the front.
QCoro::Task<bool> waitUntilActive(ActiveWindows &windows, quint32 windowId, std::chrono::milliseconds within,
                                  std::chrono::milliseconds poll);

} // namespace quillon::host
