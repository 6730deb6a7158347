/*
 * Maps a window's WM_CLASS names to the key chords that paste into it and copy out of it. Two name
 * sets split the terminals by the selection their paste key inserts, and a third holds editors
 * that get no copy key. insertionKeysFor turns a match into chords, and pasteClipboard uses them,
 * filling PRIMARY before it posts the keys where the paste key reads from there.
 */
#include "insertionkeys.h"

#include "platform/selections.h"

#include <QSet>

#include <X11/keysym.h>

namespace quillon::host {

namespace {

// WM_CLASS names, lower-cased; either the instance or the class may carry them.
const QSet<QString> &primaryPastingTerminals()
{
    static const QSet<QString> names{QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("urxvt"),
                                     QStringLiteral("rxvt"), QStringLiteral("rxvt-unicode")};
    return names;
}

const QSet<QString> &clipboardTerminals()
{
    // Entries must be in lower case, because isNamed lower-cases the window's names before the
    // lookup.
    static const QSet<QString> names{
        QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"), QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"), QStringLiteral("mate-terminal"), QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"), QStringLiteral("terminator"), QStringLiteral("tilix"),
        QStringLiteral("alacritty"), QStringLiteral("kitty"), QStringLiteral("st"), QStringLiteral("st-256color"),
        QStringLiteral("sakura"), QStringLiteral("terminology"), QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("wezterm"), QStringLiteral("foot"), QStringLiteral("tilda"), QStringLiteral("guake"),
        QStringLiteral("kgx"), QStringLiteral("org.gnome.console"), QStringLiteral("ptyxis"),
        QStringLiteral("roxterm"), QStringLiteral("cool-retro-term"), QStringLiteral("deepin-terminal"),
        QStringLiteral("ghostty"), QStringLiteral("com.mitchellh.ghostty")};
    return names;
}

// Editors in which Ctrl+C is no copy: Emacs starts a C-c command with it, Vim cancels.
const QSet<QString> &keyboardDrivenEditors()
{
    static const QSet<QString> names{QStringLiteral("emacs"), QStringLiteral("xemacs"), QStringLiteral("gvim"),
                                     QStringLiteral("neovide")};
    return names;
}

// An empty name matches nothing, so a window without WM_CLASS is treated as an ordinary
// application.
bool isNamed(const WindowInfo &window, const QSet<QString> &names)
{
    return names.contains(window.className.toLower()) || names.contains(window.instanceName.toLower());
}

} // namespace

bool isTerminal(const WindowInfo &window)
{
    return isNamed(window, primaryPastingTerminals()) || isNamed(window, clipboardTerminals());
}

// The first match wins: a window whose instance is "xterm" and whose class is "kitty" gets
// Shift+Insert and no copy key.
InsertionKeys insertionKeysFor(const WindowInfo &window)
{
    if (isNamed(window, primaryPastingTerminals()))
        return {KeyChord{{XK_Shift_L, XK_Insert}}, std::nullopt, true};
    if (isNamed(window, clipboardTerminals()))
        return {KeyChord{{XK_Control_L, XK_Shift_L, XK_v}}, KeyChord{{XK_Control_L, XK_Shift_L, XK_c}}, false};
    // Only the copy chord differs from the ordinary case below; pasting is still Ctrl+V.
    if (isNamed(window, keyboardDrivenEditors()))
        return {KeyChord{{XK_Control_L, XK_v}}, std::nullopt, false};
    return {KeyChord{{XK_Control_L, XK_v}}, KeyChord{{XK_Control_L, XK_c}}, false};
}

bool pasteClipboard(const WindowInfo &window, Selections &selections, SyntheticKeys &keys)
{
    const InsertionKeys insertion = insertionKeysFor(window);
    // PRIMARY must be set before the key is posted, since the terminal asks for it on handling
    // Shift+Insert. The text selected before is replaced, and stays so even if posting then fails.
    if (insertion.pastesPrimary)
        selections.setPrimaryText(selections.clipboardText());
    return keys.post(insertion.paste);
}

} // namespace quillon::host
