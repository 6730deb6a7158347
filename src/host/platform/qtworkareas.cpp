/*
 * Lists the monitors as Qt sees them and finds the docks by querying the X server. Monitor areas
 * are in logical pixels while panels are in device pixels, so the two need converting before they
 * are compared. The panel search takes the root window's size first, since struts are measured
 * from its edges, then walks the client list and gathers rectangles from each dock. No result is
 * kept between calls.
 */
#include "platform/qtworkareas.h"

#include "platform/x11/xcbconnection.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstring>

namespace quillon::host {

namespace {

WorkArea workAreaOf(const QScreen &screen)
{
    return {screen.availableGeometry(), screen.geometry(), screen.devicePixelRatio()};
}

/// A property of 32-bit items (atoms, windows, cardinals).
QList<quint32> items(XcbConnection &connection, xcb_window_t window, const char *name, xcb_atom_t type)
{
    const std::optional<QByteArray> value = connection.property(window, connection.atom(name), type);
    // A missing property gives an empty list, and rounding down drops trailing bytes: 10 bytes
    // make 2 items, so the copy stays within the value.
    QList<quint32> list(value ? value->size() / 4 : 0);
    if (!list.isEmpty())
        std::memcpy(list.data(), value->constData(), list.size() * 4);
    return list;
}

std::optional<QRect> rootGeometry(XcbConnection &connection, xcb_window_t window)
{
    xcb_connection_t *c = connection.get();
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    // The geometry reply's position is relative to the parent, which may be a window manager's
    // frame, so the window's own corner is translated to root coordinates.
    const XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, connection.root(), 0, 0), nullptr));
    if (!geometry || !origin)
        return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

/// The strips a window reserves at the screen's edges (_NET_WM_STRUT_PARTIAL, or the older
/// _NET_WM_STRUT along whole edges).
QList<QRect> reservedStrips(XcbConnection &connection, xcb_window_t window, const QRect &screen)
{
    QList<quint32> strut = items(connection, window, "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL);
    if (strut.size() < 12) {
        strut = items(connection, window, "_NET_WM_STRUT", XCB_ATOM_CARDINAL);
        if (strut.size() < 4)
            return {};
        const int right = screen.right();
        const int bottom = screen.bottom();
        // Fills indexes 4 to 11 with whole-edge ranges; on a 1920x1080 screen these are 0 to 1079
        // and 0 to 1919.
        strut << 0 << bottom << 0 << bottom << 0 << right << 0 << right;
    }
    // Both ends are inclusive: 0 to 1079 spans 1080 pixels.
    const auto span = [](quint32 from, quint32 to) { return int(to) - int(from) + 1; };
    QList<QRect> strips{
        {0, int(strut[4]), int(strut[0]), span(strut[4], strut[5])},
        {screen.width() - int(strut[1]), int(strut[6]), int(strut[1]), span(strut[6], strut[7])},
        {int(strut[8]), 0, span(strut[8], strut[9]), int(strut[2])},
        {int(strut[10]), screen.height() - int(strut[3]), span(strut[10], strut[11]), int(strut[3])},
    };
    // An edge with nothing reserved has a strip of zero thickness.
    strips.removeIf([](const QRect &strip) { return strip.isEmpty(); });
    return strips;
}

} // namespace

QtWorkAreas::QtWorkAreas(XcbConnection &connection)
    : m_connection(connection)
{
}

QList<QRect> QtWorkAreas::panels()
{
    QList<QRect> found;
    const std::optional<QRect> screen = rootGeometry(m_connection, m_connection.root());
    if (!screen)
        return found;
    const xcb_atom_t dock = m_connection.atom("_NET_WM_WINDOW_TYPE_DOCK");
    for (const quint32 window : items(m_connection, m_connection.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        if (!items(m_connection, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM).contains(dock))
            continue;
        if (const std::optional<QRect> geometry = rootGeometry(m_connection, window))
            found << *geometry;
        // Strips may overlap the dock's own rectangle, so the result is not disjoint.
        found << reservedStrips(m_connection, window, *screen);
    }
    return found;
}

QList<WorkArea> QtWorkAreas::availableAreas()
{
    QList<WorkArea> areas;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        areas << workAreaOf(*primary);
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas << workAreaOf(*screen);
    }
    return areas;
}

} // namespace quillon::host
