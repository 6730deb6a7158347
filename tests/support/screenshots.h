#pragma once

#include "core/theme/appthemeoption.h"

#include <QString>

#include <array>

class QQuickWindow;

namespace quillon::test {

/// The colour sets every screen is rendered in: each fixed option, in dropdown order.
inline constexpr std::array<AppThemeOption, 4> colourSets{
    AppThemeOption::light, AppThemeOption::dark, AppThemeOption::lightMinimal, AppThemeOption::darkMinimal};

/// Where screen pictures go: $QUILLON_SCREENSHOT_DIR, else "screenshots" in the working folder.
[[nodiscard]] QString screenshotDirectory();

/// Renders window to <screenshotDirectory>/<name>.png, after letting pending polishes,
/// animations (up to settleMs) and image loads finish. Returns the file written.
QString saveScreenshot(QQuickWindow &window, const QString &name, int settleMs = 400);

} // namespace quillon::test
