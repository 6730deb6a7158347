import QtQuick
import Quillon

// The local model: the picker of the model views; the page moves on by itself once a model
// is installed or a good one already lies in the model folder.
Item {
    id: page
    objectName: "modelPickerStep"

    required property OnboardingScreenController controller
    readonly property ModelStepController step: page.controller.createModelStep(page)

    ModelPicker {
        anchors.fill: parent
    }
}
