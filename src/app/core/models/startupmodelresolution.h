#pragma once

#include "core/models/modelcatalog.h"
#include "core/models/recoverystate.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace quillon {

class ModelInstallController;
class ModelLoader;

/// Tries to adopt a good model file left in the model folder; true when one was adopted.
using ModelReclaim = std::function<QCoro::Task<bool>()>;

/// Start-up's check of the installed model: loads it, and when its file is missing or damaged
/// first tries to reclaim one from disk. Returns the recovery the user must go through, or
/// none when the model loaded, when none was ever installed, or when something unexpected went
/// wrong (logged: start-up is never blocked by this check).
[[nodiscard]] QCoro::Task<std::optional<RecoveryState>> resolveStartupModel(ModelLoader &loader, ModelReclaim reclaim);

/// Reads the catalogue; throws when it cannot be loaded.
using CatalogReader = std::function<QCoro::Task<ModelCatalog>()>;

/// Adopts a model file of the model folder that matches a catalogue entry (logged); false when
/// nothing matched or anything failed (logged too).
[[nodiscard]] QCoro::Task<bool> tryReclaimModelFromDisk(CatalogReader catalog, ModelInstallController &controller);

} // namespace quillon
