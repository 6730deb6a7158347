#pragma once

#include "platform/pointer.h"

namespace quillon::host {

class XcbConnection;

/// The pointer as the X server sees it, over every client's windows.
class X11Pointer final : public Pointer
{
public:
    /// connection must outlive this object.
    explicit X11Pointer(XcbConnection &connection);

    [[nodiscard]] QPoint position() override;
    [[nodiscard]] bool primaryButtonHeld() override;

private:
    XcbConnection &m_connection;
};

} // namespace quillon::host
