#pragma once

#include <QCoroTask>

namespace quillon {

/// Showing and hiding the main window, as screens ask for it.
class WindowControl
{
public:
    virtual ~WindowControl() = default;
    virtual QCoro::Task<void> show() = 0;
    virtual QCoro::Task<void> hide() = 0;
    /// Whether the window is on screen now, however it got there; keys that reach a window
    /// that is not are stray and must do nothing.
    [[nodiscard]] virtual bool isOnScreen() const = 0;
};

} // namespace quillon
