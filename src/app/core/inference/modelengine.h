#pragma once

#include "core/inference/modelloader.h"
#include "core/models/installedmodel.h"

#include <QCoroTask>

#include <memory>

namespace quillon {

/// Turns a model file into something the inference runner can run, and frees it again.
class ModelEngine
{
public:
    virtual ~ModelEngine() = default;

    /// Loads the file at model.installPath. Load errors propagate unchanged.
    [[nodiscard]] virtual QCoro::Task<std::shared_ptr<ModelHandle>> load(InstalledModel model) = 0;
    /// Frees what load returned; the handle must come from this engine's load.
    [[nodiscard]] virtual QCoro::Task<void> unload(std::shared_ptr<ModelHandle> handle) = 0;
};

} // namespace quillon
