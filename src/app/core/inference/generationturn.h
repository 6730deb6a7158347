#pragma once

#include "core/inference/llamasession.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillon {

/// The worker's side of one turn: it emits what the model produces from the llama.cpp thread,
/// and reads the flag that tells it to stop. Its signals reach the user-interface loop queued.
class GenerationTurn final : public QObject
{
    Q_OBJECT

public:
    /// Owned jointly by the worker's job and the collector; deleted on the loop it lives on.
    [[nodiscard]] static std::shared_ptr<GenerationTurn> create();

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

signals:
    /// The worker took the turn and begins to generate.
    void started();
    void piece(const QString &text);
    /// The worker is done with the turn: finished, or stopped when stats.stopped is set.
    void ended(const quillon::GenerationStats &stats);
    void failed(const std::exception_ptr &error);

private:
    GenerationTurn() = default;

    std::atomic<bool> m_cancelled = false;
};

/// What a turn produced, as the runner hands it on.
struct TurnOutcome
{
    QString text;
    GenerationStats stats;
};

/// The user-interface side of one turn. It gathers the pieces and settles the outcome with the
/// first of: the end of the stream (the pieces joined, unchanged), a failure (passed on as it
/// is), the time limit (the turn is cancelled, partial text dropped, InferenceTimeoutException),
/// or a stop request from whoever asked for the turn (cancelled too, InferenceErrorException).
/// It stays until the worker is done with the turn, then reports the turn's costs and deletes
/// itself.
class TurnCollector final : public QObject
{
    Q_OBJECT

public:
    using StatsSink = std::function<void(const GenerationStats &)>;

    /// The time limit starts when the worker takes the turn: time spent waiting behind other
    /// turns is not the model's. stop is requested on the thread the collector lives on.
    TurnCollector(std::shared_ptr<GenerationTurn> turn, std::chrono::milliseconds timeout, StatsSink onEnded,
                  std::stop_token stop = {});

    [[nodiscard]] QFuture<TurnOutcome> outcome() { return m_promise.future(); }

private:
    void startTimeLimit();
    void appendPiece(const QString &text);
    void end(const GenerationStats &stats);
    void fail(const std::exception_ptr &error);
    void timeOut();
    void abandon();
    void settle(const std::exception_ptr &error);

    std::shared_ptr<GenerationTurn> m_turn;
    std::chrono::milliseconds m_timeout;
    StatsSink m_onEnded;
    QPromise<TurnOutcome> m_promise;
    QTimer m_timer;
    QString m_buffer;
    bool m_settled = false;
    // Last: it may call abandon() as it is made, and must go before the members abandon() uses.
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};

} // namespace quillon
