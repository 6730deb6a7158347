#pragma once

#include "platform/accessibilitytrust.h"

#include <QDBusConnection>

namespace quillon::host {

/// The desktop's accessibility switch: GTK and Qt applications expose their text (selection,
/// its place on screen) over AT-SPI only while the session's accessibility bus says it is on
/// (org.a11y.Status IsEnabled on org.a11y.Bus), which is what the desktops' own accessibility
/// switches set. Pasting and the PRIMARY selection need none of it.
class SessionAccessibilityBus final : public AccessibilityTrust
{
public:
    explicit SessionAccessibilityBus(QDBusConnection bus = QDBusConnection::sessionBus());

    /// True while the switch is on; also true on a session with no accessibility bus at all,
    /// where there is no switch to turn and the X11 ways are all there is.
    [[nodiscard]] bool isTrusted() override;
    /// Turns the switch on. Applications started before then keep their text to themselves
    /// until they restart.
    void requestTrust() override;

private:
    QDBusConnection m_bus;
};

} // namespace quillon::host
