#pragma once

#include "core/search/preparedlibrary.h"

#include <QList>

#include <memory>

namespace quillon {

/// A ranked prompt list as positions in the library it was ranked from. Taking a new ranking
/// copies no prompt, and a row is read only when something reads it.
class RankedPrompts final
{
public:
    RankedPrompts() = default;
    RankedPrompts(std::shared_ptr<const PreparedLibrary> library, QList<qsizetype> positions)
        : m_library(std::move(library))
        , m_positions(std::move(positions))
    {
    }

    [[nodiscard]] qsizetype size() const noexcept { return m_positions.size(); }
    [[nodiscard]] bool isEmpty() const noexcept { return m_positions.isEmpty(); }
    [[nodiscard]] const Prompt &at(qsizetype i) const { return m_library->prompts()[m_positions[i]]; }
    [[nodiscard]] const std::shared_ptr<const PreparedLibrary> &library() const noexcept { return m_library; }

    /// The prompts themselves, in order.
    [[nodiscard]] QList<Prompt> toList() const
    {
        QList<Prompt> prompts;
        prompts.reserve(size());
        for (qsizetype i = 0; i < size(); ++i)
            prompts.append(at(i));
        return prompts;
    }

    /// Equal when ranked from the same library into the same order; a ranking from another
    /// library counts as different even where it holds the same prompts.
    friend bool operator==(const RankedPrompts &a, const RankedPrompts &b)
    {
        return a.m_library == b.m_library && a.m_positions == b.m_positions;
    }

private:
    std::shared_ptr<const PreparedLibrary> m_library;
    QList<qsizetype> m_positions;
};

} // namespace quillon
