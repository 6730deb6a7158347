#include "core/models/downloadprogress.h"

#include <gtest/gtest.h>

using namespace quillon;
using namespace std::chrono_literals;

namespace {
constexpr qint64 mib = 1 << 20;
constexpr qint64 gib = qint64(1) << 30;
} // namespace

TEST(DownloadProgress, TextsForAPersonToRead)
{
    struct Case
    {
        ReadableProgress progress;
        const char *amount;
        const char *speed;
        const char *timeLeft;
    };
    const Case cases[] = {
        {{qint64(1.2 * gib), 2 * gib, 60, 12.3 * mib, 3725s}, "1.2 of 2.0 GB", "12.3 MB/s", "About 1 h 2 min left"},
        {{350 * mib, 700 * mib, 50, 850.0 * 1024, 179s}, "350 of 700 MB", "850 KB/s", "About 3 min left"},
        {{300 * 1024, 900 * 1024, 33, std::nullopt, std::nullopt}, "300 of 900 KB", "", ""},
        {{0, 0, 0, 1.0, 59s}, "0 of 0 KB", "0 KB/s", "Less than a minute left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(c.progress.amountText(), c.amount);
        EXPECT_EQ(c.progress.speedText(), c.speed);
        EXPECT_EQ(c.progress.timeLeftText(), c.timeLeft);
    }
}

TEST(DownloadProgress, ResumedBytesAreNotSpeedAndTheFirstRateNeedsTime)
{
    DownloadProgressMeter meter;
    // A resume starts at 1 GiB already on disk: that is not a burst of speed.
    ReadableProgress p = meter.update(gib, 2 * gib, 0ms);
    EXPECT_EQ(p.percent, 50);
    EXPECT_EQ(p.bytesPerSecond, std::nullopt);
    EXPECT_EQ(p.timeLeft, std::nullopt);
    // Too soon after the first sample to tell.
    p = meter.update(gib + 5 * mib, 2 * gib, 100ms);
    EXPECT_EQ(p.bytesPerSecond, std::nullopt);
    p = meter.update(gib + 10 * mib, 2 * gib, 1000ms);
    ASSERT_TRUE(p.bytesPerSecond.has_value());
    EXPECT_DOUBLE_EQ(*p.bytesPerSecond, 10.0 * mib);
    EXPECT_EQ(p.timeLeft, std::chrono::seconds(qint64(std::ceil(double(gib - 10 * mib) / (10.0 * mib)))));
}

TEST(DownloadProgress, SpeedIsSmoothedAndARestartForgetsIt)
{
    DownloadProgressMeter meter;
    qint64 received = 0;
    meter.update(received, 4 * gib, 0ms);
    // Ten seconds at 10 MiB/s, then one second at 100 MiB/s: the estimate moves towards the new
    // rate without jumping to it.
    for (int second = 1; second <= 10; ++second)
        meter.update(received += 10 * mib, 4 * gib, std::chrono::milliseconds(second * 1000));
    const ReadableProgress burst = meter.update(received += 100 * mib, 4 * gib, 11000ms);
    ASSERT_TRUE(burst.bytesPerSecond.has_value());
    EXPECT_GT(*burst.bytesPerSecond, 20.0 * mib);
    EXPECT_LT(*burst.bytesPerSecond, 50.0 * mib);
    // Steady at the new rate, it settles there.
    ReadableProgress steady = burst;
    for (int second = 12; second <= 40; ++second)
        steady = meter.update(received += 100 * mib / 10, 40 * gib, std::chrono::milliseconds(second * 1000));
    EXPECT_NEAR(*steady.bytesPerSecond, 10.0 * mib, 0.5 * mib);

    // The server ignored a range and the download began again at zero.
    const ReadableProgress restarted = meter.update(0, 4 * gib, 41000ms);
    EXPECT_EQ(restarted.bytesPerSecond, std::nullopt);
    EXPECT_EQ(restarted.percent, 0);
}

TEST(DownloadProgress, PercentReachesHundredOnlyWithTheLastByte)
{
    DownloadProgressMeter meter;
    EXPECT_EQ(meter.update(0, 0, 0ms).percent, 0);
    EXPECT_EQ(meter.update(999, 1000, 10ms).percent, 99);
    const ReadableProgress done = meter.update(1000, 1000, 20ms);
    EXPECT_EQ(done.percent, 100);
    EXPECT_EQ(done.timeLeft, std::chrono::seconds(0));
}
