#pragma once

// The real app root in the real main window (offscreen), started as start-up starts a first
// run, with the onboarding on screen.

#include "approot.h"
#include "await.h"
#include "memorysecurestore.h"
#include "palettefixture.h"
#include "quickitems.h"

#include "presentation/mainwindow.h"
#include "presentation/onboarding/onboardingnotifier.h"
#include "presentation/onboarding/onboardingscreens.h"
#include "presentation/onboarding/onboardingsteps.h"
#include "presentation/root/qmlexposure.h"
#include "presentation/startup/appshell.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>

#include <memory>

namespace quillon::test {

/// An account service nobody is ever signed in to: enough for the guide to offer its sign-in
/// and consent pages.
inline void withAccountService(AppEnvironment &environment)
{
    environment.endpoints.accountService = QUrl(QStringLiteral("https://127.0.0.1:9"));
    environment.secureStore = std::make_shared<MemorySecureStore>();
}

class OnboardingHarness
{
public:
    explicit OnboardingHarness(const std::function<void(AppEnvironment &)> &configure = {},
                               const std::function<void(PreferencesService &)> &storedBefore = {})
        : app({}, [&](AppEnvironment &environment) {
              if (configure)
                  configure(environment);
              if (storedBefore)
                  storedBefore(*environment.preferences);
          })
    {
    }

    /// Start-up up to the first frame, then the root drawn: the guide on a first run.
    [[nodiscard]] bool show()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        shell = std::make_unique<AppShell>(*app.container, window, StartupServices{});
        await(shell->prepare());
        exposeToQml(engine, *app.container, *shell);
        if (!showAppRoot(engine, window, root))
            return false;
        return !onboarding().isInProgress() || QTest::qWaitFor([&] { return screen() != nullptr; }, 5000);
    }

    [[nodiscard]] QQuickItem *screen() const
    {
        const QList<QQuickItem *> found = itemsNamed(root.get(), QStringLiteral("onboardingScreen"));
        return found.isEmpty() ? nullptr : found.first();
    }
    [[nodiscard]] OnboardingScreenController *controller() const
    {
        return screen() ? screen()->property("controller").value<OnboardingScreenController *>() : nullptr;
    }
    [[nodiscard]] bool waitForPage(const QString &page, int timeoutMs = 5000) const
    {
        return QTest::qWaitFor([&] {
            return controller() && controller()->currentPage() == page && screen()->property("settled").toBool();
        }, timeoutMs);
    }
    [[nodiscard]] QQuickItem *visibleItem(const QString &name) const { return test::visibleItem(root.get(), name); }
    [[nodiscard]] OnboardingNotifier &onboarding() { return app.container->onboardingNotifier(); }

    // Declared so that the views go before what they show.
    AppFixture app;
    MainWindow window;
    std::unique_ptr<AppShell> shell;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
};

} // namespace quillon::test
