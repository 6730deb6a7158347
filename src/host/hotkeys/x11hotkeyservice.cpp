/*
 * Turns a key usage code and modifiers into a keycode and an X modifier mask, asks the X server to
 * grab them on the root window, and runs the stored callback when a matching press comes in.
 * Registration and event handling meet in the list of grabs and the Num Lock mask: grab() fills
 * both, ungrab() needs the mask to name the same combinations again, and the event filter needs it
 * to strip the lock bits. Without an X connection no filter is installed and nothing enters the
 * list. Root-window keys that match no grab go on to the keyboard hold.
 */
#include "x11hotkeyservice.h"

#include "core/shortcuts/physicalkeys.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <memory>

namespace quillon::host {

namespace {

constexpr xcb_keysym_t numLockKeysym = 0xff7f;
constexpr std::uint8_t badAccess = 10;
// The modifier bits of a key event's state; the rest are pointer buttons.
constexpr std::uint16_t keyboardModifierBits = 0xff;

// Combines the modifiers into X mask bits: Control (0x4) and Shift (0x1) give 0x5. A list holding
// only Caps Lock or Fn gives 0, which grab() refuses.
std::uint16_t modifierMask(const QList<ShortcutModifier> &modifiers)
{
    std::uint16_t mask = 0;
    for (const ShortcutModifier modifier : modifiers) {
        switch (modifier) {
        case ShortcutModifier::alt:
            mask |= XCB_MOD_MASK_1;
            break;
        case ShortcutModifier::control:
            mask |= XCB_MOD_MASK_CONTROL;
            break;
        case ShortcutModifier::meta:
            mask |= XCB_MOD_MASK_4;
            break;
        case ShortcutModifier::shift:
            mask |= XCB_MOD_MASK_SHIFT;
            break;
        // Caps Lock is a lock every grab ignores, and X11 sees no Fn key.
        case ShortcutModifier::capsLock:
        case ShortcutModifier::fn:
            break;
        }
    }
    return mask;
}

struct KeySymbolsDeleter
{
    void operator()(xcb_key_symbols_t *symbols) const { xcb_key_symbols_free(symbols); }
};

// XCB allocates replies, errors and keycode lists with malloc and leaves them to the caller, so
// they need free rather than delete.
template<typename T>
struct FreeDeleter
{
    void operator()(T *pointer) const { std::free(pointer); }
};

} // namespace

X11HotKeyService::X11HotKeyService()
{
    // Off the xcb platform the interface is null and m_connection stays null, which the other
    // methods test. The connection belongs to Qt, so it is never closed here.
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        m_connection = x11->connection();
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

X11HotKeyService::~X11HotKeyService()
{
    // Needs no connection test: grab() throws before adding to the list when there is none.
    for (const Grab &grab : std::as_const(m_grabs))
        ungrab(grab);
    // XCB buffers requests; the flush sends the ungrabs now rather than with some later request.
    if (m_connection)
        xcb_flush(m_connection);
}

QCoro::Task<void> X11HotKeyService::registerHotKey(HotKey hotKey, Callback onPressed)
{
    // A refusal thrown here is kept in the task and reaches the caller when it awaits the result.
    grab(hotKey, onPressed);
    co_return;
}

QCoro::Task<void> X11HotKeyService::unregisterAll()
{
    for (const Grab &grab : std::as_const(m_grabs))
        ungrab(grab);
    m_grabs.clear();
    if (m_connection)
        xcb_flush(m_connection);
    co_return;
}

void X11HotKeyService::grab(const HotKey &hotKey, const Callback &onPressed)
{
    if (!m_connection)
        throw HotKeyRefusedException(QStringLiteral("%1: no X11 display connection").arg(hotKey.identifier));
    const std::optional<xcb_keysym_t> keysym = keysymForUsage(hotKey.usageCode);
    if (!keysym)
        throw HotKeyRefusedException(QStringLiteral("%1: no X keysym for usage 0x%2")
                                         .arg(hotKey.identifier, QString::number(hotKey.usageCode, 16)));
    // A grab without Shift, Control, Alt or Super would take a plain key from every application.
    const std::uint16_t modifiers = modifierMask(hotKey.modifiers);
    if (modifiers == 0)
        throw HotKeyRefusedException(QStringLiteral("%1: no modifier that X11 can grab").arg(hotKey.identifier));

    const std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(m_connection));
    // The list ends with XCB_NO_SYMBOL. If several keys carry the keysym, only the first is
    // grabbed.
    const std::unique_ptr<xcb_keycode_t, FreeDeleter<xcb_keycode_t>> keycodes(
        xcb_key_symbols_get_keycode(symbols.get(), *keysym));
    if (!keycodes || *keycodes == XCB_NO_SYMBOL)
        throw HotKeyRefusedException(QStringLiteral("%1: keysym 0x%2 is on no key of this keyboard")
                                         .arg(hotKey.identifier, QString::number(*keysym, 16)));

    // Must come before the lock states are built, here and in ungrab(), since both use this field.
    m_numLockMask = numLockMask();
    const Grab grab{hotKey.identifier, *keycodes, modifiers, onPressed};
    // With Num Lock on 0x10 and Caps Lock on 0x2, Control+Shift (0x5) is grabbed as 0x5, 0x15, 0x7
    // and 0x17. If no modifier carries Num Lock, the mask is 0 and two pairs coincide, which X
    // accepts from the same client.
    const std::array<std::uint16_t, 4> lockStates{0, m_numLockMask, XCB_MOD_MASK_LOCK,
                                                  std::uint16_t(m_numLockMask | XCB_MOD_MASK_LOCK)};
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (std::size_t i = 0; i < lockStates.size(); ++i) {
        // The 0 turns owner_events off, so presses are reported on the root window even while a
        // Quillon window has the focus; nativeEventFilter() relies on that. The checked form keeps
        // errors for xcb_request_check instead of the event queue.
        cookies[i] = xcb_grab_key_checked(m_connection, 0, m_root, modifiers | lockStates[i], grab.keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    // The server answers every request; any refused lock state refuses the combination.
    std::uint8_t refusal = 0;
    for (const xcb_void_cookie_t cookie : cookies) {
        const std::unique_ptr<xcb_generic_error_t, FreeDeleter<xcb_generic_error_t>> error(
            xcb_request_check(m_connection, cookie));
        if (error && refusal == 0)
            refusal = error->error_code;
    }
    if (refusal != 0) {
        ungrab(grab); // releases the lock states that were granted; others' grabs stay theirs
        xcb_flush(m_connection);
        throw HotKeyRefusedException(QStringLiteral("%1: keycode %2 with modifiers 0x%3 refused (%4)")
                                         .arg(hotKey.identifier)
                                         .arg(grab.keycode)
                                         .arg(QString::number(modifiers, 16),
                                              refusal == badAccess ? QStringLiteral("held by another client")
                                                                   : QStringLiteral("X error %1").arg(refusal)));
    }
    // Reached only when all lock states were granted, so the list holds no partial grab.
    m_grabs.append(grab);
}

void X11HotKeyService::ungrab(const Grab &grab) const
{
    const std::array<std::uint16_t, 4> lockStates{0, m_numLockMask, XCB_MOD_MASK_LOCK,
                                                  std::uint16_t(m_numLockMask | XCB_MOD_MASK_LOCK)};
    for (const std::uint16_t lockState : lockStates)
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | lockState);
}

std::uint16_t X11HotKeyService::numLockMask() const
{
    const std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(m_connection));
    const std::unique_ptr<xcb_keycode_t, FreeDeleter<xcb_keycode_t>> numLockKeys(
        xcb_key_symbols_get_keycode(symbols.get(), numLockKeysym));
    const std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeDeleter<xcb_get_modifier_mapping_reply_t>> mapping(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!numLockKeys || !mapping)
        return 0;
    // Eight modifiers (Shift, Lock, Control, Mod1–Mod5), each with its keycodes in a row.
    const xcb_keycode_t *rows = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // With two keycodes per modifier, a Num Lock key at rows[8] belongs to modifier 4
            // (Mod2), giving 1 << 4 = 0x10. Unused places in a row hold zero.
            const xcb_keycode_t keycode = rows[modifier * perModifier + i];
            for (const xcb_keycode_t *numLock = numLockKeys.get(); *numLock != XCB_NO_SYMBOL; ++numLock) {
                if (keycode != XCB_NO_SYMBOL && keycode == *numLock)
                    return std::uint16_t(1u << modifier);
            }
        }
    }
    return 0;
}

bool X11HotKeyService::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client with SendEvent; it is not part of the type.
    const std::uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (key->event != m_root)
        return false;
    if (type == XCB_KEY_RELEASE) {
        for (Grab &grab : m_grabs) {
            // Matched by keycode alone, since the user may let go of the modifiers before the key.
            if (grab.keycode == key->detail) {
                grab.down = false;
                grab.releasedAt = key->time;
            }
        }
        return m_keyboard.take(*key);
    }
    // Control with Num Lock on and the left button held is 0x114; dropping the button leaves 0x14,
    // and dropping Num Lock's 0x10 leaves 0x4, the grabbed mask.
    const std::uint16_t modifiers = key->state & keyboardModifierBits & ~(m_numLockMask | XCB_MOD_MASK_LOCK);
    for (Grab &grab : m_grabs) {
        if (grab.keycode != key->detail || grab.modifiers != modifiers)
            continue;
        // A held key repeats, either as presses without releases or as release and press pairs
        // stamped with the same server time; one physical press runs the handler once.
        const bool repeat = grab.down || (grab.releasedAt != 0 && grab.releasedAt == key->time);
        // Set for repeats too, since the release of a repeat pair has just cleared it, and before
        // the handler runs, since that may replace the list this reference points into.
        grab.down = true;
        if (repeat)
            return true;
        // A copy: the handler may rebind, which replaces the grabs.
        const Callback onPressed = grab.onPressed;
        if (onPressed)
            onPressed();
        return true;
    }
    return m_keyboard.take(*key);
}

} // namespace quillon::host
