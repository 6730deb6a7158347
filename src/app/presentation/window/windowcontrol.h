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
};

} // namespace quillon
