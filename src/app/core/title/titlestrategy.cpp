/*
 * Fails each title request with ModelNotAvailableException, whatever the content.
 */
#include "core/title/titlestrategy.h"

#include "core/inference/inferenceerrors.h"

namespace quillon {

QCoro::Task<QString> UnavailableTitleStrategy::generateTitle(QString)
{
    throw ModelNotAvailableException(ModelNotAvailableCause::notInstalled, std::nullopt);
    // Never reached, but it makes this function a coroutine, so the exception surfaces when the
    // task is awaited and not at the call.
    co_return QString();
}

} // namespace quillon
