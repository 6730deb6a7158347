#pragma once

#include "presentation/window/windowcontrol.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

class QWindow;

namespace quillon {

class AppRootState;
class ClipboardService;
class HotKeyService;
class TextInsertionService;

/// Shows, hides and toggles the program's one window.
///
/// The window is never closed while the program runs, but hiding it unmaps it: on X11 a mapped
/// window keeps the keyboard focus however small, transparent or far off-screen it is, so the
/// keys the user types next would reach the invisible palette. Showing also captures the front
/// application's selection, so the palette can offer to enhance it; from the hot-key until the
/// window has the focus, the keyboard is held for it, so no key the user types meanwhile lands
/// in that application.
class WindowService final : public QObject, public WindowControl
{
    Q_OBJECT
    Q_PROPERTY(bool hidden READ isHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool onScreen READ isOnScreen NOTIFY onScreenChanged)

public:
    static constexpr QSize baseSize{680, 420};
    static constexpr QSize onboardingSize{680, 600};

    /// The moments a copy gives the front application: to come forward before the copy key,
    /// and to answer it before the clipboard is read.
    struct CopyWaits
    {
        std::chrono::milliseconds afterActivation;
        std::chrono::milliseconds afterCopy;
    };
    /// The enhance hot-key's whole point is the selection: slow applications get longer.
    static constexpr CopyWaits enhanceCopyWaits{std::chrono::milliseconds(100), std::chrono::milliseconds(150)};
    /// How long the enhance hot-key waits for a selection read without keys before the window
    /// comes up anyway: an application that does not answer must not keep Quillon away.
    static constexpr std::chrono::milliseconds keylessReadWait{200};
    // The desktop needs a moment to hand focus over after the window appears.
    static constexpr std::chrono::milliseconds refocusAfterShow{50};

    WindowService(QWindow &window, TextInsertionService &textInsertion, ClipboardService &clipboard,
                  AppRootState &rootState, HotKeyService &hotKeys, QObject *parent = nullptr);

    /// Holds the keyboard, remembers the front application, asks for its selection as far as
    /// the host reads it without keys, and shows the window at once (presented()). The
    /// selection, or none, goes to whoever listens to shown() when the host has answered. No key
    /// goes to the application: opening the palette must never do something there.
    QCoro::Task<void> show() override;
    QCoro::Task<void> hide() override;
    /// Shows when hidden, hides otherwise.
    QCoro::Task<void> toggle();
    /// Shows the window without capturing anything or changing the hidden flag: for flows that
    /// brought their own text.
    QCoro::Task<void> showWithoutCapture();
    /// Holds the keyboard, remembers the front application and takes its selection: read
    /// without keys where the host can (accessible text, PRIMARY held by that application),
    /// else copied through the clipboard with waits. An application that has not answered the
    /// read within keylessReadWait gets the window in front of it (shown without capture) and
    /// no copy key. None when the text is blank, or when the copy is refused (where no key means
    /// copy), fails or leaves the clipboard as it was.
    QCoro::Task<std::optional<QString>> captureSelection(CopyWaits waits);

    /// True only after hide(), until the next show(); windows shown without capture keep it.
    [[nodiscard]] bool isHidden() const { return m_hidden; }
    /// Whether the window is mapped, whichever way it was shown; views stop drawing when not.
    [[nodiscard]] bool isOnScreen() const override;

    /// 680 × 600 while onboarding runs, else 680 × 420.
    [[nodiscard]] QSize activeWindowSize() const;
    /// A window on screen takes activeWindowSize(), centred; a hidden one is left alone.
    void refit();

    /// Where a window of size lands when centred in area.
    [[nodiscard]] static QPoint centredPosition(const QRect &area, const QSize &size);
    /// The usable part of the screen under the pointer, or of the primary screen.
    [[nodiscard]] static QRect availableAreaUnderPointer();

Q_SIGNALS:
    void hiddenChanged();
    void onScreenChanged();
    /// Once the window is on its way to the screen for the front application's selection:
    /// during show(), and when captureSelection() brings it up ahead of a slow answer.
    void presented();
    /// After show(), with the captured selection or none; not when another show() or a hide()
    /// came first.
    void shown(const std::optional<QString> &capturedSelection);

private:
    QCoro::Task<std::optional<QString>> copySelectionFromPreviousApp(CopyWaits waits);
    enum class MarksShown { no, yes };
    QCoro::Task<void> present(MarksShown marksShown);
    void setHidden(bool hidden);

    QWindow &m_window;
    TextInsertionService &m_textInsertion;
    ClipboardService &m_clipboard;
    AppRootState &m_rootState;
    HotKeyService &m_hotKeys;
    bool m_hidden = false;
    /// Counts shows and hides, so a late answer knows it is out of date.
    int m_generation = 0;
};

} // namespace quillon
