#include "platform/x11/keyboardhold.h"

#include "platform/x11/xcbconnection.h"

#include <QDebug>
#include <QGuiApplication>
#include <QWindow>

namespace quillon::host {

namespace {

KeyboardHold *currentHold = nullptr;

} // namespace

KeyboardHold::KeyboardHold()
{
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        m_connection = x11->connection();
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
            if (window)
                handToFocusWindow();
            else if (m_quiet.isActive()) // handed over, and the focus left Quillon again
                release();
        });
    }
    m_limit.setSingleShot(true);
    m_limit.setInterval(limit);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        qDebug().noquote() << "No window of ours took the keyboard; giving it back";
        release();
    });
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietBeforeRelease);
    connect(&m_quiet, &QTimer::timeout, this, &KeyboardHold::release);
    currentHold = this;
}

KeyboardHold::~KeyboardHold()
{
    release();
    if (currentHold == this)
        currentHold = nullptr;
}

KeyboardHold *KeyboardHold::current()
{
    return currentHold;
}

void KeyboardHold::hold()
{
    if (!m_connection || QGuiApplication::focusWindow())
        return;
    if (!m_held && !grab())
        return;
    m_held = true;
    m_limit.start();
}

void KeyboardHold::release()
{
    m_limit.stop();
    m_quiet.stop();
    m_typed.clear();
    if (!m_held)
        return;
    m_held = false;
    ungrab();
}

void KeyboardHold::handOverFor(const std::function<void()> &post)
{
    if (!m_held) {
        post();
        return;
    }
    ungrab();
    // The keys go out on another connection: the server must have let go before they arrive.
    const XcbReply<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    post();
    // Refused only when another client took the keyboard in between; the keys kept so far
    // still go to the window, the next ones go where that client says.
    if (!grab())
        m_held = false;
}

bool KeyboardHold::take(const xcb_key_press_event_t &event)
{
    if (QWindow *focus = QGuiApplication::focusWindow()) {
        forward(event, focus->winId());
        if (m_held)
            m_quiet.start();
        return true;
    }
    if (!m_held)
        return false;
    m_typed.append(event);
    return true;
}

bool KeyboardHold::grab()
{
    // Taken during the hot-key's own grab, it cannot be refused: it only outlasts the key's
    // release.
    const XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        m_connection,
        xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void KeyboardHold::ungrab()
{
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

void KeyboardHold::handToFocusWindow()
{
    const xcb_window_t window = QGuiApplication::focusWindow()->winId();
    // Sent now, ahead of every key still on its way.
    for (const xcb_key_press_event_t &event : std::as_const(m_typed))
        forward(event, window);
    m_typed.clear();
    m_limit.stop();
    // The keys typed next still come the same way, until the user pauses: let go while they
    // type, and a key typed just before would arrive, forwarded, after one typed just after.
    if (m_held)
        m_quiet.start();
}

void KeyboardHold::forward(xcb_key_press_event_t event, xcb_window_t window)
{
    // As if the window had the focus when the key was typed; the event's state carries the
    // modifiers, which Qt reads from sent events.
    event.event = window;
    event.child = XCB_WINDOW_NONE;
    event.same_screen = 1;
    const std::uint8_t type = event.response_type & ~0x80;
    const std::uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
    static_assert(sizeof(event) == 32, "X events are 32 bytes on the wire");
    xcb_send_event(m_connection, 0, window, mask, reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}

} // namespace quillon::host
