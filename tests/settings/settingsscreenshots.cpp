// The settings and about screens in each colour set, for looking at: settings in a build
// without an account service, signed out and signed in with one, scrolled to each part; about.

#include "settingsfixture.h"

#include "core/auth/authnotifier.h"
#include "core/auth/sessionkeys.h"
#include "core/theme/theme.h"
#include "memorysecurestore.h"
#include "screenshots.h"
#include "standinaccountservice.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

using test::Shot;

struct SettingsScreenshots : ::testing::TestWithParam<Shot>
{
};

TEST_P(SettingsScreenshots, Render)
{
    const Shot shot = GetParam();
    const QString screen = QLatin1String(shot.screen);
    const bool withAccount = screen.startsWith(QLatin1String("signed"));
    // Declared before the window so that it is destroyed after it; it stays empty for screens
    // without an account.
    std::optional<test::StandInAccountService> standIn;
    auto store = std::make_shared<test::MemorySecureStore>();
    if (withAccount) {
        standIn.emplace();
        ASSERT_TRUE(standIn->isRunning());
    }
    if (screen == QLatin1String("signedIn")) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        store->entries = {
            {SessionKeys::accessToken, QStringLiteral("stored-access")},
            {SessionKeys::refreshToken, QStringLiteral("stored-refresh")},
            {SessionKeys::tokenExpiresAt, now.addSecs(3600).toString(Qt::ISODateWithMs)},
            {SessionKeys::tokenIssuedAt, now.addSecs(-60).toString(Qt::ISODateWithMs)},
            {SessionKeys::userProfile, QStringLiteral(R"({"email":"ada@example.com"})")},
        };
    }
    test::ScreenUi s([&](AppEnvironment &environment) {
        if (standIn) {
            environment.endpoints = standIn->endpoints();
            environment.secureStore = store;
        }
    });
    s.ui.app.container->theme().setOption(shot.theme.id());
    AuthNotifier &auth = s.ui.app.container->authNotifier();
    // The stored session is checked in the background. Loading earlier could catch the account
    // section before it is known whether somebody is signed in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !auth.isCheckingStoredSession(); }, 10000));
    ASSERT_TRUE(s.load());

    if (screen == QLatin1String("about")) {
        s.ui.palette().showDialog(PaletteController::Dialog::about);
        ASSERT_TRUE(s.waitForScreen("about"));
    } else {
        s.ui.palette().showDialog(PaletteController::Dialog::settings);
        ASSERT_TRUE(s.waitForScreen("settings"));
        if (screen.endsWith(QLatin1String("Bottom"))) {
            QQuickItem *body = s.item("settingsBody");
            // The content height less the visible height is the furthest scroll position: 1500 of
            // content in a view of 600 gives 900, and the middle case below takes half, 450.
            body->setProperty("contentY", body->property("contentHeight").toDouble() - body->height());
        } else if (screen.endsWith(QLatin1String("Middle"))) {
            QQuickItem *body = s.item("settingsBody");
            body->setProperty("contentY", (body->property("contentHeight").toDouble() - body->height()) / 2);
        }
    }
    test::saveScreenshot(s.ui.window, QStringLiteral("settings-%1-%2").arg(screen, shot.theme.id()));
}

// Render reads these names by their beginnings and endings, so a new one has to fit that pattern;
// "top" has no special ending and leaves the page unscrolled.
const std::vector<Shot> shots = test::shotsOf({
    "top", "topMiddle", "topBottom", "signedOut", "signedIn", "about"});

INSTANTIATE_TEST_SUITE_P(Settings, SettingsScreenshots, ::testing::ValuesIn(shots), test::shotName);

} // namespace
