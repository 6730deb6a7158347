#pragma once

#include "platform/selections.h"

namespace quillon::host {

/// CLIPBOARD and PRIMARY through Qt's own X11 connection, which also serves our text to other
/// applications for as long as we own a selection.
class QtSelections final : public Selections
{
public:
    // Reading blocks until the owner answers (Qt gives up after five seconds).
    [[nodiscard]] QString clipboardText() override;
    [[nodiscard]] QString primaryText() override;
    void setClipboardText(const QString &text) override;
    void setPrimaryText(const QString &text) override;
};

} // namespace quillon::host
