#pragma once

#include "core/models/installedmodel.h"

#include <QString>

#include <optional>

namespace quillon {

class ModelNotAvailableException;

/// Why the installed model cannot be used at start-up. The names are the telemetry's too.
enum class RecoveryCause { missing, sizeMismatch, hashMismatch };

/// "missing", "size_mismatch" or "hash_mismatch", as telemetry reports the cause.
[[nodiscard]] QString telemetryName(RecoveryCause cause);

/// What the recovery screen explains: the model that was expected and what is wrong with it.
struct RecoveryState
{
    InstalledModel lastKnown;
    RecoveryCause cause = RecoveryCause::missing;

    friend bool operator==(const RecoveryState &, const RecoveryState &) = default;
};

/// The recovery the failure calls for; none when nothing was ever installed.
[[nodiscard]] std::optional<RecoveryState> recoveryStateForException(const ModelNotAvailableException &error);

} // namespace quillon
