/*
 * Pins down frecency as (usage count + 1), halved for each day since the last use, with the age
 * cut to whole hours. A FakeClock supplies the time, so a prompt's age is exact and grows only
 * when a test advances the clock. Single values and the order that sort gives are both checked
 * against that time.
 */
#include "core/search/frecency.h"

#include "fakeclock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillon {
namespace {

Prompt usedPrompt(qint64 id, int usageCount, const QDateTime &lastUsedAt)
{
    Prompt prompt;
    prompt.id = id;
    prompt.title = QStringLiteral("Prompt %1").arg(id);
    prompt.usageCount = usageCount;
    prompt.createdAt = lastUsedAt;
    prompt.updatedAt = lastUsedAt;
    prompt.lastUsedAt = lastUsedAt;
    return prompt;
}

TEST(Frecency, HalvesPerDayInWholeHourSteps)
{
    struct Case
    {
        int usageCount;
        qint64 secondsAgo;
        double expected;
    };
    const Case cases[] = {
        {4, 48 * 3600, 1.25},
        {0, 0, 1.0},
        // 23 h 59 min 59 s is 23 whole hours.
        {3, 24 * 3600 - 1, 4 * std::pow(0.5, 23.0 / 24)},
        {1, 36 * 3600, 2 * std::pow(0.5, 1.5)},
        // A last use stamped a little in the future truncates to no time at all.
        {2, -30 * 60, 3.0},
    };
    const auto clock = std::make_shared<test::FakeClock>();
    const Frecency frecency(clock);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        // The minus sign turns a positive secondsAgo into a past use and -1800 into one half an
        // hour ahead. Four uses 48 hours ago give (4 + 1) x 0.25 = 1.25.
        const Prompt prompt = usedPrompt(1, c.usageCount, clock->now().addSecs(-c.secondsAgo));
        EXPECT_DOUBLE_EQ(frecency.calculate(prompt), c.expected);
    }
}

TEST(Frecency, IsTakenAtTheClocksCurrentTime)
{
    const auto clock = std::make_shared<test::FakeClock>();
    const Frecency frecency(clock);
    const Prompt prompt = usedPrompt(1, 1, clock->now());
    EXPECT_DOUBLE_EQ(frecency.calculate(prompt), 2.0);
    // The same Frecency object has to read the clock at each call: a day later, (1 + 1) x 1 has
    // become (1 + 1) x 0.5.
    clock->advanceSeconds(24 * 3600);
    EXPECT_DOUBLE_EQ(frecency.calculate(prompt), 1.0);
}

TEST(Frecency, SortPutsHighestFirstAndKeepsTiesInOrder)
{
    const auto clock = std::make_shared<test::FakeClock>();
    const QDateTime now = clock->now();
    const QList<Prompt> prompts = {
        usedPrompt(1, 0, now.addDays(-1)), // 0.5
        usedPrompt(2, 1, now),             // 2.0
        usedPrompt(3, 3, now.addDays(-1)), // 2.0, a tie with 2
        usedPrompt(4, 9, now.addDays(-3)), // 1.25
    };
    QList<qint64> ids;
    for (const Prompt &prompt : Frecency(clock).sort(prompts))
        ids.append(prompt.id);
    EXPECT_EQ(ids, (QList<qint64>{2, 3, 4, 1}));
}

} // namespace
} // namespace quillon
