#include "platform/qtworkareas.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillon::host {

QList<QRect> QtWorkAreas::availableAreas()
{
    QList<QRect> areas;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    }
    return areas;
}

} // namespace quillon::host
