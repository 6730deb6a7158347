#pragma once

#include "core/library/prompt.h"
#include "core/search/matchwalk.h"
#include "core/search/preparedlibrary.h"
#include "core/utils/clock.h"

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
/// - titles and contents are lower-cased once per library, not once per keystroke, and a new
///   library (PreparedLibrary) is prepared against the previous one, off the UI thread;
/// - the matches of kept keystrokes survive a new library for every prompt whose text did not
///   change, so a write to the store while a query stands walks only the prompts it changed;
/// - the matches of earlier keystrokes are kept with their half-done greedy walks, so a query
///   that only grew at its end resumes those walks over the prompts that still matched, and a
///   backspace returns to a kept keystroke without walking at all;
/// - a query that grew elsewhere (a character inserted) still only rescans the previous matches;
/// - the walk jumps between occurrences of the sought character with a vectorised search.
class PromptRanker final
{
public:
    explicit PromptRanker(std::shared_ptr<const Clock> clock);

    /// Replaces the library with one prepared against the current one (or against any other:
    /// then the kept keystrokes are forgotten instead of carried over).
    void setLibrary(std::shared_ptr<const PreparedLibrary> library);
    /// Prepares prompts against the current library here and takes them.
    void setPrompts(QList<Prompt> prompts);

    /// The current library; never null.
    [[nodiscard]] const std::shared_ptr<const PreparedLibrary> &library() const noexcept { return m_library; }
    [[nodiscard]] const QList<Prompt> &prompts() const noexcept { return m_library->prompts(); }

    /// The ranked prompts for a query (trimmed here) in a folder: none keeps every prompt, -1
    /// only the prompts without a folder. Frecency is taken at the clock's current time.
    [[nodiscard]] QList<Prompt> rank(const QString &query, std::optional<qint64> activeFolder);

    /// The same ranking as positions in prompts(). Copying thousands of prompts into a new list
    /// costs about as much as ranking them, so a view that reads rows from prompts() should
    /// take this.
    [[nodiscard]] QList<qsizetype> rankPositions(const QString &query,
                                                 std::optional<qint64> activeFolder);

private:
    /// Frecency changes once an hour; the last value computed for a prompt and its whole hours.
    struct FrecencyMemo
    {
        qint64 hours = std::numeric_limits<qint64>::min();
        double value = 0.0;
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

    /// Level 0: the prompts of library that the folder filter keeps, in library order.
    [[nodiscard]] static Level promptsInFolder(const PreparedLibrary &library, std::optional<qint64> activeFolder);
    void resetLevels(std::optional<qint64> activeFolder);
    /// Carries the kept keystrokes over to next, which was prepared against the current library.
    void carryLevelsOver(const PreparedLibrary &next);
    [[nodiscard]] const Level &levelFor(const QString &lowerQuery);
    [[nodiscard]] double frecency(qsizetype position, qint64 nowMsecs, bool nowValid) noexcept;

    std::shared_ptr<const Clock> m_clock;
    std::shared_ptr<const PreparedLibrary> m_library;
    std::vector<FrecencyMemo> m_frecency;
    std::vector<Level> m_levels;
    std::optional<qint64> m_levelsFolder;
};

} // namespace quillon
