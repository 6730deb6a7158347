#pragma once

#include "core/errors/detachedtask.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/startup/startupservices.h"
#include "presentation/window/windowservice.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace quillon {

class AppContainer;
class LibraryFileState;
class OnboardingScreens;

/// The program's shell around the one window: the window service, the palette, and the start-up
/// steps that run before and after the first frame. The hot-keys, the tray and the context
/// overlay reach the palette through it.
class AppShell final : public QObject
{
    Q_OBJECT
    /// Whether the window is on screen; views stop anything that would wake a hidden window.
    Q_PROPERTY(bool windowOnScreen READ isWindowOnScreen NOTIFY windowOnScreenChanged)

public:
    /// A returning user's window stays on screen this long after start-up work, then hides.
    static constexpr std::chrono::milliseconds hideAfterStartup{300};
    static constexpr std::chrono::milliseconds trayNewPromptDelay{100};
    static constexpr std::chrono::seconds versionPollInterval{1800};
    /// Showing the window checks for updates only when the last check is older than this.
    static constexpr std::chrono::seconds updateCheckOnShowAge{300};

    AppShell(AppContainer &container, QWindow &window, StartupServices services, QObject *parent = nullptr);
    ~AppShell() override;

    [[nodiscard]] WindowService &windowService() { return m_windowService; }
    [[nodiscard]] PaletteController &palette() { return *m_palette; }
    [[nodiscard]] OnboardingScreens &onboarding() { return *m_onboarding; }
    /// The read-only notice and the damaged library's screen.
    [[nodiscard]] LibraryFileState &libraryFile() { return *m_libraryFile; }
    /// The palette while the app root shows it; none while another screen fills the window.
    [[nodiscard]] PaletteController *mountedPalette();
    [[nodiscard]] const StartupServices &services() const { return m_services; }

    /// The steps between opening the preferences and building the view: loads the hot-key
    /// bindings, turns on launch at login when asked for, starts onboarding for a first run and
    /// opens the prompt store.
    QCoro::Task<void> prepare();
    /// The work after the first frame: tray, update check, then either the first-run guide or
    /// the returning user's services and the move into the tray.
    QCoro::Task<void> afterFirstFrame();

    QCoro::Task<void> initAccessibilityServices();
    QCoro::Task<bool> verifyInstalledModel();
    /// Finishing or skipping onboarding.
    QCoro::Task<void> finishOnboarding();
    void maybeCheckForUpdatesOnShow();
    /// What the context overlay's button does with the text next to it.
    QCoro::Task<void> enhanceSelectionFromOverlay(QString text);
    /// The enhance hot-key and the tray's item: enhances the text selected in the application
    /// in front, else the palette's highlighted prompt, else opens the manual entry.
    QCoro::Task<void> triggerEnhancement();

    [[nodiscard]] bool isVersionPolling() const { return m_versionPoll.isActive(); }
    [[nodiscard]] bool isWindowHidden() const { return m_windowService.isHidden(); }
    [[nodiscard]] bool isWindowOnScreen() const { return m_windowService.isOnScreen(); }

    /// The onboarding view's finish (and skip).
    Q_INVOKABLE void finishOnboardingFromView() { startDetached(finishOnboarding()); }
    /// Gives a window on screen the size the current screen asks for, centred: the onboarding
    /// view calls it after its first frame and when it goes away.
    Q_INVOKABLE void refitWindow();

Q_SIGNALS:
    void windowOnScreenChanged();

public Q_SLOTS:
    // The tray menu's callbacks.
    void showFromTray();
    void newPromptFromTray();
    void quitFromTray();

private:
    [[nodiscard]] bool hasCompletedOnboarding() const;
    /// A hot-key's action, which first keeps the keyboard for Quillon until its window has it.
    [[nodiscard]] std::function<void()> fromHotkey(std::function<void(AppShell &)> action);
    QCoro::Task<void> registerHotkeys();
    QCoro::Task<void> registerOnboardingHotkeys();
    QCoro::Task<void> saveNewPrompt(std::chrono::milliseconds delay);
    /// Runs one version check; a required update takes over the window.
    QCoro::Task<UpdateCheck> runUpdateCheck();
    void startVersionPolling();

    AppContainer &m_container;
    QWindow &m_window;
    StartupServices m_services;
    WindowService m_windowService;
    std::unique_ptr<PaletteController> m_palette;
    std::unique_ptr<OnboardingScreens> m_onboarding;
    std::unique_ptr<LibraryFileState> m_libraryFile;
    std::shared_ptr<ContextOverlay> m_contextOverlay;
    QTimer m_versionPoll;
    /// On the container's clock, so a test can age it.
    std::optional<QDateTime> m_lastUpdateCheck;
    /// Where the palette stood when the window came up, before the selection arrived.
    struct PaletteAtShow
    {
        QString searchText;
        int selectedIndex = 0;
        friend bool operator==(const PaletteAtShow &, const PaletteAtShow &) = default;
    };
    std::optional<PaletteAtShow> m_paletteAtShow;
};

} // namespace quillon
