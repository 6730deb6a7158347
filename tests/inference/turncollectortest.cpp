#include "core/inference/generationturn.h"
#include "core/inference/inferenceerrors.h"

#include "await.h"

#include <QCoroFuture>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace quillon {
namespace {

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
    worker.join();
}

TEST(TurnCollector, ReturnsThePiecesJoinedExactlyWithTheirWhiteSpace)
{
    const std::shared_ptr<GenerationTurn> turn = GenerationTurn::create();
    auto *collector = new TurnCollector(turn, 10s, {});
    QFuture<TurnOutcome> outcome = collector->outcome();

    fromWorker([&] {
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
    fromWorker([&] { Q_EMIT turn->piece(QStringLiteral("some text already")); });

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
    ASSERT_TRUE(destroyed.wait(5000));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported.front().stopped);
}

} // namespace
} // namespace quillon
