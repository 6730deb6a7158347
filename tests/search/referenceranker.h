/*
 * Filters prompts by folder, scores what is left and sorts it by falling rank. rank() is the entry
 * point: a blank query ranks by frecency() alone, and other queries by the better of the title's
 * and the content's score() with frecency() added. score() leans on matches() to reject texts that
 * lack the query's characters in order. The functions hold no state, so a result depends on the
 * arguments alone.
 */
#pragma once

// The ranking written the plain way, the yardstick for PromptRanker: every call lower-cases both
// strings (twice: once to test the match, once to score it), walks every character, and keeps
// nothing between keystrokes. Shared by the search tests and the ranking benchmark.

#include "core/library/prompt.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace quillon::test::reference {

inline bool isWordBoundary(QChar c)
{
    return c == u' ' || c == u'-' || c == u'_' || c == u'.' || c == u'/';
}

// Taking the earliest fit for each query character is enough: if an in-order match exists, this
// finds one. "rvw" matches "Review", "wr" does not.
inline bool matches(const QString &query, const QString &text)
{
    if (query.isEmpty())
        return true;
    const QString q = query.toLower();
    const QString t = text.toLower();
    qsizetype qi = 0;
    for (qsizetype i = 0; i < t.size() && qi < q.size(); ++i) {
        if (t[i] == q[qi])
            ++qi;
    }
    return qi == q.size();
}

// "re" in "Code review": r at 5 earns 1 + 2 for following a space, e at 6 earns 1.5 for adjoining
// it. The sum 4.5 over 2 characters is 2.25, and 9 surplus characters divide that by 1.09, giving
// about 2.06.
inline double score(const QString &query, const QString &text)
{
    if (query.isEmpty())
        return 1.0;
    if (!matches(query, text))
        return 0.0;
    const QString q = query.toLower();
    const QString t = text.toLower();
    double sum = 0.0;
    qsizetype previous = -1;
    int run = 0;
    qsizetype qi = 0;
    for (qsizetype i = 0; i < t.size() && qi < q.size(); ++i) {
        if (t[i] != q[qi])
            continue;
        double c;
        // Since previous starts at -1, a match on the very first character already counts as
        // adjoining.
        if (i == previous + 1) {
            c = (run + 1) * 0.5 + 1.0;
            run = run + 1;
        } else {
            c = 1.0;
            run = 0;
        }
        if (i == 0 || isWordBoundary(t[i - 1]))
            c += 2.0;
        if (i < 3)
            c += static_cast<double>(3 - i) * 0.5;
        sum += c;
        previous = i;
        ++qi;
    }
    return (sum / static_cast<double>(query.size()))
        * (1.0 / (1.0 + 0.01 * static_cast<double>(text.size() - query.size())));
}

// Halves every 24 whole hours; a started hour does not count. Three uses, the last 48 hours ago,
// give 3 * 0.25 + 0.25 = 1.
inline double frecency(const Prompt &prompt, const QDateTime &now)
{
    const qint64 elapsedMicroseconds = prompt.lastUsedAt.msecsTo(now) * 1000;
    const qint64 wholeHours = elapsedMicroseconds / 3'600'000'000LL;
    const double decay = std::pow(0.5, static_cast<double>(wholeHours) / 24.0);
    return prompt.usageCount * decay + decay;
}

/// Equal ranks keep the library's order (a stable sort), the tie rule PromptRanker promises.
inline QList<Prompt> rank(const QList<Prompt> &prompts, const QString &query,
                          std::optional<qint64> activeFolder, const QDateTime &now)
{
    const QString trimmed = query.trimmed();
    std::vector<std::pair<Prompt, double>> ranked;
    for (const Prompt &prompt : prompts) {
        // No folder means no filter, while -1 selects the prompts that are in no folder.
        if (activeFolder) {
            const bool inFolder = *activeFolder == -1 ? !prompt.folderId.has_value()
                                                      : prompt.folderId == *activeFolder;
            if (!inFolder)
                continue;
        }
        if (trimmed.isEmpty()) {
            ranked.emplace_back(prompt, frecency(prompt, now));
            continue;
        }
        const double best = std::max(score(trimmed, prompt.title), score(trimmed, prompt.content));
        if (best > 0)
            ranked.emplace_back(prompt, best * 10 + frecency(prompt, now));
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    QList<Prompt> result;
    result.reserve(static_cast<qsizetype>(ranked.size()));
    for (const auto &[prompt, rank] : ranked)
        result.append(prompt);
    return result;
}

} // namespace quillon::test::reference
