/*
 * Fails every request to open the enhancement view as if no model were installed.
 */
#include "presentation/dialogs/enhancemententry.h"

#include "core/inference/inferenceerrors.h"

namespace quillon {

QCoro::Task<> UnavailableEnhancementEntry::open(QString)
{
    throw ModelNotAvailableException(ModelNotAvailableCause::notInstalled, std::nullopt);
    // Never reached, but it makes this function a coroutine, so the exception arrives when the
    // task is awaited and not at the call.
    co_return;
}

} // namespace quillon
