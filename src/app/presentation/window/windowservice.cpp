#include "presentation/window/windowservice.h"

#include "core/errors/detachedtask.h"
#include "core/services/clipboardservice.h"
#include "core/services/textinsertionservice.h"
#include "core/shortcuts/hotkeyservice.h"
#include "core/utils/sleepwhilealive.h"
#include "presentation/root/approotstate.h"

#include <QCoroTimer>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <coroutine>

namespace quillon {

namespace {

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

std::optional<QString> unlessBlank(std::optional<QString> text)
{
    return isBlank(text) ? std::nullopt : std::move(text);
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

/// The host's answer to a selection read without keys, for whoever still waits when it comes.
/// A child of the one who asked: it goes with it, and so does every wait on it.
class KeylessRead final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Set when the host has answered.
    std::optional<std::optional<QString>> answer;

    /// Starts the read; it runs to its end whoever still waits for it.
    static QPointer<KeylessRead> start(TextInsertionService &textInsertion, QObject &owner)
    {
        QPointer<KeylessRead> read = new KeylessRead(&owner);
        startDetached([](TextInsertionService &host, QPointer<KeylessRead> pending) -> QCoro::Task<void> {
            std::optional<QString> text = co_await host.getSelectedTextFromTerminal();
            if (!pending)
                co_return;
            pending->answer = unlessBlank(std::move(text));
            Q_EMIT pending->answered();
        }(textInsertion, read));
        return read;
    }

Q_SIGNALS:
    void answered();
};

/// co_await AnswerOf(read, wait): resumes once the host has answered, when wait has passed
/// (never with noLimit), or when the read goes with its owner; check the read afterwards.
class AnswerOf final
{
public:
    static constexpr std::chrono::milliseconds noLimit{-1};

    AnswerOf(KeylessRead &read, std::chrono::milliseconds wait)
        : m_read(read)
        , m_wait(wait)
    {
    }

    [[nodiscard]] bool await_ready() const noexcept { return m_read.answer.has_value(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        // A child of the read: its going, for whichever reason comes first, resumes the waiter.
        auto *guard = new QObject(&m_read);
        QObject::connect(guard, &QObject::destroyed, [waiter] { waiter.resume(); });
        QObject::connect(&m_read, &KeylessRead::answered, guard, &QObject::deleteLater);
        if (m_wait != noLimit)
            QTimer::singleShot(m_wait, guard, &QObject::deleteLater);
    }

    void await_resume() const noexcept {}

private:
    KeylessRead &m_read;
    std::chrono::milliseconds m_wait;
};

} // namespace

WindowService::WindowService(QWindow &window, TextInsertionService &textInsertion, ClipboardService &clipboard,
                             AppRootState &rootState, HotKeyService &hotKeys, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_textInsertion(textInsertion)
    , m_clipboard(clipboard)
    , m_rootState(rootState)
    , m_hotKeys(hotKeys)
{
    connect(&m_window, &QWindow::visibleChanged, this, &WindowService::onScreenChanged);
}

QCoro::Task<void> WindowService::show()
{
    QPointer<WindowService> self(this);
    const int generation = ++m_generation;
    co_await m_textInsertion.savePreviousApp();
    if (!self)
        co_return;
    // Asked before the window comes up, while the application still has its selection as the
    // user left it; an application slow to answer (a large selection, one that hangs) must not
    // keep the window away.
    const QPointer<KeylessRead> read = KeylessRead::start(m_textInsertion, *this);
    startDetached(present(MarksShown::yes));
    Q_EMIT presented();
    co_await AnswerOf(*read, AnswerOf::noLimit);
    if (!self || !read)
        co_return;
    read->deleteLater();
    if (generation == m_generation)
        Q_EMIT shown(*read->answer);
}

QCoro::Task<std::optional<QString>> WindowService::captureSelection(CopyWaits waits)
{
    QPointer<WindowService> self(this);
    co_await m_textInsertion.savePreviousApp();
    if (!self)
        co_return std::nullopt;
    // Read first, while the application is still in front and no key has reached it.
    const QPointer<KeylessRead> read = KeylessRead::start(m_textInsertion, *this);
    co_await AnswerOf(*read, keylessReadWait);
    if (!self || !read)
        co_return std::nullopt;
    if (!read->answer) {
        // A copy key now would wait on the same application; the window comes up, the answer
        // is still taken when it comes.
        if (!isOnScreen()) {
            startDetached(present(MarksShown::no));
            Q_EMIT presented();
        }
        co_await AnswerOf(*read, AnswerOf::noLimit);
        if (!self || !read)
            co_return std::nullopt;
    }
    read->deleteLater();
    if (*read->answer)
        co_return *read->answer;
    co_return unlessBlank(co_await copySelectionFromPreviousApp(waits));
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
    // the window is on screen, unless the focus is already in one of ours (a dialog the user
    // opened meanwhile keeps it).
    QPointer<WindowService> self(this);
    co_await sleepWhileAlive(*this, refocusAfterShow);
    if (self && window && window->isVisible() && !QGuiApplication::focusWindow())
        window->requestActivate();
}

QCoro::Task<void> WindowService::showWithoutCapture()
{
    co_await present(MarksShown::no);
}

QCoro::Task<void> WindowService::hide()
{
    ++m_generation;
    m_hotKeys.releaseKeyboard();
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

#include "windowservice.moc"
