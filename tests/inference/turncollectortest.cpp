/*
 * Drives a TurnCollector through a GenerationTurn's signals and checks how its outcome future
 * settles: with the joined text, the worker's exception, a timeout or a stop. Each test creates
 * the turn, attaches a collector and takes the future before a worker thread emits anything. The
 * tests that cancel a turn still emit ended afterwards, and two of them wait for the collector's
 * destruction before they check the stats callback.
 */
#include "core/inference/generationturn.h"
#include "core/inference/inferenceerrors.h"

#include "await.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace quillon {
namespace {

// The future is taken by value so that the coroutine frame holds its own copy while suspended. A
// stored exception is rethrown at the co_await and reaches the test through test::await.
QCoro::Task<QString> textOf(QFuture<TurnOutcome> outcome)
{
    const TurnOutcome settled = co_await outcome;
    co_return settled.text;
}

// Plays the worker's part from a thread of its own, as the llama.cpp thread does.
template<typename Fn>
void fromWorker(Fn fn)
{
    std::thread worker(fn);
    // Joining keeps the locals that the lambdas capture by reference alive until the thread is
    // done, and puts every emit before the caller's next statement.
    worker.join();
}

TEST(TurnCollector, ReturnsThePiecesJoinedExactlyWithTheirWhiteSpace)
{
    const std::shared_ptr<GenerationTurn> turn = GenerationTurn::create();
    // No test deletes its collector; those that watch destroyed expect it to go after the turn has
    // ended.
    auto *collector = new TurnCollector(turn, 10s, {});
    QFuture<TurnOutcome> outcome = collector->outcome();

    fromWorker([&] {
        // Leading spaces, a newline inside the string and one at the end would each expose
        // trimming or an added separator.
        for (const char *piece : {"  {\"a\"", ":", " \"x\ny\" ", "}\n"})
            Q_EMIT turn->piece(QString::fromUtf8(piece));
        Q_EMIT turn->ended(GenerationStats{});
    });

    EXPECT_EQ(test::await(textOf(outcome)), u"  {\"a\": \"x\ny\" }\n");
}

TEST(TurnCollector, PassesAWorkerFailureOnUnchanged)
{
    const std::shared_ptr<GenerationTurn> turn = GenerationTurn::create();
    auto *collector = new TurnCollector(turn, 10s, {});
    QFuture<TurnOutcome> outcome = collector->outcome();

    fromWorker([&] {
        // Text has already arrived, so the exception must win over a partial answer.
        Q_EMIT turn->piece(QStringLiteral("partial"));
        Q_EMIT turn->failed(std::make_exception_ptr(std::runtime_error("decode failed")));
    });

    EXPECT_THROW((void)test::await(textOf(outcome)), std::runtime_error);
}

TEST(TurnCollector, TimeLimitCancelsTheTurnDropsItsTextAndIgnoresTheLateEnd)
{
    const std::shared_ptr<GenerationTurn> turn = GenerationTurn::create();
    std::vector<GenerationStats> reported;
    auto *collector = new TurnCollector(turn, 20ms, [&](const GenerationStats &stats) { reported.push_back(stats); });
    QFuture<TurnOutcome> outcome = collector->outcome();
    fromWorker([&] {
        // With started but no ended emitted, only the 20 ms limit can settle the outcome.
        Q_EMIT turn->started();
        Q_EMIT turn->piece(QStringLiteral("some text already"));
    });

    try {
        (void)test::await(textOf(outcome));
        FAIL() << "no timeout";
    } catch (const InferenceTimeoutException &e) {
        EXPECT_EQ(e.timeout(), 20ms);
    }
    EXPECT_TRUE(turn->isCancelled());

    // The worker notices the cancel and ends the turn; the outcome stays the timeout.
    QSignalSpy destroyed(collector, &QObject::destroyed);
    GenerationStats stopped;
    stopped.stopped = true;
    fromWorker([&] { Q_EMIT turn->ended(stopped); });
    // wait returns true only for a signal that arrives during the wait, so the collector must be
    // destroyed from this thread's event loop, not inside the worker's emit.
    ASSERT_TRUE(destroyed.wait(5000));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported.front().stopped);
}

TEST(TurnCollector, TheTimeLimitStartsWhenTheWorkerTakesTheTurn)
{
    const std::shared_ptr<GenerationTurn> turn = GenerationTurn::create();
    auto *collector = new TurnCollector(turn, 50ms, {});
    QFuture<TurnOutcome> outcome = collector->outcome();

    // Waiting behind another turn, for longer than the limit: not the model's time.
    QTest::qWait(200);
    EXPECT_FALSE(outcome.isFinished());
    EXPECT_FALSE(turn->isCancelled());

    // The clock starts before started is emitted, so the thread's start-up can only lengthen the
    // reading checked against 50 ms.
    QElapsedTimer sinceTaken;
    sinceTaken.start();
    fromWorker([&] { Q_EMIT turn->started(); });
    EXPECT_THROW((void)test::await(textOf(outcome)), InferenceTimeoutException);
    EXPECT_GE(sinceTaken.elapsed(), 50);
    EXPECT_TRUE(turn->isCancelled());
    fromWorker([&] { Q_EMIT turn->ended(GenerationStats{.stopped = true}); });
}

TEST(TurnCollector, AStopRequestCancelsTheTurnAndSettlesWithoutWaitingForTheWorker)
{
    struct Case
    {
        const char *name;
        bool stopBeforeAsking;
        bool workerTookIt;
    };
    for (const Case c : {Case{"running", false, true}, Case{"still waiting for the worker", false, false},
                         Case{"abandoned before it was asked for", true, false}}) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<GenerationTurn> turn = GenerationTurn::create();
        std::stop_source stop;
        if (c.stopBeforeAsking)
            stop.request_stop();
        int reported = 0;
        auto *collector = new TurnCollector(turn, 10s, [&](const GenerationStats &) { ++reported; }, stop.get_token());
        QFuture<TurnOutcome> outcome = collector->outcome();
        if (c.workerTookIt) {
            fromWorker([&] {
                Q_EMIT turn->started();
                Q_EMIT turn->piece(QStringLiteral("half an ans"));
            });
        }

        // In the third case the stop was requested before the collector existed and this call
        // changes nothing, so the cancel must come from the collector being given an already
        // stopped token.
        stop.request_stop();
        EXPECT_TRUE(turn->isCancelled());
        EXPECT_THROW((void)test::await(textOf(outcome)), InferenceErrorException);

        // The worker sees the flag and ends the turn; only then does the collector go.
        QSignalSpy destroyed(collector, &QObject::destroyed);
        fromWorker([&] { Q_EMIT turn->ended(GenerationStats{.stopped = true}); });
        ASSERT_TRUE(destroyed.wait(5000));
        EXPECT_EQ(reported, 1);
    }
}

} // namespace
} // namespace quillon
