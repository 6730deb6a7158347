#pragma once

#include "core/inference/modelloader.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class Filesystem;
class ModelEngine;

/// The loader of the process. Only one load runs at a time: a requireLoaded that finds a first
/// load already running shares its outcome instead of loading the same file again, and a swap
/// waits for whatever load is running before it starts its own.
class DefaultModelLoader final : public ModelLoader
{
public:
    /// Reads the installed-model cell at the moment of the call.
    using InstalledModelReader = std::function<QCoro::Task<std::optional<InstalledModel>>()>;

    DefaultModelLoader(InstalledModelReader installedModel, std::shared_ptr<Filesystem> filesystem,
                       std::shared_ptr<ModelEngine> engine);
    ~DefaultModelLoader() override;

    [[nodiscard]] QCoro::Task<LoadedModel> requireLoaded() override;
    [[nodiscard]] QCoro::Task<void> swap(InstalledModel model) override;

private:
    enum class LoadKind { installed, swap };
    struct LoadInFlight
    {
        LoadKind kind;
        QFuture<LoadedModel> outcome;
    };
    class InFlightScope;

    [[nodiscard]] QCoro::Task<LoadedModel> loadInstalled();
    /// Throws ModelNotAvailableException (missing, sizeMismatch) with model as lastKnown.
    void checkFile(const InstalledModel &model) const;

    InstalledModelReader m_installedModel;
    std::shared_ptr<Filesystem> m_filesystem;
    std::shared_ptr<ModelEngine> m_engine;
    std::optional<LoadedModel> m_loaded;
    std::optional<LoadInFlight> m_inFlight;
};

} // namespace quillon
