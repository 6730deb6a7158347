/*
 * Joins the settings view to state that is kept elsewhere. Getters read the cells directly and the
 * cells' change signals are passed on, so apart from the telemetry consent no value is copied here
 * that could go stale. Changes go to the cells, while steps that leave the screen run through the
 * given actions, which may be empty. Slow work (sign-in, sign-out, launch at startup) runs as
 * detached coroutines, so the invokable methods return without waiting for its result.
 */
#include "presentation/settings/settingsscreencontroller.h"

#include "core/auth/authnotifier.h"
#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/contextoverlaynotifier.h"
#include "core/services/launchatstartupnotifier.h"
#include "core/telemetry/telemetryservice.h"
#include "core/theme/theme.h"
#include "core/updates/appversion.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/shortcuts/shortcutcontroller.h"

#include <QDebug>
#include <QPointer>

namespace quillon {

namespace {

// Calling an empty std::function throws, so an action that was not given is skipped.
void run(const std::function<void()> &action)
{
    if (action)
        action();
}

} // namespace

SettingsScreenController::Cells SettingsScreenController::Cells::fromContainer(AppContainer &container)
{
    // The struct is filled by position, so this order must stay that of the fields declared in
    // Cells.
    return {container.authNotifier(),          container.theme(),
            container.launchAtStartupNotifier(), container.contextOverlayNotifier(),
            container.shortcutController(),    container.preferences(),
            container.telemetryService()};
}

// Without a preference store the consent starts as false, and setTelemetryConsent keeps it there.
SettingsScreenController::SettingsScreenController(const Cells &cells, Actions actions, QObject *parent)
    : QObject(parent)
    , m_cells(cells)
    , m_actions(std::move(actions))
    , m_telemetryConsent(cells.preferences && cells.preferences->isTelemetryConsentGranted())
{
    // One signal serves the four account properties that can change, since signed in, signing in,
    // email and error are all read from this notifier.
    connect(&m_cells.auth, &AuthNotifier::stateChanged, this, &SettingsScreenController::accountChanged);
    connect(&m_cells.launchAtStartup, &LaunchAtStartupNotifier::enabledChanged, this,
            &SettingsScreenController::launchAtStartupChanged);
    connect(&m_cells.contextOverlay, &ContextOverlayNotifier::enabledChanged, this,
            &SettingsScreenController::contextOverlayChanged);
}

bool SettingsScreenController::isAccountAvailable() const
{
    return m_cells.auth.isAvailable();
}

bool SettingsScreenController::isSignedIn() const
{
    return m_cells.auth.state().user.has_value();
}

bool SettingsScreenController::isSigningIn() const
{
    return m_cells.auth.status() == AuthNotifier::Status::loading;
}

QString SettingsScreenController::email() const
{
    return m_cells.auth.email();
}

QString SettingsScreenController::accountError() const
{
    // The message is passed on only in the error status, so the view sees an empty text while a
    // new attempt is loading.
    return m_cells.auth.status() == AuthNotifier::Status::error ? m_cells.auth.error() : QString();
}

bool SettingsScreenController::launchAtStartup() const
{
    return m_cells.launchAtStartup.isEnabled();
}

bool SettingsScreenController::isContextOverlayEnabled() const
{
    return m_cells.contextOverlay.isEnabled();
}

QString SettingsScreenController::version()
{
    return appVersion;
}

void SettingsScreenController::close()
{
    run(m_actions.close);
}

void SettingsScreenController::importPrompts()
{
    run(m_actions.importPrompts);
}

void SettingsScreenController::exportPrompts()
{
    run(m_actions.exportPrompts);
}

void SettingsScreenController::checkForUpdates()
{
    run(m_actions.checkForUpdates);
}

void SettingsScreenController::setTheme(const QString &optionId)
{
    const AppThemeOption option = AppThemeOption::fromId(optionId);
    // The id comes from the parsed option and not from the caller's text, so the theme and the
    // palette's callback get the same option.
    m_cells.theme.setOption(option.id());
    if (m_actions.themeChanged)
        m_actions.themeChanged(option);
}

void SettingsScreenController::toggleLaunchAtStartup()
{
    startDetached(runToggleLaunchAtStartup());
}

QCoro::Task<void> SettingsScreenController::runToggleLaunchAtStartup()
{
    // The failure ends here because no caller waits for this task. Nothing after the await uses
    // the controller, so it may be gone by then.
    try {
        co_await m_cells.launchAtStartup.toggle();
    } catch (...) {
        // The switch keeps the user's wish, which start-up applies again next time.
        qDebug().noquote() << "Launch at startup change failed: " + describeError(std::current_exception());
    }
}

void SettingsScreenController::toggleContextOverlay()
{
    // The cell changes before the action runs, because the overlay and the tray read the new value
    // in it.
    m_cells.contextOverlay.toggle();
    run(m_actions.overlayToggled);
}

void SettingsScreenController::setTelemetryConsent(bool granted)
{
    // An unchanged value stops here: nothing is stored or signalled, and a queue is not cleared a
    // second time.
    if (!m_cells.preferences || granted == m_telemetryConsent)
        return;
    m_cells.preferences->setTelemetryConsentGranted(granted);
    m_telemetryConsent = granted;
    Q_EMIT telemetryConsentChanged();
    // From false to true the work ends here. From true to false it goes on to drop the waiting
    // events, through the telemetry service if there is one and otherwise directly in the
    // preferences.
    if (granted)
        return;
    // Events recorded while the user agreed must not leave after they changed their mind.
    if (m_cells.telemetry)
        m_cells.telemetry->clearQueue();
    else
        m_cells.preferences->clearTelemetryQueue();
}

void SettingsScreenController::signIn()
{
    // While the status is loading, a second click starts no second browser sign-in.
    if (!isSigningIn())
        startDetached(runSignIn());
}

QCoro::Task<void> SettingsScreenController::runSignIn()
{
    // The outcome arrives through the sign-in state the screen already watches.
    co_await m_cells.auth.signInWithBrowser();
}

void SettingsScreenController::signOut()
{
    startDetached(runSignOut());
}

QCoro::Task<void> SettingsScreenController::runSignOut()
{
    // The controller can be destroyed while the sign-out is awaited. The guarded pointer lives in
    // the coroutine and turns null then, so close is not called on a dead object.
    QPointer<SettingsScreenController> self(this);
    co_await m_cells.auth.signOut();
    if (self)
        close();
}

} // namespace quillon
