#pragma once

#include "core/search/fuzzysearch.h"

#include <QStringView>

namespace quillon {

/// Where a greedy fuzzy match stands after pairing some of the query's characters.
///
/// Greedy pairing of a query is the pairing of any prefix of it, continued, so a walk can be
/// stopped after one keystroke and resumed with the next: the points add up in the same order
/// and give the same sum to the last bit. A failed walk stays failed (it has reached the end).
struct MatchWalk
{
    /// Where the search for the next query character starts: one past the last paired character,
    /// so a character found exactly here continues the run.
    qsizetype next = 0;
    int paired = 0; ///< query characters paired so far
    int run = 0;
    double sum = 0.0;

    /// Pairs the rest of lowerQuery (from `paired` on) in lowerText; true when all are paired.
    /// Characters that do not equal the one sought cannot change the points, so the walk jumps
    /// between occurrences with a vectorised search instead of testing every character.
    bool advance(QStringView lowerText, QStringView lowerQuery) noexcept
    {
        while (paired < lowerQuery.size()) {
            if (next >= lowerText.size())
                return false;
            const qsizetype i = lowerText.indexOf(lowerQuery[paired], next);
            if (i < 0) {
                next = lowerText.size();
                return false;
            }
            double points;
            if (i == next) {
                points = (run + 1) * 0.5 + 1.0;
                ++run;
            } else {
                points = 1.0;
                run = 0;
            }
            if (i == 0 || FuzzySearch::isWordBoundary(lowerText[i - 1]))
                points += 2.0;
            if (i < 3)
                points += static_cast<double>(3 - i) * 0.5;
            sum += points;
            next = i + 1;
            ++paired;
        }
        return true;
    }

    [[nodiscard]] bool complete(QStringView lowerQuery) const noexcept { return paired == lowerQuery.size(); }

    /// The score of a complete walk; queryLength and textLength are the lengths before
    /// lower-casing.
    [[nodiscard]] double score(qsizetype queryLength, qsizetype textLength) const noexcept
    {
        return (sum / static_cast<double>(queryLength))
            * (1.0 / (1.0 + 0.01 * static_cast<double>(textLength - queryLength)));
    }
};

} // namespace quillon
