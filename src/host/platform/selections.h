#pragma once

#include <QString>

namespace quillon::host {

/// The desktop's text selections: CLIPBOARD (explicit copy) and PRIMARY (whatever is selected).
class Selections
{
public:
    virtual ~Selections() = default;

    /// Empty when the clipboard holds no text.
    [[nodiscard]] virtual QString clipboardText() = 0;
    /// Empty when nothing is selected anywhere.
    [[nodiscard]] virtual QString primaryText() = 0;
    /// Makes this process the owner of CLIPBOARD with text, as a copy would.
    virtual void setClipboardText(const QString &text) = 0;
    /// Makes this process the owner of PRIMARY with text; the user's own selection is dropped.
    virtual void setPrimaryText(const QString &text) = 0;

    /// Whether this process holds PRIMARY, as it does after pasting into the xterm family: the
    /// text there is Quillon's own, selected by nobody.
    [[nodiscard]] virtual bool ownsPrimary() = 0;
    /// Whether PRIMARY is held by the application that made windowId. Applications take PRIMARY
    /// each time the user selects text in them (through some window of their own, rarely the
    /// top-level one); held by anyone else, PRIMARY is not that window's selection.
    [[nodiscard]] virtual bool primaryOwnedBy(quint32 windowId) = 0;
};

} // namespace quillon::host
