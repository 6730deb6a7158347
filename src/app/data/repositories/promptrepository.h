#pragma once

#include "core/errors/result.h"
#include "core/library/prompt.h"

#include <QCoroTask>

#include <optional>

namespace quillon {

class AppDatabase;

/// The validating entry for every change a user makes to a prompt. Nothing here throws:
/// validation and store failures come back as a Failure carrying a user-facing message.
class PromptRepository final
{
public:
    static constexpr qsizetype generatedTitleLength = 50;

    explicit PromptRepository(AppDatabase &database);

    [[nodiscard]] QCoro::Task<Result<qint64>> createPrompt(QString content, QString title,
                                                           std::optional<qint64> folderId = std::nullopt);
    /// An empty title is stored as it is; only new prompts get a generated one.
    [[nodiscard]] QCoro::Task<Result<bool>> updatePrompt(Prompt prompt);
    [[nodiscard]] QCoro::Task<Result<int>> deletePrompt(qint64 id);
    [[nodiscard]] QCoro::Task<Result<>> incrementUsage(qint64 id);

    /// The first line of the content, trimmed, cut to 50 characters ("Untitled" when blank).
    [[nodiscard]] static QString generateTitle(const QString &content);

    [[nodiscard]] AppDatabase &database() const { return m_database; }

private:
    AppDatabase &m_database;
};

} // namespace quillon
