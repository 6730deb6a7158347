// The container's model installation cells, kept apart from the rest of the wiring.

#include "presentation/providers/appcontainer.h"

#include "core/errors/appexception.h"
#include "core/models/hardwareeligibility.h"
#include "core/models/modelinstallcontroller.h"
#include "presentation/models/modelscreens.h"
#include "presentation/providers/installedmodelstate.h"

#include <QDebug>
#include <QDir>

namespace quillon {

namespace {

// Lists the ids in catalogue order. A catalogue that failed to load gives an empty list instead of
// an error, so the install controller can still be built.
QStringList catalogueIds(const Result<ModelCatalog> &catalog)
{
    QStringList ids;
    if (catalog.isSuccess()) {
        for (const ModelCatalogEntry &entry : catalog.value().entries)
            ids.append(entry.id);
    }
    return ids;
}

} // namespace

ModelInstallController &AppContainer::modelInstallController()
{
    if (!m_modelInstallController) {
        // Both callbacks below share this pointer, so a model set by the controller is what the
        // loader reads at its next load. The state is declared before the controller and outlives
        // it.
        InstalledModelState *installed = &installedModel();
        ModelInstallController::Services services{
            .modelDirectory =
                [directory = modelsDirectory()] {
                    // Created each time the controller asks, so a folder deleted while the
                    // application runs is made again before use.
                    QDir().mkpath(directory);
                    return directory;
                },
            .downloads = modelDownloadService(),
            .loader = modelLoader(),
            .installedModel = [installed] { return installed->current(); },
            .setInstalledModel = [installed](const InstalledModel &model) { installed->set(model); },
            .preferences = preferences(),
            .telemetry = telemetry(),
            .clock = clock(),
            .catalogueIds = catalogueIds(modelCatalog()),
        };
        m_modelInstallController = std::make_unique<ModelInstallController>(std::move(services));
    }
    return *m_modelInstallController;
}

ModelScreens &AppContainer::modelScreens()
{
    if (!m_modelScreens) {
        // A failed catalogue becomes an error value carrying its message, so the screens can still
        // be built and have something to show.
        const Result<ModelCatalog> &catalog = modelCatalog();
        AsyncValue<ModelCatalog> loaded = catalog.isSuccess() ? AsyncValue<ModelCatalog>::data(catalog.value())
                                                              : AsyncValue<ModelCatalog>::error(catalog.error().message());
        // Stays 0 when the reading throws. Catching everything here keeps a memory failure from
        // stopping the model screens as a whole.
        int machineRamGb = 0;
        try {
            machineRamGb = systemInfo().totalRamGb();
        } catch (...) {
            // Nothing can be offered on a machine whose memory is unknown: the picker says so.
            qDebug().noquote() << "Reading the machine's memory failed: " + describeError(std::current_exception());
        }
        // Unlike the install controller's callback, this one only names the folder and does not
        // create it.
        ModelScreens::Services services{
            .controller = modelInstallController(),
            .installed = installedModel(),
            .filePicker = filePicker(),
            .modelDirectory = [directory = modelsDirectory()] { return directory; },
            .root = appRootState(),
        };
        m_modelScreens = std::make_unique<ModelScreens>(std::move(services), std::move(loaded), machineRamGb);
    }
    return *m_modelScreens;
}

} // namespace quillon
