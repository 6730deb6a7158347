#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

namespace quillon {

/// One row of the prompts table. Times are whole seconds, read back as local times.
struct Prompt
{
    qint64 id = 0;
    QString title;
    QString content;
    QDateTime createdAt;
    QDateTime updatedAt;
    QDateTime lastUsedAt;
    int usageCount = 0;
    std::optional<qint64> folderId;

    /// A copy with any of the usage-related fields replaced.
    [[nodiscard]] Prompt copyWith(std::optional<QDateTime> newUpdatedAt,
                                  std::optional<QDateTime> newLastUsedAt = std::nullopt,
                                  std::optional<int> newUsageCount = std::nullopt) const
    {
        Prompt copy = *this;
        if (newUpdatedAt)
            copy.updatedAt = *newUpdatedAt;
        if (newLastUsedAt)
            copy.lastUsedAt = *newLastUsedAt;
        if (newUsageCount)
            copy.usageCount = *newUsageCount;
        return copy;
    }

    friend bool operator==(const Prompt &, const Prompt &) = default;
};

inline size_t qHash(const Prompt &p, size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.id, p.title, p.content, p.createdAt, p.updatedAt, p.lastUsedAt,
                      p.usageCount, p.folderId.value_or(-1), p.folderId.has_value());
}

} // namespace quillon
