import QtQuick
import Quillon

// The local model: the picker of the model views; the page moves on by itself once a model
// is installed or a good one already lies in the model folder. A file of the user's own is
// named as loaded, and the user goes on from there.
Item {
    id: page
    objectName: "modelPickerStep"

    required property OnboardingScreenController controller
    readonly property ModelStepController step: page.controller.createModelStep(page)

    ModelPicker {
        anchors.fill: parent
        visible: page.step.loadedFileName === ""
    }

    Loader {
        anchors.fill: parent
        active: page.step.loadedFileName !== ""
        sourceComponent: OnboardingPage {
            objectName: "modelLoaded"
            controller: page.controller
            iconName: "check-circle"
            title: "Loaded " + page.step.loadedFileName
            text: "Quillon enhances your prompts with this model. You can choose another one later in Settings."
            footer: DialogButton {
                objectName: "modelLoadedContinueButton"
                width: page.width
                height: 40
                kind: "primary"
                text: "Continue"
                onClicked: page.step.proceed()
                Component.onCompleted: forceActiveFocus()
            }
        }
    }
}
