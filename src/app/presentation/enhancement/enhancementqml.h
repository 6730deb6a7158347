#pragma once

namespace quillon {

/// Makes EnhancementModalController known to QML, so EnhancementModal.qml can type its
/// controller property. The controller is only ever made in C++, by whoever opens the view.
void registerEnhancementTypes();

} // namespace quillon
