#pragma once

#include "core/inference/modelloader.h"
#include "core/models/modeldownloadservice.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace quillon::test {

/// A download service whose downloads do nothing by themselves: the test sends their events.
class ScriptedDownloads final : public ModelDownloadService
{
public:
    std::shared_ptr<ModelDownloadHandle> start(const ModelCatalogEntry &entry) override
    {
        if (current && !current->hasEnded())
            throw ConcurrentDownloadException();
        current = std::make_shared<ModelDownloadHandle>(entry);
        started.append(entry.id);
        return current;
    }

    std::shared_ptr<ModelDownloadHandle> current;
    QStringList started;
};

/// A loader that records swaps and fails them on request; nothing is ever really loaded.
class RecordingLoader final : public ModelLoader
{
public:
    QCoro::Task<LoadedModel> requireLoaded() override { co_return LoadedModel{}; }
    QCoro::Task<void> swap(InstalledModel model) override
    {
        swaps.append(model.installPath);
        if (failSwaps)
            throw std::runtime_error("the file does not load");
        co_return;
    }

    QStringList swaps;
    bool failSwaps = false;
};

} // namespace quillon::test
