#pragma once

#include "core/inference/inferencerunner.h"
#include "core/inference/llamasession.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quillon {

class LlamaThread;

/// Runs turns on models from LlamaCppModelEngine, on the llama.cpp worker thread. Turns run one
/// after another in the order they were asked for; each one's time limit starts when the worker
/// takes it, and a cancelled turn leaves the worker at its next token (or is never begun).
class LlamaCppInferenceRunner final : public QObject, public InferenceRunner
{
    Q_OBJECT

public:
    struct Options
    {
        /// Keep the cache of the prefix a turn shares with the previous one. Off only to measure
        /// what that saves.
        bool reusePrefix = true;
        /// Seed of each turn's random draw: the current time in milliseconds unless a test
        /// needs repeatable turns.
        std::function<uint32_t()> seed;
        /// Which tokens the grammar is asked about. The whole vocabulary only to measure what
        /// asking about the best first saves.
        GrammarScope grammarScope = GrammarScope::bestFirst;
    };

    explicit LlamaCppInferenceRunner(std::shared_ptr<LlamaThread> thread, QObject *parent = nullptr);
    LlamaCppInferenceRunner(std::shared_ptr<LlamaThread> thread, Options options, QObject *parent = nullptr);

    /// modelHandle must come from LlamaCppModelEngine (std::invalid_argument otherwise).
    [[nodiscard]] QCoro::Task<QString> run(QString grammar, QString grammarRoot,
                                           std::shared_ptr<ModelHandle> modelHandle, QString systemMessage,
                                           std::chrono::milliseconds timeout, QString userMessage,
                                           std::stop_token cancel) override;

signals:
    /// After the worker is done with a turn, also one that timed out or failed to finish:
    /// where its time went.
    void turnEnded(const quillon::GenerationStats &stats);

private:
    std::shared_ptr<LlamaThread> m_thread;
    Options m_options;
};

} // namespace quillon
