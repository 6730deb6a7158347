#pragma once

#include "core/inference/modelloader.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <stop_token>

namespace quillon {

/// Runs one grammar-constrained chat turn (one system and one user message) on a loaded model.
class InferenceRunner
{
public:
    virtual ~InferenceRunner() = default;

    /// The generated text exactly as streamed, not trimmed. Throws InferenceTimeoutException
    /// when the turn takes longer than timeout once the model works on it (partial text is
    /// discarded); errors of the engine propagate unchanged. A stop requested on cancel (from
    /// the caller's thread) ends the turn early, and it throws InferenceErrorException: a turn
    /// nobody waits for any more must not hold the model from the next one.
    [[nodiscard]] virtual QCoro::Task<QString> run(QString grammar, QString grammarRoot,
                                                   std::shared_ptr<ModelHandle> modelHandle,
                                                   QString systemMessage, std::chrono::milliseconds timeout,
                                                   QString userMessage, std::stop_token cancel) = 0;
};

/// Stand-in for a build without a local inference engine: every run fails with
/// PendingInferenceEngineException.
class PendingInferenceRunner final : public InferenceRunner
{
public:
    [[nodiscard]] QCoro::Task<QString> run(QString grammar, QString grammarRoot,
                                           std::shared_ptr<ModelHandle> modelHandle, QString systemMessage,
                                           std::chrono::milliseconds timeout, QString userMessage,
                                           std::stop_token cancel) override;
};

} // namespace quillon
