#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace quillon {

/// A download's progress as a person reads it.
struct ReadableProgress
{
    qint64 received = 0;
    qint64 total = 0;
    /// 0 to 100, rounded down, so 100 appears only when every byte is there.
    int percent = 0;
    /// Smoothed; none until there is enough to tell.
    std::optional<double> bytesPerSecond;
    /// From the smoothed speed; none while the speed is unknown or zero.
    std::optional<std::chrono::seconds> timeLeft;

    /// "1.2 of 2.0 GB", "350 of 700 MB": both amounts in the unit of the total.
    [[nodiscard]] QString amountText() const;
    /// "12.3 MB/s", "850 KB/s"; empty while unknown.
    [[nodiscard]] QString speedText() const;
    /// "About 2 h 5 min left", "About 3 min left", "Less than a minute left"; empty while unknown.
    [[nodiscard]] QString timeLeftText() const;

    friend bool operator==(const ReadableProgress &, const ReadableProgress &) = default;
};

/// Turns the byte counts of a download's events into readable progress. The speed is an
/// exponential moving average over the samples, so one slow or fast burst does not make the time
/// left jump; bytes that were already on disk when a download resumed never count as speed.
/// Pure: the caller passes the time of each sample.
class DownloadProgressMeter
{
public:
    /// How quickly the smoothed speed follows a change: after this long at a new rate, about
    /// two thirds of the way there.
    static constexpr std::chrono::milliseconds smoothing{3000};
    /// Samples closer together than this are folded into the next one (events may come in bursts).
    static constexpr std::chrono::milliseconds minimumInterval{200};

    /// A sample of the byte count at a moment (any steady clock). A count lower than the last
    /// one (the download restarted from zero) starts the speed afresh.
    ReadableProgress update(qint64 received, qint64 total, std::chrono::milliseconds at);
    /// Forgets the speed, for a new download.
    void reset();

private:
    std::optional<qint64> m_lastReceived;
    std::chrono::milliseconds m_lastAt{0};
    std::optional<double> m_speed;
};

} // namespace quillon
