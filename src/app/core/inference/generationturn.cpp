#include "core/inference/generationturn.h"

#include "core/inference/inferenceerrors.h"

namespace quillon {

std::shared_ptr<GenerationTurn> GenerationTurn::create()
{
    // The last reference may go on the worker thread; the object itself belongs to the loop
    // that made it, so it is deleted there.
    return std::shared_ptr<GenerationTurn>(new GenerationTurn(), [](GenerationTurn *turn) { turn->deleteLater(); });
}

TurnCollector::TurnCollector(std::shared_ptr<GenerationTurn> turn, std::chrono::milliseconds timeout,
                             StatsSink onEnded, std::stop_token stop)
    : m_turn(std::move(turn))
    , m_timeout(timeout)
    , m_onEnded(std::move(onEnded))
{
    m_promise.start();
    // Queued explicitly: the turn's signals are emitted on the worker thread.
    connect(m_turn.get(), &GenerationTurn::started, this, &TurnCollector::startTimeLimit, Qt::QueuedConnection);
    connect(m_turn.get(), &GenerationTurn::piece, this, &TurnCollector::appendPiece, Qt::QueuedConnection);
    connect(m_turn.get(), &GenerationTurn::ended, this, &TurnCollector::end, Qt::QueuedConnection);
    connect(m_turn.get(), &GenerationTurn::failed, this, &TurnCollector::fail, Qt::QueuedConnection);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &TurnCollector::timeOut);
    if (stop.stop_possible())
        m_onStop.emplace(std::move(stop), [this] { abandon(); });
}

void TurnCollector::startTimeLimit()
{
    if (!m_settled)
        m_timer.start(m_timeout);
}

void TurnCollector::appendPiece(const QString &text)
{
    if (!m_settled)
        m_buffer += text;
}

void TurnCollector::end(const GenerationStats &stats)
{
    if (!m_settled) {
        if (stats.stopped) {
            // Stopped without a timeout of ours: the worker is shutting down.
            settle(std::make_exception_ptr(InferenceErrorException(QStringLiteral("generation was stopped"))));
        } else {
            m_timer.stop();
            m_settled = true;
            m_promise.addResult(TurnOutcome{m_buffer, stats});
            m_promise.finish();
        }
    }
    if (m_onEnded)
        m_onEnded(stats);
    deleteLater();
}

void TurnCollector::fail(const std::exception_ptr &error)
{
    if (!m_settled)
        settle(error);
    deleteLater();
}

void TurnCollector::timeOut()
{
    if (m_settled)
        return;
    m_turn->cancel();
    settle(std::make_exception_ptr(InferenceTimeoutException(m_timeout)));
}

void TurnCollector::abandon()
{
    if (m_settled)
        return;
    // The worker stops at its next token, or skips the turn if it has not taken it yet.
    m_turn->cancel();
    settle(std::make_exception_ptr(InferenceErrorException(QStringLiteral("the turn was cancelled"))));
}

void TurnCollector::settle(const std::exception_ptr &error)
{
    m_timer.stop();
    m_settled = true;
    m_buffer.clear();
    m_promise.setException(error);
    m_promise.finish();
}

} // namespace quillon
