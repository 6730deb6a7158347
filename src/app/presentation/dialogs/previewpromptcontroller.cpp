/*
 * Drives the read-only preview and the delete confirmation. Both receive their prompt as a map
 * through open() and answer true for the keys they consume. The preview only turns keys into
 * signals for others to act on, and follows the prompt's folder through a cell it owns. The
 * confirmation deletes through the repository itself, then tells the user by toast and its dialog
 * by signal.
 */
#include "presentation/dialogs/previewpromptcontroller.h"

#include "core/errors/detachedtask.h"
#include "core/telemetry/telemetrysink.h"
#include "data/repositories/promptrepository.h"
#include "presentation/providers/promptlibrarystate.h"
#include "presentation/toast/toast.h"

#include <QPointer>

namespace quillon {

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

PreviewPromptController::PreviewPromptController(const DialogServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

// Defined here because the unique_ptr needs the complete PromptFolderCell to delete it, and the
// header only declares that class.
PreviewPromptController::~PreviewPromptController() = default;

void PreviewPromptController::open(const QVariantMap &prompt)
{
    const QVariant folderId = prompt.value(QStringLiteral("folderId"));
    // Dropping the old cell also ends its connection, so a later prompt cannot show the previous
    // one's folder.
    m_folder.reset();
    if (!folderId.isValid() || folderId.isNull())
        return;
    m_folder = m_services.library.promptFolder(prompt.value(QStringLiteral("id")).toLongLong());
    connect(m_folder.get(), &PromptFolderCell::folderChanged, this, &PreviewPromptController::folderNameChanged);
}

QString PreviewPromptController::folderName() const
{
    // The lookup must have produced a value, and that value must itself hold a folder, before a
    // name can be read.
    if (!m_folder || !m_folder->folder().hasValue() || !m_folder->folder().value())
        return {};
    return m_folder->folder().value()->name;
}

bool PreviewPromptController::handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat)
{
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    // Signals are member functions, so the key is first mapped to a pointer and then emitted in
    // one place, behind a single check for repeats.
    void (PreviewPromptController::*action)() = nullptr;
    if (key == Qt::Key_Escape || key == Qt::Key_Left)
        action = &PreviewPromptController::closeRequested;
    else if (isEnter(key))
        action = &PreviewPromptController::copyRequested;
    else if (key == Qt::Key_E && control)
        action = &PreviewPromptController::editRequested;
    else if (key == Qt::Key_Backspace && control)
        action = &PreviewPromptController::deleteRequested;
    if (!action)
        return false;
    // A repeat is consumed without acting: holding Enter copies once, and the extra presses go
    // nowhere else.
    if (!isAutoRepeat)
        Q_EMIT(this->*action)();
    return true;
}

DeleteConfirmationController::DeleteConfirmationController(const DialogServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

void DeleteConfirmationController::open(const QVariantMap &prompt)
{
    // A map without an id gives 0.
    m_promptId = prompt.value(QStringLiteral("id")).toLongLong();
}

QCoro::Task<> DeleteConfirmationController::deletePrompt()
{
    // The controller can die with its dialog during the wait, so no member may be used afterwards
    // until this pointer has been checked.
    QPointer<DeleteConfirmationController> self(this);
    const qint64 id = m_promptId;
    const Result<int> result = co_await m_services.repository.deletePrompt(id);
    // With the dialog gone, the toast, the telemetry and the signal are skipped, whatever the
    // result was.
    if (!self)
        co_return;
    if (result.isFailure()) {
        const QString &message = result.error().userMessage();
        m_services.toast.showError(message.isEmpty() ? QStringLiteral("Failed to delete") : message);
        co_return;
    }
    // Nothing removed means the prompt was not there to delete: saying "Deleted" would be a lie.
    if (result.value() == 0) {
        m_services.toast.showError(QStringLiteral("Failed to delete"));
        co_return;
    }
    m_services.telemetry.track(PromptDeleted());
    m_services.toast.show(QStringLiteral("Deleted"));
    // Emitted last, so nothing here touches the controller after a listener has reacted by closing
    // the dialog.
    Q_EMIT deleted();
}

bool DeleteConfirmationController::handleKey(int key, Qt::KeyboardModifiers, bool isAutoRepeat)
{
    if (key == Qt::Key_Escape) {
        if (!isAutoRepeat)
            Q_EMIT cancelled();
        return true;
    }
    if (isEnter(key)) {
        // Key repeats are swallowed, so a held Enter asks for one deletion.
        if (!isAutoRepeat)
            startDetached(deletePrompt());
        return true;
    }
    return false;
}

} // namespace quillon
