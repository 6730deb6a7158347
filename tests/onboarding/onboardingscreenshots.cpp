// Every page of the guide in each colour set, for looking at; the permission page in each of
// its states.

#include "onboardingharness.h"
#include "screenshots.h"

#include "core/theme/theme.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

struct OnboardingScreenshots : ::testing::TestWithParam<AppThemeOption>
{
};

// Walks the guide once per colour set, saving a picture of each page after it has settled, so none
// is caught halfway through a transition.
TEST_P(OnboardingScreenshots, EveryPage)
{
    test::OnboardingHarness harness(test::withAccountService);
    // Denied before the guide is shown, so the permission page is first pictured without the
    // permission.
    harness.app.host.accessibilityGranted = false;
    harness.app.container->theme().setOption(GetParam().id());
    ASSERT_TRUE(harness.show());
    const auto shoot = [&](const QString &state) {
        test::saveScreenshot(harness.window, QStringLiteral("onboarding-%1-%2").arg(state, GetParam().id()));
    };
    for (const QString &page : harness.controller()->pages()) {
        ASSERT_TRUE(harness.waitForPage(page)) << page.toStdString();
        shoot(page);
        if (page == QLatin1String("permissions")) {
            auto *step = harness.visibleItem(QStringLiteral("permissionsStep"))->property("step").value<PermissionsStepController *>();
            // One visit to the page gives three pictures: as it opens, after the request, and once
            // the host reports the permission as granted.
            step->grant();
            ASSERT_TRUE(QTest::qWaitFor([&] { return step->isRequested(); }, 5000));
            shoot(QStringLiteral("permissions-requested"));
            harness.app.host.accessibilityGranted = true;
            ASSERT_TRUE(QTest::qWaitFor([&] { return step->isGranted(); }, 5000));
            shoot(QStringLiteral("permissions-granted"));
        }
        harness.controller()->next();
    }
}

// The theme id becomes the end of the test's name, so ids must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(ColourSets, OnboardingScreenshots, ::testing::ValuesIn(test::colourSets),
                         [](const auto &set) { return set.param.id().toStdString(); });

} // namespace
