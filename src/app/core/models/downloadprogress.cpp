/*
 * Derives percent, smoothed speed and time left from successive byte counts, and words them for
 * display. Each update measures against the last sample it kept, so samples must arrive in time
 * order. The text methods work only from the values in the returned struct.
 */
#include "core/models/downloadprogress.h"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

constexpr double kib = 1024.0;
constexpr double mib = 1024.0 * 1024.0;
constexpr double gib = 1024.0 * 1024.0 * 1024.0;

} // namespace

QString ReadableProgress::amountText() const
{
    // The total alone picks the unit: 512 MiB of 2 GiB reads "0.5 of 2.0 GB".
    if (total >= gib)
        return QStringLiteral("%1 of %2 GB").arg(received / gib, 0, 'f', 1).arg(total / gib, 0, 'f', 1);
    if (total >= mib)
        return QStringLiteral("%1 of %2 MB").arg(received / mib, 0, 'f', 0).arg(total / mib, 0, 'f', 0);
    return QStringLiteral("%1 of %2 KB").arg(received / kib, 0, 'f', 0).arg(total / kib, 0, 'f', 0);
}

QString ReadableProgress::speedText() const
{
    if (!bytesPerSecond)
        return {};
    if (*bytesPerSecond >= mib)
        return QStringLiteral("%1 MB/s").arg(*bytesPerSecond / mib, 0, 'f', 1);
    return QStringLiteral("%1 KB/s").arg(*bytesPerSecond / kib, 0, 'f', 0);
}

QString ReadableProgress::timeLeftText() const
{
    if (!timeLeft)
        return {};
    const qint64 seconds = timeLeft->count();
    if (seconds < 60)
        return QStringLiteral("Less than a minute left");
    // Rounds to the nearest minute: 89 s gives 1, 90 s gives 2, and 3570 s gives 60, which reads
    // as 1 h 0 min.
    const qint64 minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("About %1 min left").arg(minutes);
    return QStringLiteral("About %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

ReadableProgress DownloadProgressMeter::update(qint64 received, qint64 total, std::chrono::milliseconds at)
{
    if (!m_lastReceived || received < *m_lastReceived) {
        // The first sample, or a restart from zero: bytes so far say nothing about the speed.
        m_lastReceived = received;
        m_lastAt = at;
        m_speed.reset();
    } else if (const auto elapsed = at - m_lastAt; elapsed >= minimumInterval) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        const double rate = double(received - *m_lastReceived) / seconds;
        // The weight of the new rate grows with the time it covers, so bursty events and steady
        // ones settle on the same average.
        const double weight = 1.0 - std::exp(-seconds / std::chrono::duration<double>(smoothing).count());
        // The first rate is taken whole. After 3 s the weight is about 0.63, so a speed of 1000
        // meeting a rate of 2000 becomes about 1632.
        m_speed = m_speed ? *m_speed + weight * (rate - *m_speed) : rate;
        m_lastReceived = received;
        m_lastAt = at;
    }

    ReadableProgress progress;
    progress.received = received;
    progress.total = total;
    // Integer division rounds down, so 999 of 1000 gives 99; the check on total avoids dividing by
    // zero.
    progress.percent = total > 0 ? int(std::clamp<qint64>(received * 100 / total, 0, 100)) : 0;
    progress.bytesPerSecond = m_speed;
    // A finished download has zero time left even without a speed. Otherwise seconds round up: 10
    // bytes at 4 per second give 3.
    if (received >= total && total > 0)
        progress.timeLeft = std::chrono::seconds(0);
    else if (m_speed && *m_speed > 0)
        progress.timeLeft = std::chrono::seconds(qint64(std::ceil(double(total - received) / *m_speed)));
    return progress;
}

void DownloadProgressMeter::reset()
{
    // With no last count, the next update only records a starting point.
    m_lastReceived.reset();
    m_lastAt = std::chrono::milliseconds(0);
    m_speed.reset();
}

} // namespace quillon
