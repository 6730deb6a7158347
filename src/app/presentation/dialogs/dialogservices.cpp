/*
 * Collects what the dialogs need from the application container into one struct that each
 * controller can copy while all share the same services.
 */
#include "presentation/dialogs/dialogservices.h"

#include "presentation/providers/appcontainer.h"

namespace quillon {

DialogServices DialogServices::fromContainer(AppContainer &container)
{
    // Reference members must be bound here and cannot be rebound, so a DialogServices can be
    // copied but not assigned.
    return DialogServices{
        .repository = container.promptRepository(),
        .database = container.database(),
        .library = container.library(),
        .clipboard = container.clipboard(),
        .toast = container.toast(),
        .titleStrategy = container.titleStrategy(),
        .installedModel = container.installedModel(),
        .telemetry = container.telemetry(),
        .enhancement = container.enhancementModals(),
        .clock = container.clock(),
        .filePicker = container.filePicker(),
        .feedback = container.feedbackService(),
    };
}

} // namespace quillon
