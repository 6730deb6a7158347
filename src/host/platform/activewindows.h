#pragma once

#include <QString>

#include <optional>

namespace quillon::host {

/// A top-level window of some application, as the desktop describes it.
struct WindowInfo
{
    quint32 id = 0;
    /// WM_CLASS: the instance and the class name. The class name identifies the application
    /// ("XTerm", "Mousepad"); either may be empty when the client set none.
    QString instanceName;
    QString className;
    /// The owning process, when the client published one (_NET_WM_PID).
    std::optional<qint64> pid;
    /// For a dialog, the process owning the window it belongs to (WM_TRANSIENT_FOR), which may
    /// be another program's: the desktop portal shows file dialogs for applications.
    std::optional<qint64> dialogForPid;

    friend bool operator==(const WindowInfo &, const WindowInfo &) = default;
};

/// Which window the user works in, and bringing one back to the front.
class ActiveWindows
{
public:
    virtual ~ActiveWindows() = default;

    /// None when the desktop names no active window (no window manager, or the root is focused).
    [[nodiscard]] virtual std::optional<WindowInfo> activeWindow() = 0;
    /// Asks the window manager to activate the window. False when the window no longer exists or
    /// no window manager runs; true only means the request was sent: the window manager decides,
    /// and activeWindow() tells.
    virtual bool requestActivation(quint32 windowId) = 0;
};

} // namespace quillon::host
