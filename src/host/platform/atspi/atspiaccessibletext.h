#pragma once

#include "platform/accessibletext.h"
#include "platform/atspi/atspithread.h"

#include <QObject>

namespace quillon::host {

class AtspiElement;

/// AT-SPI 2, the accessibility bus of freedesktop sessions. GTK applications are on it by
/// default, Qt applications only with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 or when the desktop
/// asked for accessibility before they started; xterm never is.
///
/// Every query is a blocking D-Bus round trip, bounded by a short timeout, and the search for
/// the focused element by a node budget. All of them run on an AtspiThread: queued work never
/// waits on the caller's thread; the direct calls wait for their answer, a few seconds at most.
/// Elements must not outlive the object that found them.
class AtspiAccessibleText final : public AccessibleText
{
public:
    AtspiAccessibleText();
    ~AtspiAccessibleText() override;

    [[nodiscard]] std::optional<QString> focusedSelection(qint64 pid) override;
    [[nodiscard]] std::shared_ptr<AccessibleElement> focusedElement(qint64 pid) override;
    void queue(std::function<void()> work, QObject *receiver, std::function<void()> then) override;

private:
    /// On the AT-SPI thread.
    [[nodiscard]] std::shared_ptr<AccessibleElement> findFocusedElement(qint64 pid);
    /// Connects on first use: most sessions never need it, and without a bus it costs a timeout.
    [[nodiscard]] bool connect();

    enum class State { NotConnected, Connected, Unavailable };
    /// Where the answers to queued work are handed back, on the thread that made this object.
    QObject m_answers;
    AtspiThread m_thread;
    // Used on the AT-SPI thread only.
    State m_state = State::NotConnected;
    std::shared_ptr<AtspiElement> m_lastFocused;
    qint64 m_lastFocusedPid = 0;
};

} // namespace quillon::host
