#include "platform/x11/xtestkeys.h"

#include "platform/x11/keyboardhold.h"
#include "platform/x11/xcbconnection.h"

#include <QDebug>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace quillon::host {

namespace {

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

// Lock and NumLock are states, not keys being held; they change nothing about a chord.
constexpr quint16 heldModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

xcb_keycode_t keycodeOf(xcb_key_symbols_t *symbols, quint32 keysym)
{
    const XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    return codes ? codes.get()[0] : XCB_NO_SYMBOL;
}

} // namespace

XTestKeys::XTestKeys(XcbConnection &connection)
    : m_connection(connection)
{
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(connection.get(), &xcb_test_id);
    m_hasXTest = xtest && xtest->present;
    if (!m_hasXTest)
        qWarning() << "The X server has no XTest extension: Quillon cannot paste or copy for you.";
}

bool XTestKeys::modifiersHeld()
{
    xcb_connection_t *c = m_connection.get();
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, m_connection.root()), nullptr));
    return pointer && (pointer->mask & heldModifiers) != 0;
}

bool XTestKeys::post(const KeyChord &chord)
{
    if (!m_hasXTest || chord.keysyms.isEmpty())
        return false;

    xcb_connection_t *c = m_connection.get();
    // Fresh per chord: the user may have switched keyboard layouts since the last one.
    const KeySymbols symbols(xcb_key_symbols_alloc(c), &xcb_key_symbols_free);
    QList<xcb_keycode_t> keycodes;
    for (const quint32 keysym : chord.keysyms) {
        const xcb_keycode_t keycode = keycodeOf(symbols.get(), keysym);
        if (keycode == XCB_NO_SYMBOL) {
            qWarning().nospace() << "No key for keysym 0x" << Qt::hex << keysym << " in the current layout";
            return false;
        }
        keycodes.append(keycode);
    }

    // Synced after each event, so the server has applied a modifier before the next key arrives.
    const auto fake = [&](quint8 type, xcb_keycode_t keycode) {
        xcb_test_fake_input(c, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        m_connection.sync();
    };
    const auto chordKeys = [&] {
        for (const xcb_keycode_t keycode : keycodes)
            fake(XCB_KEY_PRESS, keycode);
        for (auto it = keycodes.crbegin(); it != keycodes.crend(); ++it)
            fake(XCB_KEY_RELEASE, *it);
    };
    // While Quillon holds the keyboard, faked keys would come back to Quillon like typed ones.
    if (KeyboardHold *hold = KeyboardHold::current())
        hold->handOverFor(chordKeys);
    else
        chordKeys();
    return true;
}

} // namespace quillon::host
