#pragma once

#include "presentation/window/compositing.h"

namespace quillon::host {

/// Whether a compositing manager holds the screen's _NET_WM_CM_S selection, as Qt's X11 plugin
/// tracks it (kept up to date from the X server's events, so asking costs no round trip).
class X11Compositing final : public Compositing
{
public:
    [[nodiscard]] bool isActive() const override;
};

} // namespace quillon::host
