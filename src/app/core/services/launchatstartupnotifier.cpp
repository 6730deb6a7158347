/*
 * Takes a wish through three steps in fixed order: the in-memory flag with its signal, the
 * preferences, then the desktop setting. Only the last step is awaited.
 */
#include "core/services/launchatstartupnotifier.h"

#include "core/preferences/preferencesservice.h"
#include "core/services/launchatstartup.h"

namespace quillon {

LaunchAtStartupNotifier::LaunchAtStartupNotifier(PreferencesService *preferences, LaunchAtStartup &launchAtStartup,
                                                 QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_launchAtStartup(launchAtStartup)
    , m_enabled(preferences && preferences->isLaunchAtStartupEnabled())
{
}

QCoro::Task<void> LaunchAtStartupNotifier::setEnabled(bool enabled)
{
    if (enabled != m_enabled) {
        m_enabled = enabled;
        Q_EMIT enabledChanged(enabled);
    }
    // This and the desktop call also run when the flag did not change, so setting the same value
    // again retries a change the desktop refused.
    if (m_preferences)
        m_preferences->setLaunchAtStartupEnabled(enabled);
    if (enabled)
        co_await m_launchAtStartup.enable();
    else
        co_await m_launchAtStartup.disable();
}

QCoro::Task<void> LaunchAtStartupNotifier::toggle()
{
    co_await setEnabled(!m_enabled);
}

} // namespace quillon
