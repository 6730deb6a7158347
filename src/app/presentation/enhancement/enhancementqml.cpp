/*
 * Registers the controller in the QML module Quillon 1.0 as a type QML can name but not create,
 * with the message shown on an attempt.
 */
#include "presentation/enhancement/enhancementqml.h"

#include "presentation/enhancement/enhancementmodalcontroller.h"

#include <QQmlEngine>

namespace quillon {

void registerEnhancementTypes()
{
    qmlRegisterUncreatableType<EnhancementModalController>(
        "Quillon", 1, 0, "EnhancementModalController",
        QStringLiteral("EnhancementModalController is made by the view's opener"));
}

} // namespace quillon
