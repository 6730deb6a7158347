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
class TextInsertionService;

/// Shows, hides and toggles the program's one window.
///
/// The window is never closed while the program runs, but hiding it unmaps it: on X11 a mapped
/// window keeps the keyboard focus however small, transparent or far off-screen it is, so the
/// keys the user types next would reach the invisible palette. Showing first captures the front
/// application's selection, so the palette can offer to enhance it.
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
    /// Opening the palette has to feel instant; the selection there is an offer, not the point.
    static constexpr CopyWaits paletteCopyWaits{std::chrono::milliseconds(50), std::chrono::milliseconds(100)};
    /// The enhance hot-key's whole point is the selection: slow applications get longer.
    static constexpr CopyWaits enhanceCopyWaits{std::chrono::milliseconds(100), std::chrono::milliseconds(150)};
    // The desktop needs a moment to hand focus over after the window appears.
    static constexpr std::chrono::milliseconds refocusAfterShow{50};

    WindowService(QWindow &window, TextInsertionService &textInsertion, ClipboardService &clipboard,
                  AppRootState &rootState, QObject *parent = nullptr);

    /// Remembers the front application, captures its selection, shows the window and hands the
    /// selection (none when nothing new reached the clipboard) to whoever listens to shown().
    QCoro::Task<void> show() override;
    QCoro::Task<void> hide() override;
    /// Shows when hidden, hides otherwise.
    QCoro::Task<void> toggle();
    /// Shows the window without capturing anything or changing the hidden flag: for flows that
    /// brought their own text.
    QCoro::Task<void> showWithoutCapture();
    /// Remembers the front application and takes its selection: read without keys where the
    /// host can (accessible text, PRIMARY held by that application), else copied through the
    /// clipboard with waits. None when the text is blank, or when the copy is refused (where no
    /// key means copy), fails or leaves the clipboard as it was.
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
    /// After show(), with the captured selection or none.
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
    bool m_hidden = false;
};

} // namespace quillon
