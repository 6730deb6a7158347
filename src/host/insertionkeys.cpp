#include "insertionkeys.h"

#include "platform/selections.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QSet>

#include <X11/keysym.h>

namespace quillon::host {

namespace {

using namespace std::chrono_literals;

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

// In Emacs Ctrl+C starts a command and Ctrl+V scrolls; Shift+Insert yanks the clipboard.
const QSet<QString> &emacsFamily()
{
    static const QSet<QString> names{QStringLiteral("emacs"), QStringLiteral("xemacs")};
    return names;
}

// In Vim Ctrl+C cancels and Ctrl+V starts a block selection (or, inserting, quotes the next key).
// Shift+Insert pastes in Normal and Insert mode: Debian maps it to the middle button, which puts
// PRIMARY; Windows-style settings map it to CLIPBOARD.
const QSet<QString> &vimFamily()
{
    static const QSet<QString> names{QStringLiteral("gvim"), QStringLiteral("neovide")};
    return names;
}

// An empty name matches nothing, so a window without WM_CLASS is treated as an ordinary
// application.
bool isNamed(const WindowInfo &window, const QSet<QString> &names)
{
    return names.contains(window.className.toLower()) || names.contains(window.instanceName.toLower());
}

const KeyChord shiftInsert{{XK_Shift_L, XK_Insert}};
// Emacs deletes an active region with it (delete-active-region), Vim a Visual selection; neither
// puts it on the clipboard.
const KeyChord deleteKey{{XK_Delete}};

// gvim puts the Visual selection it deletes into PRIMARY; the text to paste goes there after that.
constexpr auto primaryHandBack = 500ms;

QCoro::Task<void> takePrimaryBackFrom(const WindowInfo &window, Selections &selections, const QString &text)
{
    const QDeadlineTimer deadline(primaryHandBack);
    while (!selections.primaryOwnedBy(window.id) && !deadline.hasExpired())
        co_await QCoro::sleepFor(5ms);
    // A claim older than the window's is refused. Qt dates its claim by the last event it has
    // taken in, so the event loop first takes in the news of the window's claim.
    while (selections.primaryOwnedBy(window.id) && !deadline.hasExpired()) {
        co_await QCoro::sleepFor(5ms);
        selections.setPrimaryText(text);
    }
}

} // namespace

InsertionKeys insertionKeysFor(const WindowInfo &window)
{
    if (isNamed(window, primaryPastingTerminals()))
        return {shiftInsert, std::nullopt, true, std::nullopt};
    if (isNamed(window, clipboardTerminals()))
        return {KeyChord{{XK_Control_L, XK_Shift_L, XK_v}}, std::nullopt, false, std::nullopt};
    if (isNamed(window, emacsFamily()))
        return {shiftInsert, std::nullopt, false, deleteKey};
    if (isNamed(window, vimFamily()))
        return {shiftInsert, std::nullopt, true, deleteKey};
    return {KeyChord{{XK_Control_L, XK_v}}, KeyChord{{XK_Control_L, XK_c}}, false, std::nullopt};
}

QCoro::Task<bool> pasteClipboard(WindowInfo window, Selections &selections, SyntheticKeys &keys, PasteOver over)
{
    const InsertionKeys insertion = insertionKeysFor(window);
    const QString text = selections.clipboardText();
    const bool deletesFirst = over == PasteOver::selection && insertion.deleteSelection;
    // Deleting first, Quillon takes PRIMARY too: Emacs would keep the deleted region there, and
    // the next look at its selection would find text nobody has selected.
    if (insertion.pastesPrimary || deletesFirst)
        selections.setPrimaryText(text);
    if (deletesFirst) {
        if (!keys.post(*insertion.deleteSelection))
            co_return false;
        if (insertion.pastesPrimary)
            co_await takePrimaryBackFrom(window, selections, text);
    }
    co_return keys.post(insertion.paste);
}

} // namespace quillon::host
