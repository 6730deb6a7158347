/*
 * Builds enhancement controllers and wires them to the application's services. The factory given
 * at construction runs on every open(), so each controller gets its own set of services, including
 * its own history of fun messages. The services made from a container hold references to it, so it
 * must outlive both the factory and the controllers.
 */
#include "presentation/enhancement/enhancementmodals.h"

#include "core/enhancement/enhancementstrategy.h"
#include "core/services/clipboardservice.h"
#include "core/telemetry/telemetrysink.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/providers/installedmodelstate.h"
#include "presentation/toast/toast.h"

namespace quillon {

EnhancementModals::EnhancementModals(ServicesFactory services)
    : m_services(std::move(services))
{
}

EnhancementModals EnhancementModals::fromContainer(AppContainer &container)
{
    return EnhancementModals([&container] {
        EnhancementModalController::Services services;
        // The container owns the strategy and outlives every view.
        services.strategy = [&container] {
            // The deleter does nothing because the pointer is only borrowed; a default one would
            // delete the container's strategy.
            return std::shared_ptr<EnhancementStrategy>(&container.enhancementStrategy(), [](EnhancementStrategy *) {});
        };
        services.recordTelemetry = [&container](const EnhancementTelemetryEvent &event) {
            container.telemetry().trackEnhancement(event);
        };
        services.installedModelId = [&container]() -> std::optional<QString> {
            // Exceptions stop here, because modelId() calls this while a round is reporting and
            // has no handler of its own.
            try {
                if (const auto model = container.installedModel().current())
                    return model->modelId;
            } catch (...) {
                // An unreadable record counts as no model, as everywhere else.
            }
            return std::nullopt;
        };
        services.clock = container.environment().clock;
        services.copyToClipboard = [&container](const QString &text) { container.clipboard().copyToClipboard(text); };
        services.showInfoToast = [&container](const QString &message) { container.toast().showInfo(message); };
        return services;
    });
}

EnhancementModalController *EnhancementModals::open(const QString &text, EnhancementModalController::Handlers handlers,
                                                     QObject *parent) const
{
    // With a null parent, deleting the controller falls to the caller.
    return new EnhancementModalController(text, std::move(handlers), m_services(), parent);
}

} // namespace quillon
