#pragma once

#include "platform/selections.h"

namespace quillon::host {

class XcbConnection;

/// CLIPBOARD and PRIMARY through Qt's own X11 connection, which also serves our text to other
/// applications for as long as we own a selection. Who holds PRIMARY is asked on the host's
/// connection.
class QtSelections final : public Selections
{
public:
    /// connection must outlive this object.
    explicit QtSelections(XcbConnection &connection);

    // Reading blocks until the owner answers (Qt gives up after five seconds).
    [[nodiscard]] QString clipboardText() override;
    [[nodiscard]] QString primaryText() override;
    void setClipboardText(const QString &text) override;
    void setPrimaryText(const QString &text) override;
    [[nodiscard]] bool ownsPrimary() override;
    [[nodiscard]] bool primaryOwnedBy(quint32 windowId) override;

private:
    XcbConnection &m_connection;
};

} // namespace quillon::host
