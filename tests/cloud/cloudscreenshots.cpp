/*
 * Renders the update banner, the update-required screen and the feedback dialog in each listed
 * theme and saves a picture of each. One parameterised test does it all: it builds a harness, sets
 * the theme, adds two prompts, announces an update, loads the window, then brings up the state the
 * shot names. The test body compares no pictures; it asserts that the app settles, loads and
 * reaches that state.
 */
#include "uiharness.h"

#include "core/theme/theme.h"
#include "core/updates/appversion.h"
#include "presentation/root/approotstate.h"
#include "presentation/updates/updateavailablenotifier.h"
#include "screenshots.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// The update prompts and the feedback dialog in each colour set, for looking at.
using test::Shot;

struct CloudScreenshots : ::testing::TestWithParam<Shot>
{
};

TEST_P(CloudScreenshots, Render)
{
    const Shot shot = GetParam();
    const QString screen = QLatin1String(shot.screen);
    // An account service that is never called: the dialog only needs one to exist.
    test::UiHarness ui({}, [](AppEnvironment &environment) {
        environment.endpoints.accountService = QUrl(QStringLiteral("https://127.0.0.1:9"));
    });
    ui.app.container->theme().setOption(shot.theme.id());
    ui.app.addPrompt(QStringLiteral("Tighten this paragraph"),
                     QStringLiteral("Rewrite the paragraph below so it is 30% shorter without losing any claim."));
    ui.app.addPrompt(QStringLiteral("Meeting notes to action items"),
                     QStringLiteral("Turn these meeting notes into a list of action items with an owner each."));
    ASSERT_TRUE(ui.app.settle());
    const QString page = QStringLiteral("https://example.test/download");
    // Announced for every shot, which is why "updateBanner" needs no branch of its own below.
    ui.app.container->updateAvailable().showUpdateAvailable(page, QStringLiteral("v1.2.0"));
    ASSERT_TRUE(ui.load());
    if (screen == QLatin1String("updateRequired"))
        ui.app.container->appRootState().setUpdateRequired(AppRootState::UpdateRequired{appVersion, QStringLiteral("v1.0.0"), page});

    if (screen == QLatin1String("feedback")) {
        ui.palette().showDialog(PaletteController::Dialog::feedback);
        // Waits for focus as well as existence, so that the text typed next has a focused field to
        // land in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui.find("feedbackField") && ui.find("feedbackField")->hasActiveFocus(); }, 5000));
        ui.type(QStringLiteral("The palette is great. Could the search also match folder names?"));
    } else if (screen == QLatin1String("updateRequired")) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui.find("downloadUpdateButton") != nullptr; }, 5000));
    }
    test::saveScreenshot(ui.window, QStringLiteral("cloud-%1-%2").arg(screen, shot.theme.id()));
}

// These names have to match the strings Render compares with. One that matches neither branch
// would be saved as the plain window with the update announced.
const std::vector<Shot> shots = test::shotsOf({
    "updateBanner", "updateRequired", "feedback"});

INSTANTIATE_TEST_SUITE_P(Cloud, CloudScreenshots, ::testing::ValuesIn(shots), test::shotName);

} // namespace
