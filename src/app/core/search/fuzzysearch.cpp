/*
 * Each call lower-cases both strings and runs a new MatchWalk, keeping nothing between calls.
 */
#include "core/search/fuzzysearch.h"

#include "core/search/matchwalk.h"

namespace quillon {

bool FuzzySearch::matches(const QString &query, const QString &text)
{
    if (query.isEmpty())
        return true;
    MatchWalk walk;
    return walk.advance(text.toLower(), query.toLower());
}

double FuzzySearch::score(const QString &query, const QString &text)
{
    if (query.isEmpty())
        return 1.0;
    MatchWalk walk;
    if (!walk.advance(text.toLower(), query.toLower()))
        return 0.0;
    // "ab" in "abc" earns 5 + 3 points: 8 / 2 / 1.01, about 3.96.
    return walk.score(query.size(), text.size());
}

} // namespace quillon
