#pragma once

#include "core/theme/appthemeoption.h"

#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

class QQuickWindow;

namespace quillon::test {

/// The colour sets every screen is rendered in: each fixed option, in dropdown order.
inline constexpr std::array<AppThemeOption, 4> colourSets{
    AppThemeOption::light, AppThemeOption::dark, AppThemeOption::lightMinimal, AppThemeOption::darkMinimal};

/// One picture of a screen test: a named state of the screen in one colour set.
struct Shot
{
    const char *screen;
    AppThemeOption theme;
};

void PrintTo(const Shot &shot, std::ostream *os);

/// Every named state in every colour set.
[[nodiscard]] std::vector<Shot> shotsOf(std::initializer_list<const char *> screens);

/// The test's name for a shot: "<state>_<colour set>", with '-' made '_' as gtest wants.
[[nodiscard]] std::string shotName(const ::testing::TestParamInfo<Shot> &info);

/// Where screen pictures go: $QUILLON_SCREENSHOT_DIR, else "screenshots" in the working folder.
[[nodiscard]] QString screenshotDirectory();

/// Renders window to <screenshotDirectory>/<name>.png, after letting pending polishes,
/// animations (up to settleMs) and image loads finish. Returns the file written.
QString saveScreenshot(QQuickWindow &window, const QString &name, int settleMs = 400);

} // namespace quillon::test
