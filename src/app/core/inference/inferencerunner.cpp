/*
 * Fails every run, whatever its arguments.
 */
#include "core/inference/inferencerunner.h"

#include "core/inference/inferenceerrors.h"

namespace quillon {

QCoro::Task<QString> PendingInferenceRunner::run(QString, QString, std::shared_ptr<ModelHandle>, QString,
                                                 std::chrono::milliseconds, QString, std::stop_token)
{
    throw PendingInferenceEngineException();
    // Unreachable, yet it makes this a coroutine: the exception surfaces when the task is awaited.
    co_return QString();
}

} // namespace quillon
