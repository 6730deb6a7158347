#include "presentation/window/windowservice.h"

#include "core/services/clipboardservice.h"
#include "core/services/textinsertionservice.h"
#include "core/utils/sleepwhilealive.h"
#include "presentation/root/approotstate.h"

#include <QCoroTimer>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace quillon {

namespace {

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// A coarse timer may fire 5 % early, before the application had the time it was given.
QCoro::Task<void> preciseSleep(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}

} // namespace

WindowService::WindowService(QWindow &window, TextInsertionService &textInsertion, ClipboardService &clipboard,
                             AppRootState &rootState, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_textInsertion(textInsertion)
    , m_clipboard(clipboard)
    , m_rootState(rootState)
{
    connect(&m_window, &QWindow::visibleChanged, this, &WindowService::onScreenChanged);
}

QCoro::Task<void> WindowService::show()
{
    QPointer<WindowService> self(this);
    const std::optional<QString> selection = co_await captureSelection(paletteCopyWaits);
    if (!self)
        co_return;
    co_await present(MarksShown::yes);
    if (self)
        Q_EMIT shown(selection);
}

QCoro::Task<std::optional<QString>> WindowService::captureSelection(CopyWaits waits)
{
    QPointer<WindowService> self(this);
    co_await m_textInsertion.savePreviousApp();
    if (!self)
        co_return std::nullopt;
    // Read first, while the application is still in front and no key has reached it.
    std::optional<QString> text = co_await m_textInsertion.getSelectedTextFromTerminal();
    if (!self)
        co_return std::nullopt;
    if (isBlank(text))
        text = co_await copySelectionFromPreviousApp(waits);
    co_return isBlank(text) ? std::nullopt : text;
}

QCoro::Task<std::optional<QString>> WindowService::copySelectionFromPreviousApp(CopyWaits waits)
{
    QPointer<WindowService> self(this);
    const std::optional<QString> before = m_clipboard.getFromClipboard();
    const bool activated = co_await m_textInsertion.activatePreviousApp();
    if (!activated || !self)
        co_return std::nullopt;
    co_await preciseSleep(waits.afterActivation);
    if (!self)
        co_return std::nullopt;
    const bool copied = co_await m_textInsertion.simulateCopy();
    if (!copied || !self)
        co_return std::nullopt;
    co_await preciseSleep(waits.afterCopy);
    if (!self)
        co_return std::nullopt;
    // The clipboard is left holding the copy: restoring it could race the user's own copying.
    std::optional<QString> after = m_clipboard.getFromClipboard();
    if (!after || after == before)
        co_return std::nullopt;
    co_return after;
}

QCoro::Task<void> WindowService::present(MarksShown marksShown)
{
    QPointer<QWindow> window(&m_window);
    // Placed before it is mapped, so it never shows at its old place or size.
    const QSize size = activeWindowSize();
    m_window.resize(size);
    m_window.setPosition(centredPosition(availableAreaUnderPointer(), size));
    m_window.setVisible(true);
    m_window.requestActivate();
    if (marksShown == MarksShown::yes)
        setHidden(false);
    // Some window managers give focus back to the application we just left; ask again once
    // the window is on screen.
    QPointer<WindowService> self(this);
    co_await sleepWhileAlive(*this, refocusAfterShow);
    if (self && window)
        window->requestActivate();
}

QCoro::Task<void> WindowService::showWithoutCapture()
{
    co_await present(MarksShown::no);
}

QCoro::Task<void> WindowService::hide()
{
    // Unmapped, the window manager hands the focus back to the window below, and nothing of
    // ours draws.
    m_window.setVisible(false);
    setHidden(true);
    co_return;
}

QCoro::Task<void> WindowService::toggle()
{
    if (m_hidden)
        co_await show();
    else
        co_await hide();
}

void WindowService::refit()
{
    if (!m_window.isVisible())
        return;
    const QSize size = activeWindowSize();
    if (m_window.size() == size)
        return;
    // One request, so the window manager never sees the new size at the old place.
    m_window.setGeometry(QRect(centredPosition(availableAreaUnderPointer(), size), size));
}

bool WindowService::isOnScreen() const
{
    return m_window.isVisible();
}

QSize WindowService::activeWindowSize() const
{
    return m_rootState.isOnboardingInProgress() ? onboardingSize : baseSize;
}

QPoint WindowService::centredPosition(const QRect &area, const QSize &size)
{
    return {area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2};
}

QRect WindowService::availableAreaUnderPointer()
{
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void WindowService::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    Q_EMIT hiddenChanged();
}

} // namespace quillon
