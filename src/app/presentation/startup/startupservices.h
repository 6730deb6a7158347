#pragma once

#include "core/shortcuts/shortcutaction.h"
#include "presentation/root/approotstate.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quillon {

// The services start-up and the palette hand work to but that other parts of the program
// provide. Each is optional: where one is not plugged in, its step is skipped without a word,
// so nothing is logged for work that was never done.

/// Starting Quillon when the user logs in.
class LaunchAtLogin
{
public:
    virtual ~LaunchAtLogin() = default;
    virtual QCoro::Task<void> enable() = 0;
};

struct HotkeyHandler
{
    ShortcutAction action;
    std::function<void()> run;
};

/// The global hot-keys: loads the user's bindings, then grabs the keys of the actions given.
class HotkeyRegistry
{
public:
    virtual ~HotkeyRegistry() = default;
    virtual QCoro::Task<void> load() = 0;
    /// Replaces every registration. Throws when the desktop refuses a binding.
    virtual QCoro::Task<void> registerAll(QList<HotkeyHandler> handlers) = 0;
};

/// The tray icon and its menu.
class TrayIcon
{
public:
    virtual ~TrayIcon() = default;
    /// Throws when the icon cannot be created.
    virtual QCoro::Task<void> initialise() = 0;
    virtual void setUserEmail(const std::optional<QString> &email) = 0;
    virtual void setContextOverlayEnabled(bool enabled) = 0;
};

/// What a version check found.
struct UpdateCheck
{
    enum class Outcome { failed, upToDate, updateAvailable, updateRequired };
    Outcome outcome = Outcome::failed;
    QString latestVersion;
    /// Filled for updateRequired.
    AppRootState::UpdateRequired required;
    /// The page the update prompts open.
    QString downloadUrl;
};

class UpdateChecker
{
public:
    virtual ~UpdateChecker() = default;
    virtual QCoro::Task<UpdateCheck> check() = 0;
};

/// The floating enhance button next to selected text in other applications.
class ContextOverlay
{
public:
    virtual ~ContextOverlay() = default;
    /// Throws when the overlay cannot be set up.
    virtual QCoro::Task<void> init(bool enabled) = 0;
    /// "system", "light" or "dark".
    virtual QCoro::Task<void> setTheme(QString overlayTheme) = 0;
    virtual QCoro::Task<void> toggle() = 0;
};

/// Checks the installed model at start-up.
class ModelResolution
{
public:
    virtual ~ModelResolution() = default;
    /// The recovery screen's state when the model is missing or damaged, else none.
    virtual QCoro::Task<std::optional<RecoveryState>> resolve() = 0;
};

/// The pluggable services, each absent until its part of the program provides it.
struct StartupServices
{
    std::shared_ptr<LaunchAtLogin> launchAtLogin;
    std::shared_ptr<HotkeyRegistry> hotkeys;
    std::shared_ptr<TrayIcon> tray;
    std::shared_ptr<UpdateChecker> updateChecker;
    /// Made when accessibility services start, so that onboarding users get none before they
    /// finish. The overlay calls enhanceSelection with the text next to its button.
    std::function<std::shared_ptr<ContextOverlay>(std::function<void(QString)> enhanceSelection)> makeContextOverlay;
    std::shared_ptr<ModelResolution> modelResolution;
};

} // namespace quillon
