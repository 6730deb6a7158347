/*
 * Fills the save and edit forms when they open and writes their input to the store. Both saves
 * follow the same path: the folder name becomes an id first, then the repository writes the
 * prompt, and a toast reports the outcome. Telemetry is tracked only once the store has confirmed
 * the write. Each write copies what it needs out of the controller before its first suspension,
 * since the dialog may be closed meanwhile. The edit form also keeps the prompt it was opened
 * with, which supplies the fields the form does not show.
 */
#include "presentation/dialogs/promptforms.h"

#include "core/errors/detachedtask.h"
#include "core/telemetry/telemetrysink.h"
#include "core/utils/clock.h"
#include "data/database/appdatabase.h"
#include "data/database/databaseerrors.h"
#include "data/repositories/promptrepository.h"
#include "presentation/toast/toast.h"

#include <QPointer>

namespace quillon {

Prompt promptFromVariantMap(const QVariantMap &map)
{
    Prompt prompt;
    prompt.id = map.value(QStringLiteral("id")).toLongLong();
    prompt.title = map.value(QStringLiteral("title")).toString();
    prompt.content = map.value(QStringLiteral("content")).toString();
    const QVariant folderId = map.value(QStringLiteral("folderId"));
    // A prompt without a folder must stay without one: converting a missing or null value would
    // yield 0, which would then pass for a folder id.
    if (folderId.isValid() && !folderId.isNull())
        prompt.folderId = folderId.toLongLong();
    prompt.usageCount = map.value(QStringLiteral("usageCount")).toInt();
    prompt.createdAt = map.value(QStringLiteral("createdAt")).toDateTime();
    prompt.updatedAt = map.value(QStringLiteral("updatedAt")).toDateTime();
    prompt.lastUsedAt = map.value(QStringLiteral("lastUsedAt")).toDateTime();
    return prompt;
}

SavePromptController::SavePromptController(const DialogServices &services, QObject *parent)
    : PromptFormController(services, parent)
{
}

void SavePromptController::open(const QString &initialContent)
{
    if (initialContent.isEmpty())
        return;
    // The content goes in first, because both the check below and the title request read it back
    // from the form.
    setContent(initialContent);
    if (hasContent() && isModelInstalled())
        startDetached(generateTitle(false));
}

QCoro::Task<bool> SavePromptController::write(FormInput input)
{
    // This copy lives in the coroutine's frame, so the toast, repository and telemetry stay
    // reachable after the controller is gone.
    const DialogServices services = m_services;
    std::optional<qint64> folderId;
    try {
        folderId = co_await resolveFolder(services.database, input.folderName);
    } catch (...) {
        services.toast.showError(withStoreFailureCause(QStringLiteral("Failed to save"), std::current_exception()));
        co_return false;
    }
    // The repository reports failure in its result, whereas resolveFolder throws, hence the two
    // separate error paths.
    const Result<qint64> created = co_await services.repository.createPrompt(input.content, input.title, folderId);
    if (created.isFailure()) {
        showFailure(services.toast, created.error(), QStringLiteral("Failed to save"));
        co_return false;
    }
    services.telemetry.track(PromptCreated());
    services.toast.show(QStringLiteral("Saved!"));
    co_return true;
}

EditPromptController::EditPromptController(const DialogServices &services, QObject *parent)
    : PromptFormController(services, parent)
{
}

void EditPromptController::open(const QVariantMap &prompt)
{
    // loadFolder() reads the folder id from m_prompt, so the prompt must be stored before the
    // lookup starts.
    m_prompt = promptFromVariantMap(prompt);
    setTitle(m_prompt.title);
    setContent(m_prompt.content);
    startDetached(loadFolder());
}

QCoro::Task<> EditPromptController::loadFolder()
{
    QPointer<EditPromptController> self(this);
    std::optional<Folder> folder;
    bool failed = false;
    if (m_prompt.folderId) {
        const qint64 folderId = *m_prompt.folderId;
        try {
            folder = co_await m_services.database.getFolder(folderId);
        } catch (...) {
            // The failure is only noted here: recording it in a member has to wait for the check
            // that the controller still exists.
            failed = true;
        }
    }
    if (!self)
        co_return;
    // folderLoaded stays false on this path, and write() then leaves the prompt's folder id as it
    // was.
    if (failed) {
        m_keepsFolder = true;
        co_return;
    }
    // A prompt without a folder, or whose folder no longer exists, also counts as looked up: the
    // field shows empty, and saving it blank stores no folder.
    if (folder)
        setFolderName(folder->name);
    m_folderLoaded = true;
    Q_EMIT folderLoadedChanged();
}

QCoro::Task<bool> EditPromptController::write(FormInput input)
{
    const DialogServices services = m_services;
    QPointer<EditPromptController> self(this);
    // Starting from the opened prompt carries over its id, usage count and creation date. The copy
    // is taken before the first suspension, after which m_prompt may be gone.
    Prompt updated = m_prompt;
    updated.title = input.title.isEmpty() ? PromptRepository::generateTitle(input.content) : input.title;
    updated.content = input.content;
    if (!m_keepsFolder) {
        try {
            updated.folderId = co_await resolveFolder(services.database, input.folderName);
        } catch (...) {
            services.toast.showError(withStoreFailureCause(QStringLiteral("Failed to update"), std::current_exception()));
            co_return false;
        }
    }
    updated.updatedAt = services.clock.now();
    const Result<bool> result = co_await services.repository.updatePrompt(updated);
    if (result.isFailure()) {
        showFailure(services.toast, result.error(), QStringLiteral("Failed to update"));
        co_return false;
    }
    // The prompt was deleted meanwhile: nothing was written, so do not claim otherwise.
    if (!result.value()) {
        services.toast.showError(QStringLiteral("Failed to update"));
        co_return false;
    }
    services.telemetry.track(PromptEdited());
    services.toast.show(QStringLiteral("Updated!"));
    // If the dialog is still there, a further save builds on what was just written instead of on
    // the prompt as first opened.
    if (self)
        self->m_prompt = updated;
    co_return true;
}

} // namespace quillon
