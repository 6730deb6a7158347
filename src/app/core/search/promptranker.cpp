#include "core/search/promptranker.h"

#include "core/search/frecency.h"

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

PromptRanker::PromptRanker(std::shared_ptr<const Clock> clock)
    : m_clock(std::move(clock))
    , m_library(PreparedLibrary::prepare({}, nullptr))
{
}

void PromptRanker::setPrompts(QList<Prompt> prompts)
{
    setLibrary(PreparedLibrary::prepare(std::move(prompts), m_library));
}

void PromptRanker::setLibrary(std::shared_ptr<const PreparedLibrary> library)
{
    if (!m_levels.empty() && library->basisSerial() == m_library->serial())
        carryLevelsOver(*library);
    else
        m_levels.clear();
    m_library = std::move(library);
    m_frecency.assign(static_cast<size_t>(m_library->size()), FrecencyMemo{});
}

PromptRanker::Level PromptRanker::promptsInFolder(const PreparedLibrary &library, std::optional<qint64> activeFolder)
{
    Level all;
    const QList<Prompt> &prompts = library.prompts();
    all.candidates.reserve(static_cast<size_t>(prompts.size()));
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        const std::optional<qint64> &folderId = prompts[i].folderId;
        const bool kept = !activeFolder
            || (*activeFolder == -1 ? !folderId.has_value() : folderId == activeFolder);
        if (kept)
            all.candidates.push_back({i, {}, {}});
    }
    return all;
}

void PromptRanker::resetLevels(std::optional<qint64> activeFolder)
{
    m_levels.clear();
    m_levels.push_back(promptsInFolder(*m_library, activeFolder));
    m_levelsFolder = activeFolder;
}

void PromptRanker::carryLevelsOver(const PreparedLibrary &next)
{
    // Each kept keystroke's matches are rebuilt in the new library's order: a prompt whose text
    // is unchanged and that the folder filter kept before keeps its walk, or stays out; any other
    // prompt (new, rewritten, or just moved into the folder) is walked from the start. Every
    // level's candidates are a subset of the level below, so only those are looked at.
    const std::vector<PreparedLibrary::Entry> &entries = next.entries();
    std::vector<qsizetype> slot(static_cast<size_t>(m_library->size()), -1);
    std::vector<bool> keptBefore(static_cast<size_t>(m_library->size()), false);
    for (const Candidate &candidate : m_levels.front().candidates)
        keptBefore[static_cast<size_t>(candidate.position)] = true;

    std::vector<Level> carried;
    carried.reserve(m_levels.size());
    // Level 0 holds no walks: it is the folder filter over the new library.
    carried.push_back(promptsInFolder(next, m_levelsFolder));
    for (size_t depth = 1; depth < m_levels.size(); ++depth) {
        const Level &old = m_levels[depth];
        for (size_t k = 0; k < old.candidates.size(); ++k)
            slot[static_cast<size_t>(old.candidates[k].position)] = static_cast<qsizetype>(k);
        Level level{old.lowerQuery, {}};
        for (const Candidate &below : carried[depth - 1].candidates) {
            const PreparedLibrary::Entry &entry = entries[static_cast<size_t>(below.position)];
            const qsizetype before = entry.sameTextInBasis;
            if (before >= 0 && keptBefore[static_cast<size_t>(before)]) {
                if (const qsizetype k = slot[static_cast<size_t>(before)]; k >= 0) {
                    const Candidate &kept = old.candidates[static_cast<size_t>(k)];
                    level.candidates.push_back({below.position, kept.title, kept.content});
                }
                continue;
            }
            Candidate walked{below.position, {}, {}};
            const bool inTitle = walked.title.advance(entry.lowerTitle, level.lowerQuery);
            const bool inContent = walked.content.advance(entry.lowerContent, level.lowerQuery);
            if (inTitle || inContent)
                level.candidates.push_back(walked);
        }
        for (const Candidate &candidate : old.candidates)
            slot[static_cast<size_t>(candidate.position)] = -1;
        carried.push_back(std::move(level));
    }
    m_levels = std::move(carried);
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

    const std::vector<PreparedLibrary::Entry> &entries = m_library->entries();
    Level next{lowerQuery, {}};
    next.candidates.reserve(base->candidates.size());
    const std::vector<Candidate> &from = base->candidates;
    for (size_t k = 0; k < from.size(); ++k) {
        // Each walk resumes in a different block of a large library, one cache miss apiece;
        // asking for the blocks a few candidates ahead lets those misses overlap.
        if (k + prefetchDistance < from.size()) {
            const Candidate &ahead = from[k + prefetchDistance];
            const PreparedLibrary::Entry &aheadText = entries[static_cast<size_t>(ahead.position)];
            __builtin_prefetch(aheadText.lowerTitle.constData() + ahead.title.next);
            __builtin_prefetch(aheadText.lowerContent.constData() + ahead.content.next);
        }
        Candidate candidate = from[k];
        if (restartWalks) {
            candidate.title = {};
            candidate.content = {};
        }
        const PreparedLibrary::Entry &prompt = entries[static_cast<size_t>(candidate.position)];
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

double PromptRanker::frecency(qsizetype position, qint64 nowMsecs, bool nowValid) noexcept
{
    const PreparedLibrary::Entry &prompt = m_library->entries()[static_cast<size_t>(position)];
    FrecencyMemo &memo = m_frecency[static_cast<size_t>(position)];
    // An invalid time on either side counts as no time elapsed, as QDateTime::msecsTo has it.
    const qint64 elapsed = prompt.lastUsedValid && nowValid ? nowMsecs - prompt.lastUsedMsecs : 0;
    const qint64 hours = elapsed / Frecency::msecsPerHour;
    if (hours != memo.hours) {
        memo.hours = hours;
        memo.value = Frecency::fromElapsed(prompt.usageCount, elapsed);
    }
    return memo.value;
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
            ranked.push_back({rankKey(frecency(candidate.position, nowMsecs, nowValid)), candidate.position});
        }
    } else {
        const QString lowerQuery = trimmed.toLower();
        const Level &level = levelFor(lowerQuery);
        ranked.reserve(level.candidates.size());
        for (const Candidate &candidate : level.candidates) {
            const PreparedLibrary::Entry &prompt = m_library->entries()[static_cast<size_t>(candidate.position)];
            const double inTitle = candidate.title.complete(lowerQuery)
                ? candidate.title.score(trimmed.size(), prompt.titleLength)
                : 0.0;
            const double inContent = candidate.content.complete(lowerQuery)
                ? candidate.content.score(trimmed.size(), prompt.contentLength)
                : 0.0;
            const double best = std::max(inTitle, inContent);
            if (best > 0.0)
                ranked.push_back({rankKey(best * 10.0 + frecency(candidate.position, nowMsecs, nowValid)),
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
    const QList<Prompt> &prompts = m_library->prompts();
    QList<Prompt> result;
    result.reserve(positions.size());
    for (qsizetype k = 0; k < positions.size(); ++k) {
        // Copying a prompt counts references in the headers of its title and content, two more
        // blocks scattered over the library; fetch them ahead as the walk does.
        if (k + static_cast<qsizetype>(prefetchDistance) < positions.size()) {
            const Prompt &ahead = prompts[positions[k + static_cast<qsizetype>(prefetchDistance)]];
            // data_ptr() has no const overload of d_ptr(); nothing is written through it here.
            __builtin_prefetch(const_cast<QString &>(ahead.title).data_ptr().d_ptr(), 1);
            __builtin_prefetch(const_cast<QString &>(ahead.content).data_ptr().d_ptr(), 1);
        }
        result.append(prompts[positions[k]]);
    }
    return result;
}

} // namespace quillon
