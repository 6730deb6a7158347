#include "platform/x11/x11activewindows.h"

#include "platform/x11/xcbconnection.h"

#include <QList>

namespace quillon::host {

namespace {

// A pager's request: window managers honour it even without a fresh user timestamp, where an
// application's request (1) may be refused as focus stealing.
constexpr quint32 pagerSource = 2;

} // namespace

X11ActiveWindows::X11ActiveWindows(XcbConnection &connection)
    : m_connection(connection)
{
}

std::optional<WindowInfo> X11ActiveWindows::activeWindow()
{
    // A window manager that died leaves its last _NET_ACTIVE_WINDOW on the root.
    if (!windowManagerRuns())
        return std::nullopt;
    const auto active = m_connection.cardinalProperty(m_connection.root(), m_connection.atom("_NET_ACTIVE_WINDOW"),
                                                      XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;

    WindowInfo window;
    window.id = *active;
    if (const auto wmClass = m_connection.property(window.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        // Two NUL-terminated Latin-1 strings (ICCCM): instance, then class.
        const QList<QByteArray> parts = wmClass->split('\0');
        window.instanceName = QString::fromLatin1(parts.value(0));
        window.className = QString::fromLatin1(parts.value(1));
    }
    const xcb_atom_t pidAtom = m_connection.atom("_NET_WM_PID");
    if (const auto pid = m_connection.cardinalProperty(window.id, pidAtom, XCB_ATOM_CARDINAL))
        window.pid = *pid;
    if (const auto parent = m_connection.cardinalProperty(window.id, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW)) {
        if (const auto pid = m_connection.cardinalProperty(*parent, pidAtom, XCB_ATOM_CARDINAL))
            window.dialogForPid = *pid;
    }
    return window;
}

bool X11ActiveWindows::requestActivation(quint32 windowId)
{
    // Without a window manager nobody would act on the request (nor publish the active window).
    if (!windowExists(windowId) || !windowManagerRuns())
        return false;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = windowId;
    message.type = m_connection.atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = pagerSource;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection.get(), 0, m_connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    m_connection.sync();
    return true;
}

bool X11ActiveWindows::windowExists(quint32 windowId)
{
    xcb_connection_t *c = m_connection.get();
    const XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, windowId), nullptr));
    return reply != nullptr;
}

bool X11ActiveWindows::windowManagerRuns()
{
    // A window manager that died leaves its check window id behind; only a live one points to itself.
    const xcb_atom_t check = m_connection.atom("_NET_SUPPORTING_WM_CHECK");
    const auto child = m_connection.cardinalProperty(m_connection.root(), check, XCB_ATOM_WINDOW);
    return child && m_connection.cardinalProperty(*child, check, XCB_ATOM_WINDOW) == child;
}

} // namespace quillon::host
