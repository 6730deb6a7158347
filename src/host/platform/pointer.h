#pragma once

#include <QPoint>

namespace quillon::host {

/// The mouse pointer, wherever it is on the desktop.
class Pointer
{
public:
    virtual ~Pointer() = default;

    /// In screen coordinates, in device pixels (the X server's, not Qt's logical ones).
    [[nodiscard]] virtual QPoint position() = 0;
    /// Whether the left button is down, as during a drag that is still selecting.
    [[nodiscard]] virtual bool primaryButtonHeld() = 0;
};

} // namespace quillon::host
