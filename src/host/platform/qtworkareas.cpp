/*
 * Turns the screens Qt knows at the time of the call into work areas, the primary one first.
 */
#include "platform/qtworkareas.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillon::host {

namespace {

WorkArea workAreaOf(const QScreen &screen)
{
    return {screen.availableGeometry(), screen.geometry(), screen.devicePixelRatio()};
}

} // namespace

QList<WorkArea> QtWorkAreas::availableAreas()
{
    QList<WorkArea> areas;
    // With no screen at all, primaryScreen() is null and the list comes back empty.
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        areas << workAreaOf(*primary);
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas << workAreaOf(*screen);
    }
    return areas;
}

} // namespace quillon::host
