/*
 * Asks Qt's platform plugin whether the primary screen is composited, answering true on anything
 * but xcb.
 */
#include "x11compositing.h"

#include <QGuiApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

namespace quillon::host {

bool X11Compositing::isActive() const
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    // Off X11 (no such resource) the platform composites itself.
    if (!native || !screen || QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    // Only null or non-null counts here: the pointer serves as a flag and is not dereferenced.
    return native->nativeResourceForScreen(QByteArrayLiteral("compositingenabled"), screen) != nullptr;
}

} // namespace quillon::host
