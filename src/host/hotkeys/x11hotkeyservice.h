#pragma once

#include "core/shortcuts/hotkeyservice.h"
#include "platform/x11/keyboardhold.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <cstdint>

struct xcb_connection_t;

namespace quillon::host {

/// Global hot-keys on X11: each combination is grabbed on the root window (XGrabKey) on Qt's own
/// X connection, once for every state of Num Lock and Caps Lock so that neither lock stops it.
/// A grab another client already holds, even for one lock state, is refused as a whole.
///
/// Presses arrive through Qt's native event filter on the UI thread. That filter also sees the
/// key presses of Quillon's own windows, so only presses reported on the root window with
/// exactly the grabbed modifiers count, and a held chord counts once, not once per auto-repeat.
/// Other keys reported on the root window were typed while Quillon held the keyboard; they go
/// to the keyboard hold.
class X11HotKeyService final : public HotKeyService, private QAbstractNativeEventFilter
{
public:
    /// Needs a QGuiApplication on the xcb platform; elsewhere every registration is refused.
    X11HotKeyService();
    ~X11HotKeyService() override;

    X11HotKeyService(const X11HotKeyService &) = delete;
    X11HotKeyService &operator=(const X11HotKeyService &) = delete;

    QCoro::Task<void> registerHotKey(HotKey hotKey, Callback onPressed) override;
    QCoro::Task<void> unregisterAll() override;
    void holdKeyboard() override { m_keyboard.hold(); }
    void releaseKeyboard() override { m_keyboard.release(); }

private:
    struct Grab
    {
        QString identifier;
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        Callback onPressed;
        /// Pressed and not yet released: further presses are the keyboard's auto-repeat.
        bool down = false;
        /// Server time of the last release; a press at the same time is an auto-repeat.
        std::uint32_t releasedAt = 0;
    };

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void grab(const HotKey &hotKey, const Callback &onPressed);
    void ungrab(const Grab &grab) const;
    [[nodiscard]] std::uint16_t numLockMask() const;

    xcb_connection_t *m_connection = nullptr;
    std::uint32_t m_root = 0;
    /// The modifier bit that Num Lock sets, as found when the last combination was grabbed.
    std::uint16_t m_numLockMask = 0;
    QList<Grab> m_grabs;
    KeyboardHold m_keyboard;
};

} // namespace quillon::host
