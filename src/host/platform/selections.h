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
};

} // namespace quillon::host
