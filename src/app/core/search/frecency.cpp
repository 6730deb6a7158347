/*
 * Turns a use count and the time since last use into one number; the single-prompt and list forms
 * both rely on fromElapsed.
 */
#include "core/search/frecency.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillon {

Frecency::Frecency(std::shared_ptr<const Clock> clock) : m_clock(std::move(clock)) {}

// With 3 uses and 48 h 59 min elapsed, 48 whole hours count, decay is 0.25 and the result is 3 *
// 0.25 + 0.25 = 1.0.
double Frecency::fromElapsed(int usageCount, qint64 elapsedMsecs) noexcept
{
    // Truncation towards zero, so a last use stamped slightly in the future still counts as now.
    const qint64 wholeHours = elapsedMsecs / msecsPerHour;
    const double decay = std::pow(0.5, static_cast<double>(wholeHours) / 24.0);
    return usageCount * decay + decay;
}

double Frecency::calculate(const Prompt &prompt) const
{
    return fromElapsed(prompt.usageCount, prompt.lastUsedAt.msecsTo(m_clock->now()));
}

QList<Prompt> Frecency::sort(const QList<Prompt> &prompts) const
{
    // One reading of the clock serves the whole list, so all prompts are compared at the same
    // instant.
    const QDateTime now = m_clock->now();
    std::vector<std::pair<double, qsizetype>> keyed;
    keyed.reserve(static_cast<size_t>(prompts.size()));
    for (qsizetype i = 0; i < prompts.size(); ++i)
        keyed.emplace_back(fromElapsed(prompts[i].usageCount, prompts[i].lastUsedAt.msecsTo(now)), i);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });

    QList<Prompt> sorted;
    sorted.reserve(prompts.size());
    for (const auto &[frecency, index] : keyed)
        sorted.append(prompts[index]);
    return sorted;
}

} // namespace quillon
