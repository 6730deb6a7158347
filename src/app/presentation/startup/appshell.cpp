/*
 * Runs the application around its one window: it wires the palette, window service, tray, context
 * overlay and hot-keys together and takes them through start-up. prepare() sets up what the first
 * frame must show; afterFirstFrame() then brings up the tray, checks for updates and ends either
 * in the first-run guide or with the window hidden. Hot-keys, tray entries and the overlay's
 * button start detached coroutines that show the window and then ask mountedPalette() for a
 * palette to act on. The shell can be destroyed during a wait, so a coroutine that needs it
 * afterwards checks a QPointer before touching members again.
 */
#include "presentation/startup/appshell.h"

#include "core/auth/authnotifier.h"
#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/textinsertionservice.h"
#include "core/shortcuts/hotkeyservice.h"
#include "core/theme/themenotifier.h"
#include "core/updates/appversion.h"
#include "core/utils/sleepwhilealive.h"
#include "data/database/appdatabase.h"
#include "presentation/onboarding/onboardingnotifier.h"
#include "presentation/onboarding/onboardingscreens.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/providers/promptlibrarystate.h"
#include "presentation/root/approotstate.h"
#include "presentation/root/libraryfilestate.h"
#include "presentation/updates/updateavailablenotifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QWindow>

namespace quillon {

namespace {

QString describeCurrentError()
{
    return describeError(std::current_exception());
}

} // namespace

AppShell::AppShell(AppContainer &container, QWindow &window, StartupServices services, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_window(window)
    , m_services(std::move(services))
    , m_windowService(window, container.textInsertion(), container.clipboard(), container.appRootState(),
                      container.hotKeys())
{
    PaletteController::Hooks hooks;
    // Read from the member, since the services parameter has already been moved from.
    hooks.updateChecker = m_services.updateChecker;
    hooks.triggerEnhancement = [this] { startDetached(triggerEnhancement()); };
    // Looked up at each call, because the overlay is only created later, in
    // initAccessibilityServices(); until then this gives null.
    hooks.contextOverlay = [this] { return m_contextOverlay.get(); };
    hooks.showOverlayInTray = [this](bool enabled) {
        if (m_services.tray)
            m_services.tray->setContextOverlayEnabled(enabled);
    };
    m_palette = std::make_unique<PaletteController>(container, m_windowService, std::move(hooks));
    m_onboarding = std::make_unique<OnboardingScreens>(container, &window);
    m_libraryFile = std::make_unique<LibraryFileState>(container.database(), container.appRootState());

    connect(&m_windowService, &WindowService::presented, this, [this] {
        // The snapshot is dropped first, so if another screen fills the window now, a selection
        // that arrives later finds none and is ignored.
        m_paletteAtShow.reset();
        if (PaletteController *palette = mountedPalette()) {
            palette->setSelectedText(std::nullopt);
            m_paletteAtShow = PaletteAtShow{palette->searchText(), palette->selectedIndex()};
        }
        maybeCheckForUpdatesOnShow();
    });
    connect(&m_windowService, &WindowService::shown, this, [this](const std::optional<QString> &selection) {
        // Keys the user typed or moved with while the selection was on its way win over it.
        PaletteController *palette = mountedPalette();
        // With a snapshot of an empty search and index 0, typing "ab" before the selection arrives
        // makes the two differ, and the selection is dropped.
        if (selection && palette && m_paletteAtShow
            && *m_paletteAtShow == PaletteAtShow{palette->searchText(), palette->selectedIndex()})
            palette->setSelectedText(selection);
    });
    connect(&m_windowService, &WindowService::onScreenChanged, this, &AppShell::windowOnScreenChanged);
    connect(&m_versionPoll, &QTimer::timeout, this, [this] { startDetached(runUpdateCheck()); });
}

AppShell::~AppShell() = default;

PaletteController *AppShell::mountedPalette()
{
    return m_container.appRootState().screen() == AppRootState::Screen::palette ? m_palette.get() : nullptr;
}

bool AppShell::hasCompletedOnboarding() const
{
    return m_container.onboardingNotifier().isCompleted();
}

QCoro::Task<void> AppShell::prepare()
{
    QPointer<AppShell> self(this);
    if (m_services.hotkeys)
        co_await m_services.hotkeys->load();
    if (!self)
        co_return;
    // Without a preference store nothing is enabled.
    if (m_services.launchAtLogin && m_container.preferences() && m_container.preferences()->isLaunchAtStartupEnabled())
        co_await m_services.launchAtLogin->enable();
    if (!self)
        co_return;
    // Set before the first frame, so that frame already shows the guide.
    if (!hasCompletedOnboarding())
        m_container.onboardingNotifier().startOnboarding();
    // Called for its effect alone; the reference is not used.
    [[maybe_unused]] PromptLibraryState &library = m_container.library();
}

QCoro::Task<void> AppShell::afterFirstFrame()
{
    QPointer<AppShell> self(this);
    if (m_services.tray) {
        // The tray is optional: a failure in this block is logged and start-up goes on.
        try {
            co_await m_services.tray->initialise();
            if (!self)
                co_return;
            AuthNotifier &auth = m_container.authNotifier();
            // Run once by hand before it is connected, so the tray knows a user who is already
            // signed in without waiting for the next change. When signed out it passes no email,
            // which clears the earlier one.
            const auto passEmail = [this, &auth] {
                const std::optional<UserProfile> &user = auth.state().user;
                m_services.tray->setUserEmail(user ? std::optional(user->email) : std::nullopt);
            };
            passEmail();
            connect(&auth, &AuthNotifier::stateChanged, this, passEmail);
            qDebug().noquote() << "Tray initialized with recent prompts";
        } catch (...) {
            qDebug().noquote() << "Tray init failed (non-fatal): " + describeCurrentError();
        }
    }
    // Also covers the path through the catch above, where the shell may have gone before the
    // failure arrived.
    if (!self)
        co_return;

    if (m_services.updateChecker) {
        const UpdateCheck check = co_await runUpdateCheck();
        // A required update ends start-up here: no polling starts, no hot-keys are registered and
        // the window is not hidden, so the update screen set by runUpdateCheck() stays in view.
        if (!self || check.outcome == UpdateCheck::Outcome::updateRequired)
            co_return;
        startVersionPolling();
    }

    if (hasCompletedOnboarding()) {
        co_await initAccessibilityServices();
        if (!self)
            co_return;
        // A damaged library's screen, like the model's recovery, waits on screen for the user.
        const bool libraryDamaged = (co_await m_container.database().open()).kind == LibraryAccess::Kind::damaged;
        if (!self)
            co_return;
        // The model check stands first so that it runs even for a damaged library; with the
        // operands swapped, the short circuit would skip it and its recovery state would never be
        // set.
        if (co_await verifyInstalledModel() || libraryDamaged) {
            qDebug().noquote() << "Recovery surface active: keeping window visible";
            co_return;
        }
        if (!self)
            co_return;
        co_await sleepWhileAlive(*this, hideAfterStartup);
        if (!self)
            co_return;
        co_await m_windowService.hide();
        qDebug().noquote() << "Window hidden, app running in tray";
        co_return;
    }

    m_container.onboardingNotifier().startOnboarding();
    co_await registerOnboardingHotkeys();
    qDebug().noquote() << "First run detected, showing onboarding";
}

QCoro::Task<void> AppShell::initAccessibilityServices()
{
    QPointer<AppShell> self(this);
    if (m_services.makeContextOverlay) {
        try {
            const PreferencesService *preferences = m_container.preferences();
            // Without a preference store the overlay counts as enabled.
            const bool enabled = !preferences || preferences->isContextOverlayEnabled();
            // The overlay may outlive the shell, as it is shared, so its callback checks the guard
            // before starting anything.
            std::shared_ptr<ContextOverlay> overlay = m_services.makeContextOverlay([this, self](QString text) {
                if (self)
                    startDetached(enhanceSelectionFromOverlay(std::move(text)));
            });
            // Stored before init() is awaited, so the palette's hook can already reach it. The
            // local pointer keeps the overlay alive across the waits even if the shell, and with
            // it the member, goes away.
            m_contextOverlay = overlay;
            co_await overlay->init(enabled);
            if (!self)
                co_return;
            const QString theme = m_container.themeNotifier().option().overlayTheme();
            co_await overlay->setTheme(theme);
            if (self && m_services.tray)
                m_services.tray->setContextOverlayEnabled(enabled);
            qDebug().noquote() << QStringLiteral("Context overlay initialized (enabled: %1)")
                                      .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"));
        } catch (...) {
            qDebug().noquote() << "Context overlay init failed (non-fatal): " + describeCurrentError();
        }
    }
    // Reached after an overlay failure too: overlay and hot-keys have separate try blocks, so one
    // can fail without costing the user the other.
    if (!self || !m_services.hotkeys)
        co_return;
    try {
        co_await registerHotkeys();
        qDebug().noquote() << "Hotkeys registered";
    } catch (...) {
        qDebug().noquote() << "Failed to register hotkeys: " + describeCurrentError();
    }
}

// Wraps an action for the hot-key service. The closure holds a weak pointer and gets the shell as
// an argument, so a press that comes after the shell's destruction does nothing.
std::function<void()> AppShell::fromHotkey(std::function<void(AppShell &)> action)
{
    // Run inside the hot-key's press, so the hold covers every key typed after it. A show from
    // the tray or a menu takes no hold: the pointer brought it, and a dialog opened from it must
    // get its keys straight.
    return [self = QPointer<AppShell>(this), action = std::move(action)] {
        if (!self)
            return;
        self->m_container.hotKeys().holdKeyboard();
        action(*self);
    };
}

QCoro::Task<void> AppShell::registerHotkeys()
{
    // Each handler only starts a task and returns, so the press itself never waits for a window or
    // a selection.
    QList<HotkeyHandler> handlers{
        {ShortcutAction::openPalette, fromHotkey([](AppShell &shell) { startDetached(shell.m_windowService.toggle()); })},
        {ShortcutAction::saveNewPrompt,
         fromHotkey([](AppShell &shell) { startDetached(shell.saveNewPrompt(std::chrono::milliseconds(0))); })},
        {ShortcutAction::enhanceText, fromHotkey([](AppShell &shell) { startDetached(shell.triggerEnhancement()); })},
    };
    co_await m_services.hotkeys->registerAll(std::move(handlers));
}

QCoro::Task<void> AppShell::registerOnboardingHotkeys()
{
    if (!m_services.hotkeys)
        co_return;
    // During the guide only the enhance key is registered, for its try-it step; opening the
    // palette and saving a prompt come with registerHotkeys() once the guide finishes.
    QList<HotkeyHandler> handlers{
        {ShortcutAction::enhanceText, fromHotkey([](AppShell &shell) { startDetached(shell.triggerEnhancement()); })},
    };
    try {
        co_await m_services.hotkeys->registerAll(std::move(handlers));
        qDebug().noquote() << "Onboarding enhance hotkey registered";
    } catch (...) {
        qDebug().noquote() << "Failed to register onboarding enhance hotkey: " + describeCurrentError();
    }
}

// Picks its text in a fixed order: the selection captured from the other application, then the
// highlighted prompt, then none, which opens the manual entry. Capturing comes before showing the
// window, and the show that follows does not capture again.
QCoro::Task<void> AppShell::triggerEnhancement()
{
    QPointer<AppShell> self(this);
    // The first-run guide's try-it step has its own text; nothing is taken from elsewhere and
    // the window stays where the guide put it.
    if (OnboardingNotifier &onboarding = m_container.onboardingNotifier(); onboarding.isInProgress()) {
        onboarding.enhancePendingText();
        co_return;
    }
    // A selection of only spaces or line breaks counts as none, so it falls through to the next
    // source.
    const auto isBlank = [](const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); };
    std::optional<QString> text = co_await m_windowService.captureSelection(WindowService::enhanceCopyWaits);
    if (!self)
        co_return;
    // The highlighted prompt counts only while the window is not hidden; otherwise the user would
    // get a prompt they cannot see.
    if (isBlank(text) && !m_windowService.isHidden()) {
        if (PaletteController *palette = mountedPalette())
            text = palette->selectedPromptContentForEnhancement();
    }
    co_await m_windowService.showWithoutCapture();
    if (!self)
        co_return;
    // Asked for again rather than kept from above, as another screen may have taken over the
    // window during the wait.
    PaletteController *palette = mountedPalette();
    if (!palette)
        co_return;
    if (!isBlank(text))
        palette->showEnhancementModal(*text);
    else
        palette->showManualEnhanceEntry();
}

QCoro::Task<void> AppShell::saveNewPrompt(std::chrono::milliseconds delay)
{
    QPointer<AppShell> self(this);
    // Started but not awaited, so the delay runs alongside the show. From the tray the save dialog
    // opens about 100 ms after the show began; with a delay of 0, as from the hot-key, it is
    // requested straight away.
    startDetached(m_windowService.show());
    if (delay.count() > 0)
        co_await sleepWhileAlive(*this, delay);
    if (!self)
        co_return;
    if (PaletteController *palette = mountedPalette())
        palette->showSaveModal();
}

// True means a recovery state was handed to the app root and the window must stay visible. False
// covers a missing resolver, a model that needs no recovery and a shell destroyed meanwhile.
QCoro::Task<bool> AppShell::verifyInstalledModel()
{
    if (!m_services.modelResolution)
        co_return false;
    QPointer<AppShell> self(this);
    std::optional<RecoveryState> recovery = co_await m_services.modelResolution->resolve();
    if (!self || !recovery)
        co_return false;
    m_container.appRootState().setRecoveryState(std::move(recovery));
    co_return true;
}

QCoro::Task<void> AppShell::finishOnboarding()
{
    QPointer<AppShell> self(this);
    m_window.setFlag(Qt::WindowStaysOnTopHint, true);
    // Awaited before onboarding is marked complete, so the overlay and all hot-keys have been set
    // up, or their failures logged, by the time the guide ends and the window hides.
    co_await initAccessibilityServices();
    if (!self)
        co_return;
    m_container.onboardingNotifier().completeOnboarding();
    co_await m_windowService.hide();
}

void AppShell::refitWindow()
{
    m_windowService.refit();
}

// Needs an update checker and does not test for one: afterFirstFrame() and
// maybeCheckForUpdatesOnShow() do so first, and the polling timer is only started after such a
// test.
QCoro::Task<UpdateCheck> AppShell::runUpdateCheck()
{
    QPointer<AppShell> self(this);
    // Stamped before the wait, so a check that is still running or has failed also counts as
    // recent and showing the window does not start another beside it.
    m_lastUpdateCheck = m_container.clock().now();
    const UpdateCheck check = co_await m_services.updateChecker->check();
    // The result still goes back to the caller, but nothing of the shell is touched; callers must
    // check for themselves that it is alive.
    if (!self)
        co_return check;
    if (check.outcome == UpdateCheck::Outcome::updateRequired) {
        m_container.appRootState().setUpdateRequired(check.required);
        qDebug().noquote() << "Update required: " + appVersion + " < " + check.required.minimumVersion;
    } else if (check.outcome == UpdateCheck::Outcome::updateAvailable) {
        m_container.updateAvailable().showUpdateAvailable(check.downloadUrl, check.latestVersion);
        qDebug().noquote() << "Update available: " + check.latestVersion + " > " + appVersion;
    }
    co_return check;
}

void AppShell::startVersionPolling()
{
    m_versionPoll.stop();
    // Repeats every 1800 seconds, half an hour, with the first check one full interval from now,
    // since start-up has just made one.
    m_versionPoll.start(versionPollInterval);
}

void AppShell::maybeCheckForUpdatesOnShow()
{
    if (!m_services.updateChecker)
        return;
    // A check 120 seconds ago is under the 300-second limit, so this show skips it; at exactly 300
    // seconds a new one starts. Polled checks move the same time stamp, and with no check yet the
    // test is passed over.
    if (m_lastUpdateCheck && m_lastUpdateCheck->secsTo(m_container.clock().now()) < updateCheckOnShowAge.count())
        return;
    startDetached(runUpdateCheck());
}

QCoro::Task<void> AppShell::enhanceSelectionFromOverlay(QString text)
{
    QPointer<AppShell> self(this);
    // Has to come before the show, while the application the text came from can still be in front.
    co_await m_container.textInsertion().savePreviousApp();
    if (!self)
        co_return;
    co_await m_windowService.showWithoutCapture();
    if (!self)
        co_return;
    // The text came with the click, so unlike triggerEnhancement() there is no fallback to the
    // highlighted prompt or the manual entry.
    if (PaletteController *palette = mountedPalette())
        palette->showEnhancementModal(text);
}

void AppShell::showFromTray()
{
    startDetached(m_windowService.show());
}

void AppShell::newPromptFromTray()
{
    startDetached(saveNewPrompt(trayNewPromptDelay));
}

void AppShell::quitFromTray()
{
    // Nothing to save: every change was written when it was made.
    m_window.destroy();
    // The destroy() above frees only the native window; the QWindow object behind m_window remains
    // until its owner deletes it.
    QCoreApplication::quit();
}

} // namespace quillon
