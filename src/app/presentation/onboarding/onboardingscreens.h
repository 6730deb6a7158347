#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QWindow;

namespace quillon {

class AppContainer;
class AuthScreenController;
class EnhancementModalController;
class ModelStepController;
class OnboardingNotifier;
class PermissionsStepController;
class ShortcutController;
class TryItStepController;

/// One showing of the first-run guide: its pages (the sign-in and consent pages only where an
/// account service exists, since nothing could ever be sent elsewhere), which one shows, when
/// "Skip" is offered, and what the pages change. Made per showing, so every showing starts at
/// the welcome page.
class OnboardingScreenController final : public QObject
{
    Q_OBJECT
    /// Page names in order: "welcome", "keybindings", "features", "auth", "permissions",
    /// "model", "telemetryConsent", "tryIt".
    Q_PROPERTY(QStringList pages READ pages CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString currentPage READ currentPage NOTIFY currentIndexChanged)
    Q_PROPERTY(bool skipShown READ isSkipShown NOTIFY currentIndexChanged)
    /// None in a build without an account service.
    Q_PROPERTY(QObject *auth READ auth CONSTANT)
    Q_PROPERTY(QObject *shortcuts READ shortcuts CONSTANT)
    Q_PROPERTY(QObject *toast READ toast CONSTANT)
    Q_PROPERTY(bool launchAtStartup READ isLaunchAtStartup NOTIFY launchAtStartupChanged)
    /// The enhance hot-key's combination, as the try-it page names it.
    Q_PROPERTY(QString enhanceCombination READ enhanceCombination NOTIFY enhanceCombinationChanged)

public:
    struct Services
    {
        AppContainer &container;
        std::function<void(bool)> setAlwaysOnTop;
    };

    explicit OnboardingScreenController(Services services, QObject *parent = nullptr);
    ~OnboardingScreenController() override;

    [[nodiscard]] static QStringList pagesFor(bool hasAccountService);

    [[nodiscard]] const QStringList &pages() const { return m_pages; }
    [[nodiscard]] int currentIndex() const { return m_index; }
    [[nodiscard]] QString currentPage() const { return m_pages.value(m_index); }
    [[nodiscard]] bool isSkipShown() const;
    [[nodiscard]] QObject *auth() const;
    [[nodiscard]] QObject *shortcuts() const;
    [[nodiscard]] QObject *toast() const;
    [[nodiscard]] bool isLaunchAtStartup() const;
    [[nodiscard]] QString enhanceCombination() const;

    /// Every page's "next"; nothing on the last page.
    Q_INVOKABLE void next();
    /// "Skip" and "Got it, let's try!": the app root's one finishing action.
    Q_INVOKABLE void finish();
    Q_INVOKABLE void toggleLaunchAtStartup();
    /// The consent page's "Continue": stores the switch's value, then moves on.
    Q_INVOKABLE void continueWithTelemetryConsent(bool granted);

    // The pages' own controllers, each owned by its page and gone with it.
    Q_INVOKABLE quillon::PermissionsStepController *createPermissionsStep(QObject *owner);
    Q_INVOKABLE quillon::ModelStepController *createModelStep(QObject *owner);
    Q_INVOKABLE quillon::TryItStepController *createTryItStep(QObject *owner);

Q_SIGNALS:
    void currentIndexChanged();
    void finished();
    void launchAtStartupChanged();
    void enhanceCombinationChanged();

private:
    Services m_services;
    QStringList m_pages;
    int m_index = 0;
    std::unique_ptr<AuthScreenController> m_auth;
};

/// The guide as the app root shows it (the QML singleton "Onboarding"): makes each showing's
/// controller and holds the enhancement dialog that covers the guide while the onboarding
/// notifier has a text to enhance.
class OnboardingScreens final : public QObject
{
    Q_OBJECT
    /// The dialog over the guide; none while there is nothing to enhance.
    Q_PROPERTY(quillon::EnhancementModalController *enhancement READ enhancement NOTIFY enhancementChanged)

public:
    OnboardingScreens(AppContainer &container, QWindow *window, QObject *parent = nullptr);
    ~OnboardingScreens() override;

    [[nodiscard]] EnhancementModalController *enhancement() const;

    /// A controller for one showing, owned by owner.
    Q_INVOKABLE quillon::OnboardingScreenController *createScreen(QObject *owner);

Q_SIGNALS:
    void enhancementChanged();

private:
    void followEnhanceText();
    void setAlwaysOnTop(bool onTop);

    AppContainer &m_container;
    OnboardingNotifier &m_onboarding;
    QPointer<QWindow> m_window;
    QPointer<EnhancementModalController> m_enhancement;
};

} // namespace quillon
