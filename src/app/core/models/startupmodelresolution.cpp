/*
 * Loads the installed model at start-up and, when the loader reports it unavailable, makes one
 * attempt to adopt a file from disk before settling on recovery. The reclaim step comes in as a
 * callable; tryReclaimModelFromDisk does such a step through the install controller.
 */
#include "core/models/startupmodelresolution.h"

#include "core/errors/appexception.h"
#include "core/inference/inferenceerrors.h"
#include "core/inference/modelloader.h"
#include "core/models/modelinstallcontroller.h"

#include <QDebug>

namespace quillon {

QCoro::Task<std::optional<RecoveryState>> resolveStartupModel(ModelLoader &loader, ModelReclaim reclaim)
{
    // Holds the failure past its handler, since co_await is not allowed inside a catch block and
    // the reclaim has to be awaited.
    std::optional<ModelNotAvailableException> unavailable;
    try {
        co_await loader.requireLoaded();
        co_return std::nullopt;
    } catch (const ModelNotAvailableException &error) {
        unavailable = error;
    } catch (...) {
        qDebug().noquote() << "Model startup verification skipped (unexpected error): "
                                  + describeError(std::current_exception());
        co_return std::nullopt;
    }

    // A true result only says that a file was adopted, so the loader has to prove it by loading
    // again.
    if (co_await reclaim()) {
        try {
            co_await loader.requireLoaded();
            co_return std::nullopt;
        } catch (const ModelNotAvailableException &) {
            // The adopted file went too; the user recovers from the original failure.
        } catch (...) {
            // An adopted file that llama.cpp refuses must not stop start-up half-way either.
            qDebug().noquote() << "Model startup verification skipped (unexpected error): "
                                      + describeError(std::current_exception());
            co_return std::nullopt;
        }
    }
    // The optional is set on every path that gets here, because the other outcomes of the first
    // load return early.
    co_return recoveryStateForException(*unavailable);
}

QCoro::Task<bool> tryReclaimModelFromDisk(CatalogReader catalog, ModelInstallController &controller)
{
    try {
        const ModelCatalog loaded = co_await catalog();
        const std::optional<InstalledModel> adopted = co_await controller.tryAutoAdopt(loaded);
        if (!adopted)
            co_return false;
        qDebug().noquote() << "Reclaimed on-disk model at startup: " + adopted->modelId;
        co_return true;
    } catch (...) {
        qDebug().noquote() << "Startup model reclaim skipped (unexpected error): " + describeError(std::current_exception());
        co_return false;
    }
}

} // namespace quillon
