#pragma once

#include "platform/accessibletext.h"

namespace quillon::host {

class AtspiElement;

/// AT-SPI 2, the accessibility bus of freedesktop sessions. GTK applications are on it by
/// default, Qt applications only with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 or when the desktop
/// asked for accessibility before they started; xterm never is.
///
/// Every query is a blocking D-Bus round trip on the calling thread, so each is bounded by a
/// short timeout and the search for the focused element by a node budget.
class AtspiAccessibleText final : public AccessibleText
{
public:
    [[nodiscard]] std::optional<QString> focusedSelection(qint64 pid) override;
    [[nodiscard]] std::shared_ptr<AccessibleElement> focusedElement(qint64 pid) override;

private:
    /// Connects on first use: most sessions never need it, and without a bus it costs a timeout.
    [[nodiscard]] bool connect();

    enum class State { NotConnected, Connected, Unavailable };
    State m_state = State::NotConnected;
    std::shared_ptr<AtspiElement> m_lastFocused;
    qint64 m_lastFocusedPid = 0;
};

} // namespace quillon::host
