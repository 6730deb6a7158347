#pragma once

#include <QString>

class QQuickWindow;

namespace quillon::test {

/// Where screen pictures go: $QUILLON_SCREENSHOT_DIR, else "screenshots" in the working folder.
[[nodiscard]] QString screenshotDirectory();

/// Renders window to <screenshotDirectory>/<name>.png, after letting pending polishes,
/// animations (up to settleMs) and image loads finish. Returns the file written.
QString saveScreenshot(QQuickWindow &window, const QString &name, int settleMs = 400);

} // namespace quillon::test
