#pragma once

#include "platform/synthetickeys.h"

namespace quillon::host {

class XcbConnection;

/// Key events faked in the X server with the XTest extension. Unlike sent events, these reach
/// clients that ignore synthetic input (xterm), exactly as typed keys do.
class XTestKeys final : public SyntheticKeys
{
public:
    /// connection must outlive this object.
    explicit XTestKeys(XcbConnection &connection);

    [[nodiscard]] bool modifiersHeld() override;
    bool post(const KeyChord &chord) override;

private:
    XcbConnection &m_connection;
    bool m_hasXTest = false;
};

} // namespace quillon::host
