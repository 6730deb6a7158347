#pragma once

#include <QList>

namespace quillon::host {

/// Keys pressed in order and released in reverse, as X keysyms (modifiers first, then the key).
struct KeyChord
{
    QList<quint32> keysyms;

    friend bool operator==(const KeyChord &, const KeyChord &) = default;
};

/// Key presses that reach whichever window has the keyboard, as if typed.
class SyntheticKeys
{
public:
    virtual ~SyntheticKeys() = default;

    /// Whether the user still holds Shift, Ctrl, Alt or Super (for instance from the hot-key that
    /// led here); a chord posted meanwhile would arrive with those modifiers added.
    [[nodiscard]] virtual bool modifiersHeld() = 0;
    /// False when a key has no keycode in the current layout or the server cannot fake input;
    /// nothing is posted then.
    virtual bool post(const KeyChord &chord) = 0;
};

} // namespace quillon::host
