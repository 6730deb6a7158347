#pragma once

#include "core/theme/appthemeoption.h"
#include "presentation/shortcuts/shortcutcontroller.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace quillon {

class AppContainer;
class AuthNotifier;
class ContextOverlayNotifier;
class LaunchAtStartupNotifier;
class PreferencesService;
class TelemetryService;
class Theme;
class Toast;

/// The settings screen's rules (SettingsScreen.qml draws them). Every row is a view over a
/// cell owned elsewhere, so a change made elsewhere (the tray's overlay entry, a sign-in) shows
/// at once; what leads out of the screen is the palette's, given as actions.
class SettingsScreenController final : public QObject
{
    Q_OBJECT
    /// False in a build without an account service: the account section and the usage data
    /// switch (nothing is recorded or sent in such a build) are left out.
    Q_PROPERTY(bool accountAvailable READ isAccountAvailable CONSTANT)
    /// False in a build without a download store: there is nothing to ask for updates.
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates CONSTANT)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY accountChanged)
    Q_PROPERTY(bool signingIn READ isSigningIn NOTIFY accountChanged)
    Q_PROPERTY(QString email READ email NOTIFY accountChanged)
    /// The failed sign-in's message; empty when none.
    Q_PROPERTY(QString accountError READ accountError NOTIFY accountChanged)
    Q_PROPERTY(bool launchAtStartup READ launchAtStartup NOTIFY launchAtStartupChanged)
    Q_PROPERTY(bool contextOverlayEnabled READ isContextOverlayEnabled NOTIFY contextOverlayChanged)
    Q_PROPERTY(bool telemetryConsent READ telemetryConsent NOTIFY telemetryConsentChanged)
    /// Without a preference store the consent is shown but cannot change.
    Q_PROPERTY(bool telemetryConsentChangeable READ isTelemetryConsentChangeable CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(quillon::ShortcutController *shortcuts READ shortcuts CONSTANT)
    /// The screen opens scrolled to the model section rather than at its top.
    Q_PROPERTY(bool opensAtModel READ opensAtModel CONSTANT)

public:
    /// What the palette does for the screen.
    struct Actions
    {
        std::function<void()> close;
        std::function<void()> importPrompts;
        std::function<void()> exportPrompts;
        /// None in a build without a download store.
        std::function<void()> checkForUpdates;
        std::function<void(AppThemeOption)> themeChanged;
        /// After the overlay cell changed: the overlay in the host and the tray follow it.
        std::function<void()> overlayToggled;
    };

    /// What the screen shows and changes; all outlive the controller.
    struct Cells
    {
        AuthNotifier &auth;
        Theme &theme;
        LaunchAtStartupNotifier &launchAtStartup;
        ContextOverlayNotifier &contextOverlay;
        ShortcutController &shortcuts;
        PreferencesService *preferences;
        /// The uploading telemetry; none in a build that never sends any.
        TelemetryService *telemetry;

        [[nodiscard]] static Cells fromContainer(AppContainer &container);
    };

    SettingsScreenController(const Cells &cells, Actions actions, QObject *parent = nullptr);

    [[nodiscard]] bool isAccountAvailable() const;
    [[nodiscard]] bool canCheckForUpdates() const { return bool(m_actions.checkForUpdates); }
    [[nodiscard]] bool isSignedIn() const;
    [[nodiscard]] bool isSigningIn() const;
    [[nodiscard]] QString email() const;
    [[nodiscard]] QString accountError() const;
    [[nodiscard]] bool launchAtStartup() const;
    [[nodiscard]] bool isContextOverlayEnabled() const;
    [[nodiscard]] bool telemetryConsent() const { return m_telemetryConsent; }
    [[nodiscard]] bool isTelemetryConsentChangeable() const { return m_cells.preferences != nullptr; }
    [[nodiscard]] static QString version();
    [[nodiscard]] ShortcutController *shortcuts() const { return &m_cells.shortcuts; }
    [[nodiscard]] bool opensAtModel() const { return m_opensAtModel; }
    /// Before the screen is shown: it is opened to pick or reinstall a model.
    void openAtModel() { m_opensAtModel = true; }

    Q_INVOKABLE void close();
    Q_INVOKABLE void importPrompts();
    Q_INVOKABLE void exportPrompts();
    Q_INVOKABLE void checkForUpdates();
    /// Chooses a theme option by its stored id and tells the palette.
    Q_INVOKABLE void setTheme(const QString &optionId);
    Q_INVOKABLE void toggleLaunchAtStartup();
    Q_INVOKABLE void toggleContextOverlay();
    /// Stores the consent at once; turning it off forgets the events waiting to be sent.
    Q_INVOKABLE void setTelemetryConsent(bool granted);
    /// Starts the browser sign-in; does nothing while one runs.
    Q_INVOKABLE void signIn();
    /// Signs out, then closes the screen.
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void accountChanged();
    void launchAtStartupChanged();
    void contextOverlayChanged();
    void telemetryConsentChanged();

private:
    QCoro::Task<void> runToggleLaunchAtStartup();
    QCoro::Task<void> runSignIn();
    QCoro::Task<void> runSignOut();

    Cells m_cells;
    Actions m_actions;
    bool m_telemetryConsent = false;
    bool m_opensAtModel = false;
};

} // namespace quillon
