/*
 * Answers each pointer question with a fresh round trip to the X server; nothing is cached between
 * calls.
 */
#include "platform/x11/x11pointer.h"

#include "platform/x11/xcbconnection.h"

namespace quillon::host {

namespace {

XcbReply<xcb_query_pointer_reply_t> queryPointer(XcbConnection &connection)
{
    xcb_connection_t *c = connection.get();
    return XcbReply<xcb_query_pointer_reply_t>(xcb_query_pointer_reply(c, xcb_query_pointer(c, connection.root()), nullptr));
}

} // namespace

X11Pointer::X11Pointer(XcbConnection &connection)
    : m_connection(connection)
{
}

// Relative to the root window. A failed query gives (0, 0), which is also a real position.
QPoint X11Pointer::position()
{
    const auto pointer = queryPointer(m_connection);
    return pointer ? QPoint(pointer->root_x, pointer->root_y) : QPoint();
}

bool X11Pointer::primaryButtonHeld()
{
    const auto pointer = queryPointer(m_connection);
    // The mask carries modifier keys as well as buttons, so only button 1's bit is tested.
    return pointer && (pointer->mask & XCB_BUTTON_MASK_1) != 0;
}

} // namespace quillon::host
