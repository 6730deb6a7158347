#include "presentation/dialogs/promptforms.h"

#include "core/telemetry/telemetrysink.h"
#include "core/utils/clock.h"
#include "data/database/appdatabase.h"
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
    setContent(initialContent);
    if (hasContent() && isModelInstalled())
        generateTitle(false);
}

QCoro::Task<> SavePromptController::save()
{
    abandonTitleRequest();
    const QString content = this->content().trimmed();
    if (content.isEmpty())
        co_return;
    const QString title = this->title().trimmed();
    QPointer<SavePromptController> self(this);

    std::optional<qint64> folderId;
    bool folderFailed = false;
    try {
        folderId = co_await resolveFolder();
    } catch (...) {
        folderFailed = true;
    }
    if (!self)
        co_return;
    if (folderFailed) {
        m_services.toast.showError(QStringLiteral("Failed to save"));
        co_return;
    }

    const Result<qint64> created = co_await m_services.repository.createPrompt(content, title, folderId);
    if (!self)
        co_return;
    if (created.isFailure()) {
        showFailure(created.error(), QStringLiteral("Failed to save"));
        co_return;
    }
    m_services.telemetry.track(PromptCreated());
    m_services.toast.show(QStringLiteral("Saved!"));
    Q_EMIT closeRequested();
}

EditPromptController::EditPromptController(const DialogServices &services, QObject *parent)
    : PromptFormController(services, parent)
{
}

void EditPromptController::open(const QVariantMap &prompt)
{
    m_prompt = promptFromVariantMap(prompt);
    setTitle(m_prompt.title);
    setContent(m_prompt.content);
    loadFolder();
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
            failed = true;
        }
    }
    if (!self)
        co_return;
    if (failed) {
        m_keepsFolder = true;
        co_return;
    }
    if (folder)
        setFolderName(folder->name);
    m_folderLoaded = true;
    Q_EMIT folderLoadedChanged();
}

QCoro::Task<> EditPromptController::save()
{
    abandonTitleRequest();
    const QString content = this->content().trimmed();
    if (content.isEmpty())
        co_return;
    QString title = this->title().trimmed();
    if (title.isEmpty())
        title = PromptRepository::generateTitle(content);
    QPointer<EditPromptController> self(this);

    std::optional<qint64> folderId = m_prompt.folderId;
    bool folderFailed = false;
    if (!m_keepsFolder) {
        try {
            folderId = co_await resolveFolder();
        } catch (...) {
            folderFailed = true;
        }
    }
    if (!self)
        co_return;
    if (folderFailed) {
        m_services.toast.showError(QStringLiteral("Failed to update"));
        co_return;
    }

    Prompt updated = m_prompt;
    updated.title = title;
    updated.content = content;
    updated.folderId = folderId;
    updated.updatedAt = m_services.clock.now();
    const Result<bool> result = co_await m_services.repository.updatePrompt(updated);
    if (!self)
        co_return;
    if (result.isFailure()) {
        showFailure(result.error(), QStringLiteral("Failed to update"));
        co_return;
    }
    // The prompt was deleted meanwhile: nothing was written, so do not claim otherwise.
    if (!result.value()) {
        m_services.toast.showError(QStringLiteral("Failed to update"));
        co_return;
    }
    m_prompt = updated;
    m_services.telemetry.track(PromptEdited());
    m_services.toast.show(QStringLiteral("Updated!"));
    Q_EMIT closeRequested();
}

} // namespace quillon
