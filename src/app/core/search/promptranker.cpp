#include "core/search/promptranker.h"

#include "core/search/frecency.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

namespace quillon {

namespace {
// Kept keystrokes above the empty query. Typing rarely backs up further than this, and each level
// holds one entry per matching prompt.
constexpr size_t maxKeptKeystrokes = 8;
constexpr size_t prefetchDistance = 8;

struct RankedPosition
{
    quint64 key;
    qsizetype position;
};

// A key whose ascending order is descending rank: the bits of a double order like its value once
// negative numbers have all their bits flipped and the others only their sign.
quint64 rankKey(double rank) noexcept
{
    const auto bits = std::bit_cast<quint64>(rank == 0.0 ? 0.0 : rank); // one zero, not two
    const quint64 ascending = (bits >> 63) != 0 ? ~bits : bits | (quint64(1) << 63);
    return ~ascending;
}

// Highest rank first, ties in the order given (which is library order). A stable radix sort:
// ranks of one keystroke share their sign and exponent bytes, whose passes are skipped, so this
// takes a fraction of a comparison sort's time on a whole library.
void sortByRank(std::vector<RankedPosition> &ranked)
{
    const size_t n = ranked.size();
    std::array<std::array<size_t, 256>, 8> counts{};
    for (const RankedPosition &entry : ranked) {
        for (size_t pass = 0; pass < 8; ++pass)
            ++counts[pass][(entry.key >> (pass * 8)) & 0xff];
    }
    std::vector<RankedPosition> buffer(n);
    for (size_t pass = 0; pass < 8; ++pass) {
        std::array<size_t, 256> &count = counts[pass];
        if (std::find(count.begin(), count.end(), n) != count.end())
            continue; // every key has the same byte here
        size_t offset = 0;
        for (size_t &c : count)
            offset += std::exchange(c, offset);
        for (const RankedPosition &entry : ranked)
            buffer[count[(entry.key >> (pass * 8)) & 0xff]++] = entry;
        ranked.swap(buffer);
    }
}
} // namespace

PromptRanker::PromptRanker(std::shared_ptr<const Clock> clock) : m_clock(std::move(clock)) {}

void PromptRanker::setPrompts(QList<Prompt> prompts)
{
    // A library change is usually one prompt used or edited; lower-casing every text again would
    // cost far more than a keystroke.
    QHash<qint64, qsizetype> previousById;
    previousById.reserve(m_prompts.size());
    for (qsizetype i = 0; i < m_prompts.size(); ++i)
        previousById.insert(m_prompts[i].id, i);

    std::vector<CachedPrompt> cache;
    cache.reserve(static_cast<size_t>(prompts.size()));
    for (const Prompt &prompt : std::as_const(prompts)) {
        CachedPrompt entry;
        const auto previous = previousById.constFind(prompt.id);
        if (previous != previousById.cend()) {
            const Prompt &old = m_prompts[*previous];
            const CachedPrompt &oldEntry = m_cache[static_cast<size_t>(*previous)];
            entry.lowerTitle = old.title == prompt.title ? oldEntry.lowerTitle : prompt.title.toLower();
            entry.lowerContent =
                old.content == prompt.content ? oldEntry.lowerContent : prompt.content.toLower();
        } else {
            entry.lowerTitle = prompt.title.toLower();
            entry.lowerContent = prompt.content.toLower();
        }
        entry.titleLength = prompt.title.size();
        entry.contentLength = prompt.content.size();
        entry.usageCount = prompt.usageCount;
        entry.lastUsedValid = prompt.lastUsedAt.isValid();
        if (entry.lastUsedValid)
            entry.lastUsedMsecs = prompt.lastUsedAt.toMSecsSinceEpoch();
        cache.push_back(std::move(entry));
    }

    m_prompts = std::move(prompts);
    m_cache = std::move(cache);
    m_levels.clear();
}

void PromptRanker::resetLevels(std::optional<qint64> activeFolder)
{
    Level all;
    all.candidates.reserve(static_cast<size_t>(m_prompts.size()));
    for (qsizetype i = 0; i < m_prompts.size(); ++i) {
        const std::optional<qint64> &folderId = m_prompts[i].folderId;
        const bool kept = !activeFolder
            || (*activeFolder == -1 ? !folderId.has_value() : folderId == activeFolder);
        if (kept)
            all.candidates.push_back({i, {}, {}});
    }
    m_levels.clear();
    m_levels.push_back(std::move(all));
    m_levelsFolder = activeFolder;
}

const PromptRanker::Level &PromptRanker::levelFor(const QString &lowerQuery)
{
    // The deepest kept keystroke whose query this one extends; level 0 always qualifies.
    size_t depth = m_levels.size();
    while (depth > 1 && !lowerQuery.startsWith(m_levels[depth - 1].lowerQuery))
        --depth;
    if (m_levels[depth - 1].lowerQuery == lowerQuery) {
        m_levels.resize(depth);
        return m_levels.back();
    }

    const Level *base = &m_levels[depth - 1];
    bool restartWalks = false;
    if (depth == 1 && m_levels.size() > 1) {
        // Any text that contains this query as a subsequence contains every subsequence of it, so
        // after an insertion inside the query only the previous matches can still match. Their
        // walks paired a different sequence, so they start over.
        MatchWalk previousInNew;
        if (previousInNew.advance(lowerQuery, m_levels.back().lowerQuery)) {
            base = &m_levels.back();
            restartWalks = true;
        }
    }

    Level next{lowerQuery, {}};
    next.candidates.reserve(base->candidates.size());
    const std::vector<Candidate> &from = base->candidates;
    for (size_t k = 0; k < from.size(); ++k) {
        // Each walk resumes in a different block of a large library, one cache miss apiece;
        // asking for the blocks a few candidates ahead lets those misses overlap.
        if (k + prefetchDistance < from.size()) {
            const Candidate &ahead = from[k + prefetchDistance];
            const CachedPrompt &aheadText = m_cache[static_cast<size_t>(ahead.position)];
            __builtin_prefetch(aheadText.lowerTitle.constData() + ahead.title.next);
            __builtin_prefetch(aheadText.lowerContent.constData() + ahead.content.next);
        }
        Candidate candidate = from[k];
        if (restartWalks) {
            candidate.title = {};
            candidate.content = {};
        }
        const CachedPrompt &prompt = m_cache[static_cast<size_t>(candidate.position)];
        const bool inTitle = candidate.title.advance(prompt.lowerTitle, lowerQuery);
        const bool inContent = candidate.content.advance(prompt.lowerContent, lowerQuery);
        if (inTitle || inContent)
            next.candidates.push_back(candidate);
    }

    m_levels.resize(depth);
    m_levels.push_back(std::move(next));
    if (m_levels.size() > maxKeptKeystrokes + 1)
        m_levels.erase(m_levels.begin() + 1);
    return m_levels.back();
}

double PromptRanker::frecency(CachedPrompt &prompt, qint64 nowMsecs, bool nowValid) noexcept
{
    // An invalid time on either side counts as no time elapsed, as QDateTime::msecsTo has it.
    const qint64 elapsed = prompt.lastUsedValid && nowValid ? nowMsecs - prompt.lastUsedMsecs : 0;
    const qint64 hours = elapsed / Frecency::msecsPerHour;
    if (hours != prompt.frecencyHours) {
        prompt.frecencyHours = hours;
        prompt.frecency = Frecency::fromElapsed(prompt.usageCount, elapsed);
    }
    return prompt.frecency;
}

QList<qsizetype> PromptRanker::rankPositions(const QString &query, std::optional<qint64> activeFolder)
{
    if (m_levels.empty() || activeFolder != m_levelsFolder)
        resetLevels(activeFolder);

    const QDateTime now = m_clock->now();
    const bool nowValid = now.isValid();
    const qint64 nowMsecs = nowValid ? now.toMSecsSinceEpoch() : 0;

    std::vector<RankedPosition> ranked;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) {
        const Level &all = m_levels.front();
        ranked.reserve(all.candidates.size());
        for (const Candidate &candidate : all.candidates) {
            CachedPrompt &prompt = m_cache[static_cast<size_t>(candidate.position)];
            ranked.push_back({rankKey(frecency(prompt, nowMsecs, nowValid)), candidate.position});
        }
    } else {
        const QString lowerQuery = trimmed.toLower();
        const Level &level = levelFor(lowerQuery);
        ranked.reserve(level.candidates.size());
        for (const Candidate &candidate : level.candidates) {
            CachedPrompt &prompt = m_cache[static_cast<size_t>(candidate.position)];
            const double inTitle = candidate.title.complete(lowerQuery)
                ? candidate.title.score(trimmed.size(), prompt.titleLength)
                : 0.0;
            const double inContent = candidate.content.complete(lowerQuery)
                ? candidate.content.score(trimmed.size(), prompt.contentLength)
                : 0.0;
            const double best = std::max(inTitle, inContent);
            if (best > 0.0)
                ranked.push_back({rankKey(best * 10.0 + frecency(prompt, nowMsecs, nowValid)),
                                  candidate.position});
        }
    }

    sortByRank(ranked);
    QList<qsizetype> positions;
    positions.reserve(static_cast<qsizetype>(ranked.size()));
    for (const RankedPosition &entry : ranked)
        positions.append(entry.position);
    return positions;
}

QList<Prompt> PromptRanker::rank(const QString &query, std::optional<qint64> activeFolder)
{
    const QList<qsizetype> positions = rankPositions(query, activeFolder);
    QList<Prompt> result;
    result.reserve(positions.size());
    for (qsizetype k = 0; k < positions.size(); ++k) {
        // Copying a prompt counts references in the headers of its title and content, two more
        // blocks scattered over the library; fetch them ahead as the walk does.
        if (k + static_cast<qsizetype>(prefetchDistance) < positions.size()) {
            const Prompt &ahead = m_prompts[positions[k + static_cast<qsizetype>(prefetchDistance)]];
            // data_ptr() has no const overload of d_ptr(); nothing is written through it here.
            __builtin_prefetch(const_cast<QString &>(ahead.title).data_ptr().d_ptr(), 1);
            __builtin_prefetch(const_cast<QString &>(ahead.content).data_ptr().d_ptr(), 1);
        }
        result.append(m_prompts[positions[k]]);
    }
    return result;
}

} // namespace quillon
