#pragma once

#include "presentation/enhancement/enhancementmodalcontroller.h"

#include <functional>

namespace quillon {

class AppContainer;

/// Opens enhancement views. Every opener shares the same services and says only what closing,
/// accepting and saving mean for it.
class EnhancementModals final
{
public:
    using ServicesFactory = std::function<EnhancementModalController::Services()>;

    explicit EnhancementModals(ServicesFactory services);

    /// The container's strategy, telemetry, clipboard, toasts and installed model.
    [[nodiscard]] static EnhancementModals fromContainer(AppContainer &container);

    /// A new view's controller on text, owned by parent. The caller shows it and calls
    /// markClosed() when it takes the view down.
    [[nodiscard]] EnhancementModalController *open(const QString &text, EnhancementModalController::Handlers handlers,
                                                   QObject *parent) const;

private:
    ServicesFactory m_services;
};

} // namespace quillon
