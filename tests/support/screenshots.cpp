#include "screenshots.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

namespace quillon::test {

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
    const QImage image = window.grabWindow();
    if (image.isNull() || !image.save(path))
        qWarning().noquote() << "Could not write" << path;
    return path;
}

} // namespace quillon::test
