/*
 * Renders test windows to PNG files and builds the parameter lists and names for tests that run
 * once per screen and colour set. A test feeds shotsOf to a parameterised suite with shotName as
 * its name generator, and saveScreenshot then writes each picture below screenshotDirectory.
 */
#include "screenshots.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace quillon::test {

void PrintTo(const Shot &shot, std::ostream *os)
{
    *os << shot.screen << '-' << shot.theme.id().toStdString();
}

std::vector<Shot> shotsOf(std::initializer_list<const char *> screens)
{
    std::vector<Shot> shots;
    // Colour sets form the outer loop, so one theme's screens stay together: two screens give
    // eight shots, both light ones first.
    for (const AppThemeOption option : colourSets)
        for (const char *screen : screens)
            shots.push_back({screen, option});
    return shots;
}

std::string shotName(const ::testing::TestParamInfo<Shot> &info)
{
    std::string name = std::string(info.param.screen) + "_" + info.param.theme.id().toStdString();
    // gtest accepts only letters, digits and underscores in a parameterised test's name.
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

QString screenshotDirectory()
{
    const QString configured = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
    return configured.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("screenshots")) : configured;
}

QString saveScreenshot(QQuickWindow &window, const QString &name, int settleMs)
{
    QTest::qWait(settleMs);
    const QString directory = screenshotDirectory();
    QDir().mkpath(directory);
    const QString path = directory + QLatin1Char('/') + name + QStringLiteral(".png");
    // Grabbing the content keeps the transparent corners around a translucent card; grabbing the
    // window on the offscreen platform would paint them black.
    QImage image;
    if (const QSharedPointer<QQuickItemGrabResult> grab = window.contentItem()->grabToImage()) {
        bool ready = false;
        // The grab finishes only when a later frame is rendered, so the event loop has to turn
        // until ready arrives, for five seconds at most.
        QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&ready] { ready = true; });
        if (QTest::qWaitFor([&ready] { return ready; }, 5000))
            image = grab->image();
    }
    if (image.isNull())
        image = window.grabWindow();
    // A failed write is only logged, and the path is returned either way.
    if (image.isNull() || !image.save(path))
        qWarning().noquote() << "Could not write" << path;
    return path;
}

} // namespace quillon::test
