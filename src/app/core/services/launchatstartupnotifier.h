#pragma once

#include <QCoroTask>
#include <QObject>

namespace quillon {

class LaunchAtStartup;
class PreferencesService;

/// The user's wish to start Quillon at login (the cell views bind to), kept in the preferences
/// and carried out through LaunchAtStartup.
class LaunchAtStartupNotifier final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)

public:
    /// Starts from "launch_at_startup", false when absent or without preferences.
    /// preferences (optional) and launchAtStartup must outlive the notifier.
    LaunchAtStartupNotifier(PreferencesService *preferences, LaunchAtStartup &launchAtStartup,
                            QObject *parent = nullptr);

    [[nodiscard]] bool isEnabled() const { return m_enabled; }

    /// Shows and stores the wish first, then changes the desktop setting. When that fails
    /// (LaunchAtStartupException) the wish stays shown and stored; the views keep the user's
    /// choice even when the desktop refused it.
    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<void> toggle();

Q_SIGNALS:
    /// Only on a real change.
    void enabledChanged(bool enabled);

private:
    PreferencesService *m_preferences;
    LaunchAtStartup &m_launchAtStartup;
    bool m_enabled;
};

} // namespace quillon
