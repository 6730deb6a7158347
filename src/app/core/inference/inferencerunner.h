#pragma once

#include "core/inference/modelloader.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

namespace quillon {

/// Runs one grammar-constrained chat turn (one system and one user message) on a loaded model.
class InferenceRunner
{
public:
    virtual ~InferenceRunner() = default;

    /// The generated text exactly as streamed, not trimmed. Throws InferenceTimeoutException
    /// when the whole turn takes longer than timeout (partial text is discarded); errors of
    /// the engine propagate unchanged.
    [[nodiscard]] virtual QCoro::Task<QString> run(QString grammar, QString grammarRoot,
                                                   std::shared_ptr<ModelHandle> modelHandle,
                                                   QString systemMessage, std::chrono::milliseconds timeout,
                                                   QString userMessage) = 0;
};

/// Stand-in for a build without a local inference engine: every run fails with
/// PendingInferenceEngineException.
class PendingInferenceRunner final : public InferenceRunner
{
public:
    [[nodiscard]] QCoro::Task<QString> run(QString grammar, QString grammarRoot,
                                           std::shared_ptr<ModelHandle> modelHandle, QString systemMessage,
                                           std::chrono::milliseconds timeout, QString userMessage) override;
};

} // namespace quillon
