#pragma once

#include "presentation/startup/startupservices.h"
#include "presentation/tray/trayservice.h"

namespace quillon {

class AppContainer;
class LaunchAtStartup;
class ShortcutService;

/// Launch at login through the host. The user's stored wish puts the desktop setting back at
/// every start; a desktop that refuses must not keep Quillon from starting.
class HostLaunchAtLogin final : public LaunchAtLogin
{
public:
    explicit HostLaunchAtLogin(LaunchAtStartup &launchAtStartup) : m_launchAtStartup(launchAtStartup) {}
    QCoro::Task<void> enable() override;

private:
    LaunchAtStartup &m_launchAtStartup;
};

/// The global hot-keys as start-up registers them.
class ShortcutHotkeys final : public HotkeyRegistry
{
public:
    explicit ShortcutHotkeys(ShortcutService &shortcuts) : m_shortcuts(shortcuts) {}
    QCoro::Task<void> load() override;
    QCoro::Task<void> registerAll(QList<HotkeyHandler> handlers) override;

private:
    ShortcutService &m_shortcuts;
};

/// The tray icon and menu as start-up sees them.
class TrayMenuIcon final : public TrayIcon
{
public:
    TrayMenuIcon(AppContainer &container, TrayCallbacks callbacks);

    [[nodiscard]] TrayService &service() { return m_tray; }

    QCoro::Task<void> initialise() override;
    void setUserEmail(const std::optional<QString> &email) override;
    void setContextOverlayEnabled(bool enabled) override;

private:
    TrayService m_tray;
};

} // namespace quillon
