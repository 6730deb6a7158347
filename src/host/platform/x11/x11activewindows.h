#pragma once

#include "platform/activewindows.h"

namespace quillon::host {

class XcbConnection;

/// The active window as an EWMH window manager publishes it (_NET_ACTIVE_WINDOW on the root).
class X11ActiveWindows final : public ActiveWindows
{
public:
    /// connection must outlive this object.
    explicit X11ActiveWindows(XcbConnection &connection);

    [[nodiscard]] std::optional<WindowInfo> activeWindow() override;
    bool requestActivation(quint32 windowId) override;

private:
    [[nodiscard]] bool windowExists(quint32 windowId);
    [[nodiscard]] bool windowManagerRuns();

    XcbConnection &m_connection;
};

} // namespace quillon::host
