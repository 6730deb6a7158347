#pragma once

#include <QString>

#include <array>
#include <functional>

namespace quillon {

/// A light-hearted stand-in for a failure the user cannot fix themselves.
struct FunErrorMessage
{
    QString emoji;
    QString title;
    QString body;

    friend bool operator==(const FunErrorMessage &, const FunErrorMessage &) = default;
};

/// Picks the next message at random, never the one shown last, so a repeated failure reads
/// differently each time.
class FunErrorMessages final
{
public:
    /// Answers an index in [0, bound).
    using RandomIndex = std::function<int(int bound)>;

    static const std::array<FunErrorMessage, 7> &all();

    /// Draws from the process-wide random generator, seeded differently on every run.
    FunErrorMessages();
    explicit FunErrorMessages(RandomIndex random);

    [[nodiscard]] FunErrorMessage getNext();

private:
    RandomIndex m_random;
    int m_lastIndex = -1;
};

} // namespace quillon
