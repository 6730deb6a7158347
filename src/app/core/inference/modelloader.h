#pragma once

#include "core/models/installedmodel.h"

#include <QCoroTask>

#include <memory>

namespace quillon {

/// Whatever the model engine returned for a loaded file. Only the engine that made it knows
/// its concrete type; everyone else just passes it on to the inference runner.
class ModelHandle
{
public:
    virtual ~ModelHandle() = default;
};

/// The model in memory, owned by the loader; strategies hand its handle to the runner.
struct LoadedModel
{
    std::shared_ptr<ModelHandle> modelHandle;

    friend bool operator==(const LoadedModel &, const LoadedModel &) = default;
};

/// Holds the one model of the process: loads the installed model on first use and keeps it.
class ModelLoader
{
public:
    virtual ~ModelLoader() = default;

    /// The loaded model, loading the installed one first if nothing is loaded yet.
    /// Throws ModelNotAvailableException (notInstalled, missing, sizeMismatch); load errors
    /// of the engine propagate unchanged and leave nothing loaded.
    [[nodiscard]] virtual QCoro::Task<LoadedModel> requireLoaded() = 0;

    /// Loads model and makes it the loaded one, then unloads the previous model. If the new
    /// file is missing, has the wrong size or fails to load, the previous model stays in use.
    [[nodiscard]] virtual QCoro::Task<void> swap(InstalledModel model) = 0;
};

} // namespace quillon
