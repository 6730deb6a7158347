/*
 * Runs one shortcut row through its states: idle, recording, committing. Starting suspends the
 * hot-keys of the current controller and remembers that controller, and each way out of recording
 * (cancel, commit or destruction) asks the remembered one to resume. Key presses arrive through
 * onRecorded, which ignores them unless the row is recording. The calls to the controller are
 * coroutines that nobody awaits, so they are wrapped to log their failures and must not rely on
 * the row still existing after an await.
 */
#include "presentation/shortcuts/shortcutcapture.h"

#include "core/errors/detachedtask.h"
#include "core/shortcuts/shortcuterrors.h"

#include <QDebug>

namespace quillon {

namespace {

// For calls nobody waits for: their failure can only be logged.
QCoro::Task<void> logFailure(QCoro::Task<void> task, const char *what)
{
    // The task is taken by value so that it lives in this coroutine until it ends. The text is
    // only pointed to, so callers pass string literals.
    try {
        co_await std::move(task);
    } catch (...) {
        qDebug().noquote() << what << describeError(std::current_exception());
    }
}

} // namespace

ShortcutCapture::ShortcutCapture(QObject *parent)
    : QObject(parent)
{
}

ShortcutCapture::~ShortcutCapture()
{
    // Once a key has ended recording, m_recording is false and the running commit resumes the
    // hot-keys itself, so they are not resumed twice.
    if (m_recording && m_keptController)
        startDetached(logFailure(m_keptController->resumeHotkeys(), "Resuming the hot-keys failed:"));
}

QString ShortcutCapture::actionName() const
{
    return shortcutActionName(m_action);
}

void ShortcutCapture::setActionName(const QString &name)
{
    const std::optional<ShortcutAction> action = shortcutActionFromName(name);
    if (!action) {
        qWarning().noquote() << "No shortcut action named" << name;
        return;
    }
    if (*action == m_action)
        return;
    m_action = *action;
    // Label and description follow the first signal, but the combination has its own and depends
    // on the action too.
    Q_EMIT actionChanged();
    Q_EMIT combinationChanged();
}

void ShortcutCapture::setController(ShortcutController *controller)
{
    if (controller == m_controller)
        return;
    // Without this the old controller's changes would still refresh a row that no longer shows
    // them.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &ShortcutController::stateChanged, this, &ShortcutCapture::combinationChanged);
    Q_EMIT controllerChanged();
    Q_EMIT combinationChanged();
}

void ShortcutCapture::setToast(Toast *toast)
{
    if (toast == m_toast)
        return;
    m_toast = toast;
    Q_EMIT toastChanged();
}

QString ShortcutCapture::combination() const
{
    const ShortcutBinding binding = m_controller ? m_controller->bindingFor(m_action) : ShortcutBinding::defaultFor(m_action);
    return binding.displayString();
}

QString ShortcutCapture::label() const
{
    return shortcutActionLabel(m_action);
}

QString ShortcutCapture::description() const
{
    return shortcutActionDescription(m_action);
}

void ShortcutCapture::startRecording()
{
    if (m_recording || !m_controller)
        return;
    // The controller property can change during recording, so the suspended one is kept apart to
    // be the one resumed.
    m_keptController = m_controller;
    setRecording(true);
    startDetached(logFailure(m_keptController->suspendHotkeys(), "Suspending the hot-keys failed:"));
}

void ShortcutCapture::onRecorded(const HotKey &recorded)
{
    if (!m_recording)
        return;
    if (recorded.usageCode == escapeKey) {
        cancelRecording();
        return;
    }
    // For Shift+P the press of Shift stops here and recording goes on; the press of P then arrives
    // with Shift among its modifiers and is committed.
    if (modifierOfKey(recorded.usageCode))
        return;
    // Recording ends before the commit starts, so keys pressed while it runs are ignored.
    setRecording(false);
    startDetached(logFailure(commit(ShortcutBinding::fromHotKey(m_action, recorded)), "Changing the shortcut failed:"));
}

void ShortcutCapture::cancelRecording()
{
    setRecording(false);
    if (m_keptController)
        startDetached(logFailure(m_keptController->resumeHotkeys(), "Resuming the hot-keys failed:"));
    m_keptController.clear();
}

QCoro::Task<void> ShortcutCapture::commit(ShortcutBinding binding)
{
    // These copies live in the coroutine and stay usable if the row is destroyed during an await.
    // Members may be read after one only when self is still set.
    QPointer<ShortcutCapture> self(this);
    const QPointer<ShortcutController> kept = m_keptController;
    const QPointer<Toast> toast = m_toast;
    std::optional<QString> warning;
    bool refused = false;
    // Outcomes are stored and handled after the try block, because co_await is not allowed in a
    // catch handler and the hot-keys must be resumed on every path.
    std::exception_ptr otherFailure;
    try {
        if (m_controller)
            co_await m_controller->rebind(m_action, binding);
    } catch (const ShortcutValidationException &e) {
        warning = e.userMessage();
    } catch (const ShortcutRegistrationException &) {
        refused = true;
    } catch (...) {
        otherFailure = std::current_exception();
    }
    // Toasts belong to a row that is still shown.
    if (self && toast && warning)
        toast->showWarning(*warning);
    if (self && toast && refused)
        toast->showError(ShortcutRegistrationException::text);

    if (kept) {
        // A failed resume is only logged, so it cannot replace the rebind failure that is rethrown
        // at the end.
        try {
            co_await kept->resumeHotkeys();
        } catch (...) {
            qDebug().noquote() << "Resuming the hot-keys failed:" << describeError(std::current_exception());
        }
    }
    if (self && m_keptController == kept)
        m_keptController.clear();
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

void ShortcutCapture::setRecording(bool recording)
{
    if (recording == m_recording)
        return;
    m_recording = recording;
    Q_EMIT recordingChanged();
}

} // namespace quillon
