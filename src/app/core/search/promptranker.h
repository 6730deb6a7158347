#pragma once

#include "core/search/matchwalk.h"
#include "core/utils/clock.h"
#include "data/database/prompt.h"

#include <QList>
#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quillon {

/// Ranks the prompt library for the palette on every keystroke.
///
/// The order is exactly the one the plain algorithm gives: with a query, each prompt kept by the
/// folder filter scores the larger of FuzzySearch::score against its title and its content, is
/// dropped at 0, and ranks by score x 10 + frecency; without one, by frecency. Equal ranks keep
/// the library's order. The speed comes from doing less of the same work:
/// - titles and contents are lower-cased once per library, not once per keystroke;
/// - the matches of earlier keystrokes are kept with their half-done greedy walks, so a query
///   that only grew at its end resumes those walks over the prompts that still matched, and a
///   backspace returns to a kept keystroke without walking at all;
/// - a query that grew elsewhere (a character inserted) still only rescans the previous matches;
/// - the walk jumps between occurrences of the sought character with a vectorised search.
class PromptRanker final
{
public:
    explicit PromptRanker(std::shared_ptr<const Clock> clock);

    /// Replaces the library; the lower-case text of prompts whose title and content did not
    /// change is reused. Forgets every kept keystroke.
    void setPrompts(QList<Prompt> prompts);

    [[nodiscard]] const QList<Prompt> &prompts() const noexcept { return m_prompts; }

    /// The ranked prompts for a query (trimmed here) in a folder: none keeps every prompt, -1
    /// only the prompts without a folder. Frecency is taken at the clock's current time.
    [[nodiscard]] QList<Prompt> rank(const QString &query, std::optional<qint64> activeFolder);

    /// The same ranking as positions in prompts(). Copying thousands of prompts into a new list
    /// costs about as much as ranking them, so a view that reads rows from prompts() should
    /// take this.
    [[nodiscard]] QList<qsizetype> rankPositions(const QString &query,
                                                 std::optional<qint64> activeFolder);

private:
    /// What scoring reads of a prompt, kept together so the scan touches little else.
    struct CachedPrompt
    {
        QString lowerTitle;
        QString lowerContent;
        qsizetype titleLength = 0;
        qsizetype contentLength = 0;
        int usageCount = 0;
        bool lastUsedValid = false;
        qint64 lastUsedMsecs = 0;
        // Frecency changes once an hour; the last value computed and its whole hours.
        qint64 frecencyHours = std::numeric_limits<qint64>::min();
        double frecency = 0.0;
    };

    struct Candidate
    {
        qsizetype position;
        MatchWalk title;
        MatchWalk content;
    };

    /// The prompts still matching one lower-cased query, with their walks. Level 0 is the empty
    /// query (every prompt the folder filter keeps); each next level's query extends the one
    /// below it, and its candidates are a subset of that level's.
    struct Level
    {
        QString lowerQuery;
        std::vector<Candidate> candidates;
    };

    void resetLevels(std::optional<qint64> activeFolder);
    [[nodiscard]] const Level &levelFor(const QString &lowerQuery);
    [[nodiscard]] double frecency(CachedPrompt &prompt, qint64 nowMsecs, bool nowValid) noexcept;

    std::shared_ptr<const Clock> m_clock;
    QList<Prompt> m_prompts;
    std::vector<CachedPrompt> m_cache;
    std::vector<Level> m_levels;
    std::optional<qint64> m_levelsFolder;
};

} // namespace quillon
