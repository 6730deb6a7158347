#pragma once

#include "core/library/prompt.h"
#include "core/utils/clock.h"

#include <QList>

#include <memory>

namespace quillon {

/// How strongly a prompt is "in use": (uses + 1), halved for every 24 hours since its last use,
/// in steps of whole hours. A prompt never used counts as used when it was created.
class Frecency final
{
public:
    explicit Frecency(std::shared_ptr<const Clock> clock);

    [[nodiscard]] double calculate(const Prompt &prompt) const;

    /// A new list, highest frecency first; equal values keep their order in `prompts`.
    [[nodiscard]] QList<Prompt> sort(const QList<Prompt> &prompts) const;

    /// The formula alone, for callers that keep last-use times as epoch milliseconds. Only the
    /// whole hours of elapsedMsecs (truncated towards zero) count.
    [[nodiscard]] static double fromElapsed(int usageCount, qint64 elapsedMsecs) noexcept;

    static constexpr qint64 msecsPerHour = 3'600'000;

private:
    std::shared_ptr<const Clock> m_clock;
};

} // namespace quillon
