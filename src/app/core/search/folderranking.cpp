/*
 * Scores each folder name once, drops those that score zero, and sorts the rest.
 */
#include "core/search/folderranking.h"

#include "core/search/fuzzysearch.h"

#include <algorithm>
#include <vector>

namespace quillon {

namespace {
struct ScoredFolder
{
    Folder folder;
    double score;
};
} // namespace

QList<Folder> rankFolders(const QString &query, const QList<Folder> &folders)
{
    const QString trimmed = query.trimmed();
    // FuzzySearch::score gives 1.0 for an empty query, so without this return every folder would
    // be listed.
    if (trimmed.isEmpty())
        return {};

    std::vector<ScoredFolder> scored;
    for (const Folder &folder : folders) {
        const double score = FuzzySearch::score(trimmed, folder.name);
        if (score > 0.0)
            scored.push_back({folder, score});
    }
    // The strict comparison leaves equal scores as ties, which the stable sort keeps in input
    // order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const ScoredFolder &a, const ScoredFolder &b) { return a.score > b.score; });

    QList<Folder> ranked;
    ranked.reserve(static_cast<qsizetype>(scored.size()));
    for (ScoredFolder &entry : scored)
        ranked.append(std::move(entry.folder));
    return ranked;
}

} // namespace quillon
