#pragma once

namespace quillon {

/// Whether a compositing manager draws the desktop. Only then does a translucent window show
/// what lies beneath it; without one (openbox, i3, plain X11) its transparent pixels are black.
class Compositing
{
public:
    virtual ~Compositing() = default;
    [[nodiscard]] virtual bool isActive() const = 0;
};

} // namespace quillon
