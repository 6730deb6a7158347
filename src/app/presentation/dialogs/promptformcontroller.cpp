/*
 * Holds the state of a prompt form and runs its slow work: naming the prompt, saving it and
 * handing its text to the enhancement view. Setters signal real changes only. The controller's own
 * coroutines check a QPointer after each wait, and title requests also compare a counter. save()
 * takes a trimmed copy of the form and leaves the writing to the derived class's write(). While an
 * enhancement is open it owns the keys, and its handlers lead back to the form through
 * endEnhancement().
 */
#include "presentation/dialogs/promptformcontroller.h"

#include "core/errors/detachedtask.h"
#include "core/inference/inferenceerrors.h"
#include "core/services/clipboardservice.h"
#include "core/title/titlestrategy.h"
#include "data/database/appdatabase.h"
#include "data/repositories/promptrepository.h"
#include "presentation/enhancement/enhancementmodals.h"
#include "presentation/providers/installedmodelstate.h"
#include "presentation/providers/promptlibrarystate.h"
#include "presentation/toast/toast.h"

#include <QPointer>

namespace quillon {

namespace {

const QString noModelMessage = QStringLiteral("No local model is available. Open Settings to pick or reinstall one.");

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

QString titleFailureMessage(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the type inside an exception_ptr is found. The pointer must not be
        // null, which generateTitle ensures by calling this only after a failure.
        std::rethrow_exception(error);
    } catch (const ModelNotAvailableException &) {
        return noModelMessage;
    } catch (const InferenceTimeoutException &) {
        return QStringLiteral("The local model took too long to name this. Try again.");
    } catch (...) {
        return QStringLiteral("Could not generate a title. Please try again.");
    }
}

PromptFormController::PromptFormController(const DialogServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    // folderNames and modelInstalled are computed when read, with no copy kept here, so forwarding
    // these signals is what makes bindings read them again.
    connect(&m_services.library, &PromptLibraryState::foldersChanged, this, &PromptFormController::folderNamesChanged);
    connect(&m_services.installedModel, &InstalledModelState::changed, this, &PromptFormController::modelInstalledChanged);
}

PromptFormController::~PromptFormController() = default;

void PromptFormController::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

void PromptFormController::setContent(const QString &content)
{
    if (content == m_content)
        return;
    m_content = content;
    Q_EMIT contentChanged();
    // Signalled apart from the content, so what depends on it updates only when blankness flips:
    // going from "a" to "ab" changes the content but leaves this true.
    const bool hasContent = !content.trimmed().isEmpty();
    if (hasContent != m_hasContent) {
        m_hasContent = hasContent;
        Q_EMIT hasContentChanged();
    }
}

QVariant PromptFormController::folderName() const
{
    // Makes QML see null, as the folder field reports it, and not undefined.
    return m_folderName ? QVariant(*m_folderName) : QVariant::fromValue(nullptr);
}

void PromptFormController::setFolderName(const QVariant &name)
{
    std::optional<QString> value;
    // Null and undefined both mean no folder. An empty string is kept as a value of its own here,
    // and save() later treats it like no folder.
    if (!name.isNull() && name.isValid())
        value = name.toString();
    if (value == m_folderName)
        return;
    m_folderName = std::move(value);
    Q_EMIT folderNameChanged();
}

QStringList PromptFormController::folderNames() const
{
    QStringList names;
    // Without a folder list to read, the fallback is an empty one and the field has nothing to
    // suggest.
    for (const Folder &folder : m_services.library.folders().valueOr({}))
        names.append(folder.name);
    return names;
}

bool PromptFormController::isModelInstalled() const
{
    return m_services.installedModel.hasModel();
}

QCoro::Task<> PromptFormController::generateTitle(bool showErrorToast)
{
    const QString content = m_content.trimmed();
    // Returns before the counter is raised, so blank content leaves a pending request valid.
    if (content.isEmpty())
        co_return;
    QPointer<PromptFormController> self(this);
    // Taking the next number makes earlier requests stale: if request 1 is pending when request 2
    // starts, the answer to 1 finds the counter at 2 and is dropped.
    const quint64 request = ++m_titleRequest;
    setGeneratingTitle(true);

    QString title;
    std::exception_ptr error;
    try {
        title = co_await m_services.titleStrategy.generateTitle(content);
    } catch (...) {
        // Kept for later, because the check for a stale request must come before any message to
        // the user.
        error = std::current_exception();
    }
    // The pointer is tested first, since the counter is a member. A stale request must not clear
    // the busy flag either: it now belongs to the newer request, or abandonTitleRequest has
    // already cleared it.
    if (!self || request != m_titleRequest)
        co_return;
    setGeneratingTitle(false);
    // With showErrorToast false, a failure leaves the title as it was and says nothing.
    if (!error)
        setTitle(title);
    else if (showErrorToast)
        m_services.toast.showError(titleFailureMessage(error));
}

void PromptFormController::abandonTitleRequest()
{
    // The running request is not cancelled; its answer just no longer matches. It will therefore
    // not clear the busy flag, so that happens here.
    ++m_titleRequest;
    setGeneratingTitle(false);
}

void PromptFormController::copyPrompt()
{
    if (m_content.trimmed().isEmpty())
        return;
    m_services.clipboard.copyToClipboard(m_content);
    m_services.toast.showInfo(QStringLiteral("Prompt copied to clipboard"));
}

void PromptFormController::enhance()
{
    // Opening a second view would overwrite the pointer to the first controller, and
    // endEnhancement could then no longer close it.
    if (!m_hasContent || m_enhancement)
        return;
    // The handlers capture this guarded pointer and not the raw one, so a call that comes after
    // the form is gone does nothing.
    QPointer<PromptFormController> self(this);
    EnhancementModalController::Handlers handlers;
    handlers.close = [self] {
        if (self)
            self->closeEnhancement();
    };
    handlers.accept = [self](const QString &enhanced) {
        if (self)
            self->acceptEnhancement(enhanced);
    };
    handlers.saveToLibrary = [self](const QString &enhanced) {
        if (self)
            startDetached(self->saveEnhancementToLibrary(enhanced));
    };
    m_enhancement = m_services.enhancement.open(m_content.trimmed(), std::move(handlers), this);
    // The pointer is set before the signals, so a listener that reads the enhancement property
    // finds the controller.
    Q_EMIT enhancingChanged();
    Q_EMIT enhancementModeChanged(true);
}

void PromptFormController::closeEnhancement()
{
    endEnhancement();
}

void PromptFormController::acceptEnhancement(const QString &enhanced)
{
    // Goes in before the view ends, so the form already holds the accepted text when it returns.
    setContent(enhanced);
    endEnhancement();
}

// Creates a separate prompt and leaves the form's own text untouched.
QCoro::Task<> PromptFormController::saveEnhancementToLibrary(QString enhanced)
{
    QPointer<PromptFormController> self(this);
    const QString text = enhanced;
    const Result<qint64> created = co_await m_services.repository.createPrompt(text, QString());
    if (!self)
        co_return;
    // The enhancement view stays open on failure, so its result is not lost and the user can try
    // again.
    if (created.isFailure()) {
        showFailure(m_services.toast, created.error(), QStringLiteral("Failed to save"));
        co_return;
    }
    m_services.toast.show(QStringLiteral("Saved to library!"));
    endEnhancement();
}

bool PromptFormController::handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat)
{
    // While enhancing, the enhancement view has the keys.
    if (m_enhancement)
        return false;
    if (key == Qt::Key_Escape) {
        if (!isAutoRepeat)
            Q_EMIT closeRequested();
        return true;
    }
    // Enter without Ctrl is answered with false, which leaves the key to the text being edited.
    if (isEnter(key) && modifiers.testFlag(Qt::ControlModifier)) {
        if (!isAutoRepeat)
            startDetached(save());
        return true;
    }
    return false;
}

QCoro::Task<> PromptFormController::save()
{
    // Works with the flag set below before the first wait: the second click of a double click
    // finds it raised and returns.
    if (m_saving)
        co_return;
    // Comes before the form is read, so a late title cannot change the field while the save is
    // being written. It takes effect even when blank content then stops the save.
    abandonTitleRequest();
    // A copy, so edits made during the write do not reach it. A title of "  Plan " is saved as
    // "Plan", and a missing folder becomes an empty name.
    FormInput input{m_title.trimmed(), m_content.trimmed(), m_folderName.value_or(QString()).trimmed()};
    if (input.content.isEmpty())
        co_return;
    QPointer<PromptFormController> self(this);
    setSaving(true);
    const bool written = co_await write(std::move(input));
    if (!self)
        co_return;
    // Lowered after a failed write too, so the user can save again with the text still in the
    // form.
    setSaving(false);
    if (written)
        Q_EMIT closeRequested();
}

// Static, with the name passed by value, so a write() that outlives its controller can still await
// it.
QCoro::Task<std::optional<qint64>> PromptFormController::resolveFolder(AppDatabase &database, QString name)
{
    // Tests for empty and not for blank, so the name must arrive trimmed, as save() provides it.
    if (name.isEmpty())
        co_return std::nullopt;
    const std::optional<Folder> folder = co_await database.getOrCreateFolder(name);
    // A store that hands back no folder gives the same answer as an empty name.
    if (!folder)
        co_return std::nullopt;
    co_return folder->id;
}

void PromptFormController::showFailure(Toast &toast, const AppException &error, const QString &fallback)
{
    toast.showError(error.userMessage().isEmpty() ? fallback : error.userMessage());
}

void PromptFormController::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

void PromptFormController::setGeneratingTitle(bool generating)
{
    if (generating == m_generatingTitle)
        return;
    m_generatingTitle = generating;
    Q_EMIT generatingTitleChanged();
}

void PromptFormController::endEnhancement()
{
    // Nothing may be open any more: the user can close the view while saveEnhancementToLibrary is
    // still waiting for the repository.
    if (!m_enhancement)
        return;
    // The view's own button may be what called; the controller goes once that call returns.
    m_enhancement->markClosed();
    m_enhancement->deleteLater();
    // Cleared before the signals, so listeners read enhancing as false and handleKey takes the
    // keys again.
    m_enhancement = nullptr;
    Q_EMIT enhancingChanged();
    Q_EMIT enhancementModeChanged(false);
}

} // namespace quillon
