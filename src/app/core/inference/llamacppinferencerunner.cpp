/*
 * Runs one chat turn at a time on the llama.cpp worker and hands its text back to a coroutine. The
 * caller's side checks the handle, packs a request and posts a job; the job generates on the
 * worker and reports through the signals of a GenerationTurn. A TurnCollector bound to that turn
 * supplies the future the coroutine awaits. The session travels in the job as a shared pointer, so
 * it outlives the wait in the queue.
 */
#include "core/inference/llamacppinferencerunner.h"

#include "core/inference/generationturn.h"
#include "core/inference/llamathread.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPointer>

#include <stdexcept>

namespace quillon {

namespace {

uint32_t currentTimeSeed()
{
    // The cast keeps the low 32 bits, so the value wraps about every 49.7 days; two turns asked
    // for in the same millisecond get the same seed.
    return static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch());
}

// Queues the turn on the worker and returns its outcome. A plain function, not a coroutine:
// g++ 12 destroys a coroutine's by-value parameters twice when they are moved into a lambda.
QFuture<TurnOutcome> startTurn(LlamaThread &thread, std::shared_ptr<LlamaSession> session, GenerationRequest request,
                               std::chrono::milliseconds timeout, TurnCollector::StatsSink onEnded,
                               std::stop_token cancel)
{
    std::shared_ptr<GenerationTurn> turn = GenerationTurn::create();
    // Made before the job is posted, because the worker may emit the turn's first signal at once.
    auto *collector = new TurnCollector(turn, timeout, std::move(onEnded), std::move(cancel));
    thread.post([&thread, turn, session = std::move(session), request = std::move(request)] {
        // Cancelled while it waited behind another turn: nothing to run, but the collector still
        // waits to hear that the worker is done with it.
        if (turn->isCancelled()) {
            GenerationStats skipped;
            skipped.stopped = true;
            Q_EMIT turn->ended(skipped);
            return;
        }
        Q_EMIT turn->started();
        // Asked before each token and, through llama.cpp's abort hook, while the prompt is
        // processed, so both a cancelled turn and a stopping thread cut the work short.
        const LlamaSession::CancelCheck cancelled = [&] { return turn->isCancelled() || thread.stopping(); };
        try {
            const GenerationStats stats
                = session->generate(request, cancelled, [&](const QString &text) { Q_EMIT turn->piece(text); });
            Q_EMIT turn->ended(stats);
        } catch (...) {
            // Errors such as a prompt too long for the context, or a session released while this
            // job waited, leave as a signal instead of escaping into the worker.
            Q_EMIT turn->failed(std::current_exception());
        }
    });
    return collector->outcome();
}

} // namespace

LlamaCppInferenceRunner::LlamaCppInferenceRunner(std::shared_ptr<LlamaThread> thread, QObject *parent)
    : LlamaCppInferenceRunner(std::move(thread), Options{}, parent)
{
}

LlamaCppInferenceRunner::LlamaCppInferenceRunner(std::shared_ptr<LlamaThread> thread, Options options,
                                                 QObject *parent)
    : QObject(parent)
    , m_thread(std::move(thread))
    , m_options(std::move(options))
{
    // An empty std::function would throw when run() calls it.
    if (!m_options.seed)
        m_options.seed = currentTimeSeed;
}

QCoro::Task<QString> LlamaCppInferenceRunner::run(QString grammar, QString grammarRoot,
                                                  std::shared_ptr<ModelHandle> modelHandle, QString systemMessage,
                                                  std::chrono::milliseconds timeout, QString userMessage,
                                                  std::stop_token cancel)
{
    // The cast gives null for a null handle as well as for one of another type, so both are
    // refused before anything is queued.
    std::shared_ptr<LlamaSession> session = std::dynamic_pointer_cast<LlamaSession>(modelHandle);
    if (!session)
        throw std::invalid_argument("the model handle was not made by the llama.cpp engine");

    GenerationRequest request;
    request.grammar = grammar.toStdString();
    request.grammarRoot = grammarRoot.toStdString();
    request.systemMessage = systemMessage.toStdString();
    request.userMessage = userMessage.toStdString();
    request.seed = m_options.seed();
    request.reusePrefix = m_options.reusePrefix;
    request.grammarScope = m_options.grammarScope;

    // The runner may be destroyed while its turn is still going; the callback then finds a null
    // pointer and emits nothing.
    QPointer<LlamaCppInferenceRunner> self(this);
    QFuture<TurnOutcome> outcome
        = startTurn(*m_thread, std::move(session), std::move(request), timeout, [self](const GenerationStats &stats) {
              if (self)
                  Q_EMIT self->turnEnded(stats);
          }, std::move(cancel));
    const TurnOutcome finished = co_await outcome;
    co_return finished.text;
}

} // namespace quillon
