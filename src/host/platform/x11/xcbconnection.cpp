/*
 * Wraps an xcb connection in blocking calls: each lookup sends its request and waits for the reply
 * at once. Failures come back as an empty value or XCB_ATOM_NONE, because the error details are
 * not requested. Only atoms are cached; properties are read anew each time.
 */
#include "platform/x11/xcbconnection.h"

#include <cstring>

namespace quillon::host {

XcbConnection::XcbConnection()
{
    int screenNumber = 0;
    // Returns an object even on failure, which is why the destructor disconnects without a check.
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection) != 0)
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The screen comes from the display name: ":0.1" gives 1, so the iterator moves one step. If
    // the list ends first, m_root stays XCB_WINDOW_NONE and isValid() is false.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem > 0)
        m_root = screens.data->root;
}

XcbConnection::~XcbConnection()
{
    xcb_disconnect(m_connection);
}

bool XcbConnection::isValid() const
{
    return xcb_connection_has_error(m_connection) == 0 && m_root != XCB_WINDOW_NONE;
}

xcb_atom_t XcbConnection::atom(const char *name)
{
    const QByteArray key(name);
    if (const auto found = m_atoms.constFind(key); found != m_atoms.constEnd())
        return *found;
    const auto cookie = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(key.size()), name);
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // A failed request is not remembered, so the next call for the name asks again.
    if (atom != XCB_ATOM_NONE)
        m_atoms.insert(key, atom);
    return atom;
}

std::optional<QByteArray> XcbConnection::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    // 4096 32-bit units is far more than any property read here (WM_CLASS, a pid, a window).
    const auto cookie = xcb_get_property(m_connection, 0, window, name, type, 0, 4096);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
    // A missing property is answered with type None, a mismatched one with its actual type, so
    // this test catches both.
    if (!reply || reply->type != type)
        return std::nullopt;
    const auto length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
}

std::optional<quint32> XcbConnection::cardinalProperty(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    const auto value = property(window, name, type);
    if (!value || value->size() < 4)
        return std::nullopt;
    quint32 item = 0;
    // Copied because the byte array promises no alignment for a 32-bit read.
    std::memcpy(&item, value->constData(), sizeof item);
    return item;
}

void XcbConnection::sync()
{
    // The answer's content does not matter. The server handles one connection's requests in order,
    // so its arrival shows that the earlier ones are done.
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

} // namespace quillon::host
