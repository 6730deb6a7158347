#pragma once

#include "core/services/contextoverlayservice.h"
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

/// The host's floating enhance button.
class HostContextOverlay final : public ContextOverlay
{
public:
    HostContextOverlay(channels::MessengerEndpoint &hostChannels, ContextOverlayService::EnhanceCallback enhance)
        : m_service(hostChannels, std::move(enhance))
    {
    }
    QCoro::Task<void> init(bool enabled) override { return m_service.init(enabled); }
    QCoro::Task<void> setTheme(QString overlayTheme) override { return m_service.setTheme(std::move(overlayTheme)); }
    QCoro::Task<void> toggle() override { return m_service.toggle(); }

private:
    ContextOverlayService m_service;
};

/// Start-up's check of the installed model: the loader loads it, and a missing or damaged file
/// is first reclaimed from the model folder when a good one lies there.
class InstalledModelResolution final : public ModelResolution
{
public:
    explicit InstalledModelResolution(AppContainer &container) : m_container(container) {}
    QCoro::Task<std::optional<RecoveryState>> resolve() override;

private:
    AppContainer &m_container;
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
