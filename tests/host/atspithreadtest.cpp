/*
 * Checks the order, timeouts and stopping of the worker thread that AtspiThread posts work to and
 * calls wait on.
 */
#include "platform/atspi/atspithread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

using namespace quillon::host;
using namespace std::chrono_literals;

TEST(AtspiThread, RunsWorkInOrderOffTheCallersThread)
{
    AtspiThread thread;
    const auto caller = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> onCaller = false;
    for (int i = 0; i < 3; ++i) {
        thread.post([&, i] {
            order.push_back(i);
            onCaller = onCaller || std::this_thread::get_id() == caller;
        });
    }
    // A call waits behind the work posted before it.
    EXPECT_EQ(thread.call<int>([&] { return int(order.size()); }, 10s), 3);
    // The call has returned 3, so the worker is done with the vector and it can be read without a
    // lock.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(onCaller);
}

TEST(AtspiThread, ACallBehindHungWorkGivesUpButItsWorkStillRunsBeforeTheStop)
{
    AtspiThread thread;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    thread.post([released] { released.wait(); });
    // The call gives up after 50 ms but its work writes here later, so this must outlive the stop.
    std::atomic<bool> ran = false;
    EXPECT_EQ(thread.call<bool>([&] { return ran = true; }, 50ms), std::nullopt);

    release.set_value();
    thread.stop();
    EXPECT_TRUE(ran);

    // Once stopped, work runs right where it is handed over.
    std::thread::id ranOn;
    thread.post([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // Even a timeout of zero gets its answer, since nothing is waited for.
    EXPECT_EQ(thread.call<int>([] { return 7; }, 0ms), 7);
}
