/*
 * Translates a failed model load into what the recovery screen shows, and a recovery cause into
 * its telemetry word.
 */
#include "core/models/recoverystate.h"

#include "core/inference/inferenceerrors.h"

namespace quillon {

QString telemetryName(RecoveryCause cause)
{
    switch (cause) {
    case RecoveryCause::missing:
        return QStringLiteral("missing");
    case RecoveryCause::sizeMismatch:
        return QStringLiteral("size_mismatch");
    case RecoveryCause::hashMismatch:
        return QStringLiteral("hash_mismatch");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

std::optional<RecoveryState> recoveryStateForException(const ModelNotAvailableException &error)
{
    // Checked before the switch because the cases below dereference lastKnown. A size mismatch
    // with no known model therefore gives no recovery.
    if (!error.lastKnown())
        return std::nullopt;
    switch (error.cause()) {
    case ModelNotAvailableCause::notInstalled:
        return std::nullopt;
    case ModelNotAvailableCause::missing:
        return RecoveryState{*error.lastKnown(), RecoveryCause::missing};
    case ModelNotAvailableCause::sizeMismatch:
        return RecoveryState{*error.lastKnown(), RecoveryCause::sizeMismatch};
    case ModelNotAvailableCause::hashMismatch:
        return RecoveryState{*error.lastKnown(), RecoveryCause::hashMismatch};
    }
    return std::nullopt;
}

} // namespace quillon
