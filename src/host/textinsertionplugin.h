#pragma once

#include "channels/methodchannel.h"
#include "platform/activewindows.h"
#include "platform/synthetickeys.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <optional>

namespace quillon::host {

class AccessibilityTrust;
class AccessibleText;
class Processes;
class Selections;

/// Serves "com.quillon/text_insertion": remembers the window the user worked in before Quillon
/// came up, brings it back, pastes or copies there with synthetic keys, and reads its selection.
///
/// Waits (for the window manager, for the user's fingers) are timers: the event loop, and so the
/// application's views, keep running while a call is pending. A call that waits runs as a task
/// of its own; it stops at the first wait that outlasts the plugin, and its reply then answers
/// that nobody replied. Late answers of accessibility work done aside are dropped with it too.
class TextInsertionPlugin final : public QObject
{
public:
    struct Desktop
    {
        ActiveWindows &windows;
        SyntheticKeys &keys;
        Selections &selections;
        AccessibilityTrust &accessibility;
        AccessibleText &accessibleText;
        Processes &processes;
    };

    /// How long a call waits for the desktop, and how often it looks.
    struct Waits
    {
        std::chrono::milliseconds activation{1000};
        std::chrono::milliseconds modifierRelease{1000};
        std::chrono::milliseconds poll{5};
    };

    /// ownPid identifies Quillon's own windows, which are never remembered.
    TextInsertionPlugin(Desktop desktop, qint64 ownPid, Waits waits);
    TextInsertionPlugin(Desktop desktop, qint64 ownPid);

    void handle(const channels::MethodCall &call, channels::MethodReply reply);

    /// The window to return to; replaced by every save that finds one, never cleared.
    [[nodiscard]] const std::optional<WindowInfo> &previousApp() const { return m_previousApp; }

private:
    void savePreviousApp();
    QCoro::Task<void> activatePreviousApp(channels::MethodReply reply);
    /// replacing is the text the paste is to take the place of, empty for the cursor.
    QCoro::Task<void> simulatePaste(QString replacing, channels::MethodReply reply);
    QCoro::Task<void> simulateCopy(channels::MethodReply reply);
    /// Answers with the remembered window's selection as far as it can be read without sending
    /// it keys. Asking its accessibility interface may wait on the application, so that is done
    /// aside and the answer comes when it does.
    void replySelectionWithoutKeys(channels::MethodReply reply);
    /// What the window has selected, given what its accessible text said (none: nothing).
    [[nodiscard]] channels::EncodableValue selectionOf(const WindowInfo &window,
                                                        const std::optional<QString> &accessibleSelection);
    /// Whether window still has text selected, as far as a paste over it needs to know.
    [[nodiscard]] bool stillSelects(const WindowInfo &window, const QString &text);
    /// The chord that copies in the remembered window; none where every chord might do
    /// something else.
    [[nodiscard]] std::optional<KeyChord> copyKeyOfPreviousApp();

    [[nodiscard]] bool isOwnWindow(const WindowInfo &window) const;

    Desktop m_desktop;
    qint64 m_ownPid;
    Waits m_waits;
    std::optional<WindowInfo> m_previousApp;
};

} // namespace quillon::host
