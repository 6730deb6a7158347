#pragma once

#include "platform/activewindows.h"
#include "platform/synthetickeys.h"

#include <QCoroTask>

#include <optional>

namespace quillon::host {

class Selections;

/// How text goes into and out of one kind of application with the keyboard.
struct InsertionKeys
{
    KeyChord paste;
    /// None where no key copies: in a terminal every copy chord may reach the program running
    /// there as an interrupt (Konsole passes Ctrl+Shift+C on as ^C when nothing is selected), and
    /// keyboard-driven editors (Emacs, Vim) take Ctrl+C as a command of their own.
    std::optional<KeyChord> copy;
    /// The paste key inserts PRIMARY rather than CLIPBOARD (or either, by the user's settings).
    bool pastesPrimary = false;
    /// Where the paste key inserts beside the selection instead of over it: the key that deletes
    /// the selection first.
    std::optional<KeyChord> deleteSelection;

    friend bool operator==(const InsertionKeys &, const InsertionKeys &) = default;
};

/// Ctrl+V and Ctrl+C for ordinary applications. Terminals keep those for the program inside, so
/// most paste with Ctrl+Shift+V and the xterm family with Shift+Insert (from PRIMARY); none is
/// sent a copy key. Emacs and gvim paste with Shift+Insert.
[[nodiscard]] InsertionKeys insertionKeysFor(const WindowInfo &window);

/// Whether the paste is to take the place of what the window has selected, or go in at its cursor.
enum class PasteOver { cursor, selection };

/// Posts the paste key of window's kind into whichever window has the keyboard, the clipboard's
/// text going to PRIMARY too where that key pastes PRIMARY; over a selection the paste key alone
/// would insert beside, the selection's delete key goes first. False when the keys could not be
/// posted.
QCoro::Task<bool> pasteClipboard(WindowInfo window, Selections &selections, SyntheticKeys &keys, PasteOver over);

} // namespace quillon::host
