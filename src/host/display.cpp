/*
 * Chooses X11 as Qt's platform when none is set, and probes the X11 display with a short-lived
 * connection; both steps go by the environment variables that Qt itself reads.
 */
#include "display.h"

#include <xcb/xcb.h>

namespace quillon::host {

void preferX11Platform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

std::optional<QString> displayProblem()
{
    // Another platform chosen on purpose (offscreen rendering, for one) needs no display.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt;

    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("no X11 display: DISPLAY is not set. Quillon runs in an X11 desktop session.");

    // xcb_connect never returns null: a failed attempt also yields an object, which still has to
    // be disconnected. The null name makes it use DISPLAY.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("cannot connect to the X11 display \"%1\".").arg(QString::fromLocal8Bit(display));
    return std::nullopt;
}

} // namespace quillon::host
