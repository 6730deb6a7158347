#pragma once

#include "channels/methodchannel.h"
#include "overlay/overlaybutton.h"
#include "platform/accessibletext.h"
#include "platform/activewindows.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace quillon::host {

class Pointer;
class SelectionWatch;
class Selections;
class SyntheticKeys;
class WorkAreas;

/// Whether the overlay must never appear over window: password managers, and Quillon itself.
[[nodiscard]] bool isDeniedApp(const WindowInfo &window);

/// Serves "com.quillon/context_overlay": while enabled, a small round button follows the text
/// the user selects in other applications; a click on it calls the application's
/// "onOverlayClicked", which then reads (and may replace) that selection through this plugin.
///
/// A selection is noticed when PRIMARY changes hands (X11 applications take PRIMARY on each
/// selection) and, for changes that do not, by a poll twice a second. The plugin runs on the UI
/// thread, like the channel calls; only its reads of other applications' accessibility run
/// aside (AccessibleText::queue), since an application that stops answering holds each for a
/// second, and their answers come back to the UI thread.
///
/// The application answers each question on its own main loop, where the user's keystrokes
/// wait meanwhile. So a look asks only what costs the same for any selection (where it lies;
/// its text and position only once per new selection, and never more than its first
/// characters and its last one), one question at a time, and an application that answers
/// slowly is left alone for a while. The button is placed once per selection.
///
/// A write that pastes waits for the window manager as a task of its own; it stops at the first
/// wait that outlasts the plugin, and its reply then answers that nobody replied. What was read
/// aside and comes back after the plugin has gone is dropped.
class ContextOverlayPlugin final : public QObject
{
public:
    struct Desktop
    {
        ActiveWindows &windows;
        SyntheticKeys &keys;
        Selections &selections;
        AccessibleText &accessibleText;
        SelectionWatch &selectionWatch;
        Pointer &pointer;
        WorkAreas &workAreas;
    };

    struct Timing
    {
        /// Quiet time after a selection change before the check; selections change per keystroke.
        std::chrono::milliseconds debounce{100};
        std::chrono::milliseconds poll{500};
        /// From asking for the selection's window back to the paste, at the least.
        std::chrono::milliseconds activationSettle{250};
        /// From the paste to putting the user's clipboard back; the target reads it meanwhile.
        std::chrono::milliseconds clipboardRestore{500};
        /// How long a write waits, at most, for the selection's window to come back to the front.
        std::chrono::milliseconds activation{1000};
        /// A look that takes longer finds the application busy (a few short questions take
        /// milliseconds); it is left alone for a while.
        std::chrono::milliseconds slowLook{250};
    };

    /// Where a selection was last seen: its window, and its element when the application exposes one.
    struct FocusedElement
    {
        WindowInfo window;
        std::shared_ptr<AccessibleElement> accessible;
    };

    /// hostSide is the host's end of the messenger, to call the application; ownPid identifies
    /// Quillon's own windows.
    ContextOverlayPlugin(Desktop desktop, channels::MessengerEndpoint &hostSide, qint64 ownPid, Timing timing);
    ContextOverlayPlugin(Desktop desktop, channels::MessengerEndpoint &hostSide, qint64 ownPid);
    ~ContextOverlayPlugin();

    void handle(const channels::MethodCall &call, channels::MethodReply reply);

    /// Shows the button next to the current selection, moves it, or hides it, once the focused
    /// element has been read. Runs from the poll and after selection changes.
    void checkSelection();

    [[nodiscard]] bool isEnabled() const { return m_isEnabled; }
    /// The start of the selection the button stands for, as far as a look reads it.
    [[nodiscard]] const QString &lastSelectedText() const { return m_lastSelectedText; }
    [[nodiscard]] const std::optional<FocusedElement> &focusedElement() const { return m_focusedElement; }
    /// The button's window; exists only while monitoring.
    [[nodiscard]] OverlayButton *overlayButton() const { return m_overlayButton.get(); }

private:
    /// The selection the button stands for, to tell a new selection from it.
    struct ShownSelection
    {
        quint32 windowId = 0;
        /// In an element with accessible text, where the selection lies.
        std::shared_ptr<AccessibleElement> accessible;
        TextRange range;
        /// Otherwise the selection is PRIMARY as this change of hands left it.
        quint64 primaryChange = 0;

        friend bool operator==(const ShownSelection &, const ShownSelection &) = default;
    };

    /// What one look at the front application's focused element found.
    struct Look
    {
        std::shared_ptr<AccessibleElement> accessible;
        std::optional<TextRange> range;
        /// The selection's first characters, enough to tell a blank selection; not read again
        /// for the selection shown.
        std::optional<QString> selectedText;
        std::optional<QRect> selectionEnd;
        std::optional<QRect> elementExtents;
    };

    [[nodiscard]] static Look lookAt(AccessibleText &accessibleText, qint64 pid, const ShownSelection &shown);
    void startMonitoring();
    void stopMonitoring();
    void selectionChanged();
    void scheduleSelectionCheck();
    void runScheduledCheck();
    void lookAtFocusedElement(const WindowInfo &window);
    void looked(const WindowInfo &window, const Look &look, std::chrono::milliseconds took);
    /// Whether the application is left alone for now, after slow answers.
    [[nodiscard]] bool isResting(qint64 pid) const;
    void noteLookTime(qint64 pid, std::chrono::milliseconds took);
    /// Shows the button for the selection found; only a new selection places it anew.
    void showSelection(const WindowInfo &window, const Look &look);
    void clearSelection();
    void hideOverlay();
    /// accessibleText is what the element, if any, answered when read.
    [[nodiscard]] QString selectedTextIn(const FocusedElement &element, const std::optional<QString> &accessibleText);
    void positionOverlayNearSelection(const Look &look);
    void applyTheme(const QString &theme);
    void setLoading(bool loading);
    void overlayClicked();
    void readFocusedText(channels::MethodReply reply);
    void writeFocusedText(const QString &text, channels::MethodReply reply);
    QCoro::Task<void> pasteInto(WindowInfo window, QString text, channels::MethodReply reply);
    QCoro::Task<bool> writeViaClipboard(WindowInfo window, QString text);

    Desktop m_desktop;
    channels::MethodChannel m_channel;
    qint64 m_ownPid;
    Timing m_timing;

    bool m_isMonitoring = false;
    bool m_isEnabled = false;
    bool m_isLoading = false;
    OverlayButton::Look m_look = OverlayButton::Look::System;
    std::unique_ptr<OverlayButton> m_overlayButton;
    QTimer m_pollTimer;
    QTimer m_debounceTimer;
    QString m_lastSelectedText;
    std::optional<FocusedElement> m_focusedElement;
    /// The window that was active when PRIMARY last changed hands: PRIMARY stands for a window's
    /// selection only in the window that took it.
    std::optional<quint32> m_primaryTakenIn;
    /// Counts PRIMARY's changes of hands: PRIMARY is read once per change.
    quint64 m_primaryChanges = 0;
    std::optional<ShownSelection> m_shown;
    QTimer m_clipboardRestoreTimer;
    QString m_clipboardToRestore;
    /// One look at a time: behind an application that does not answer, looks would pile up.
    bool m_isLooking = false;
    /// A check came while looking; it runs once the look is back.
    bool m_lookAgain = false;
    /// The application that answered slowly, until when it is left alone, and how many slow
    /// looks in a row it took.
    std::optional<qint64> m_slowPid;
    QDeadlineTimer m_restUntil;
    int m_slowLooks = 0;
};

} // namespace quillon::host
