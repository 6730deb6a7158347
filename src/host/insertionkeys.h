#pragma once

#include "platform/activewindows.h"
#include "platform/synthetickeys.h"

#include <optional>

namespace quillon::host {

class Selections;

/// How text goes into and out of one kind of application with the keyboard.
struct InsertionKeys
{
    KeyChord paste;
    /// None where no key copies: the xterm family only ever copies into PRIMARY, Ctrl+C in a
    /// terminal would interrupt the program running there, and keyboard-driven editors (Emacs,
    /// Vim) take it as a command of their own.
    std::optional<KeyChord> copy;
    /// The paste key inserts PRIMARY rather than CLIPBOARD.
    bool pastesPrimary = false;

    friend bool operator==(const InsertionKeys &, const InsertionKeys &) = default;
};

/// Whether window is a terminal emulator, known by its WM_CLASS.
[[nodiscard]] bool isTerminal(const WindowInfo &window);

/// Ctrl+V and Ctrl+C for ordinary applications. Terminals keep those for the program inside, so
/// most take Ctrl+Shift+V and Ctrl+Shift+C; the xterm family pastes PRIMARY with Shift+Insert.
/// Keyboard-driven editors copy with keys of their own, which Quillon does not send.
[[nodiscard]] InsertionKeys insertionKeysFor(const WindowInfo &window);

/// Posts the paste key of window's kind into whichever window has the keyboard; for the xterm
/// family PRIMARY takes the clipboard's text first. False when the keys could not be posted.
bool pasteClipboard(const WindowInfo &window, Selections &selections, SyntheticKeys &keys);

} // namespace quillon::host
