/*
 * Runs a detached coroutine that sleeps on behalf of a QObject, and checks that it wakes when the
 * time is up or when that owner is destroyed.
 */
#include "core/errors/detachedtask.h"
#include "core/utils/sleepwhilealive.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

using namespace std::chrono_literals;

QCoro::Task<void> sleepThenMark(QObject &owner, std::chrono::milliseconds duration, bool &woke)
{
    co_await sleepWhileAlive(owner, duration);
    woke = true;
}

TEST(SleepWhileAlive, EndsWhenTheTimeIsUpOrAtOnceWhenItsOwnerGoes)
{
    QObject owner;
    bool woke = false;
    startDetached(sleepThenMark(owner, 10ms, woke));
    EXPECT_FALSE(woke);
    EXPECT_TRUE(QTest::qWaitFor([&] { return woke; }, 5000));
    // A finished sleep leaves no child object on its owner.
    EXPECT_TRUE(owner.children().isEmpty());

    auto going = std::make_unique<QObject>();
    bool ended = false;
    startDetached(sleepThenMark(*going, 1h, ended));
    // Wakes the coroutine before reset returns, as no event loop runs before the check.
    going.reset();
    EXPECT_TRUE(ended) << "the sleep outlived its owner";
}

} // namespace
} // namespace quillon
