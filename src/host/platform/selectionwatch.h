#pragma once

#include <functional>

namespace quillon::host {

/// Tells when another application takes over PRIMARY, which X11 applications do each time the
/// user selects text in them.
class SelectionWatch
{
public:
    virtual ~SelectionWatch() = default;

    /// onChange runs on the UI thread after each change; an empty function stops watching.
    virtual void watchPrimary(std::function<void()> onChange) = 0;
};

} // namespace quillon::host
