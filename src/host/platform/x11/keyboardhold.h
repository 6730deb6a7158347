#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

#include <chrono>
#include <functional>

namespace quillon::host {

/// Keeps the keyboard for Quillon from a hot-key until one of its windows has the focus.
///
/// The window a hot-key brings up gets the focus only when the window manager gets to it, and
/// the selection it opens on can take the application in front seconds to give; keys typed
/// meanwhile would land in that application. While held, the whole keyboard is grabbed on Qt's
/// connection: every key is reported to Quillon on the root window, kept, and handed, in the
/// order typed, to the first window of Quillon's that takes the focus. The grab ends once the
/// user pauses typing there.
class KeyboardHold final : public QObject
{
public:
    /// Beyond the slowest capture of a selection: a window that never comes must not keep the
    /// user's keyboard.
    static constexpr std::chrono::milliseconds limit{5000};
    /// A pause between keys, longer than any while typing on.
    static constexpr std::chrono::milliseconds quietBeforeRelease{150};

    /// Needs a QGuiApplication on the xcb platform; elsewhere it never holds.
    KeyboardHold();
    ~KeyboardHold() override;
    KeyboardHold(const KeyboardHold &) = delete;
    KeyboardHold &operator=(const KeyboardHold &) = delete;

    /// The hold of the hot-key service running in this process, if any.
    [[nodiscard]] static KeyboardHold *current();

    /// Takes the keyboard, unless a window of Quillon's has the focus already or another client
    /// holds the keyboard (a menu that is open).
    void hold();
    /// Gives the keyboard back at once; keys kept for a window that is not coming are dropped.
    void release();
    /// Runs post with the keyboard let go, so that the synthetic keys it sends reach the
    /// application in front, then takes the keyboard again.
    void handOverFor(const std::function<void()> &post);
    /// A key event reported on the root window that no hot-key took: typed during one of
    /// Quillon's grabs, for Quillon. True when it is taken (kept or handed on).
    bool take(const xcb_key_press_event_t &event);

private:
    [[nodiscard]] bool grab();
    void ungrab();
    void handToFocusWindow();
    void forward(xcb_key_press_event_t event, xcb_window_t window);

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    bool m_held = false;
    QList<xcb_key_press_event_t> m_typed;
    QTimer m_limit;
    QTimer m_quiet;
};

} // namespace quillon::host
