import QtQuick
import QtQuick.Layouts
import Quillon

// The three hot-keys, each recorded anew by a click on its chip.
OnboardingPage {
    id: page
    objectName: "keybindingsStep"
    iconName: "keyboard"
    title: "Your Shortcuts"
    text: "These work from any application. Click a shortcut to change it."

    Repeater {
        model: ["openPalette", "saveNewPrompt", "enhanceText"]
        ShortcutCaptureRow {
            required property string modelData
            objectName: "captureRow_" + modelData
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 380
            action: modelData
            controller: page.controller.shortcuts
            toast: page.controller.toast
        }
    }

    footer: DialogButton {
        objectName: "nextButton"
        width: page.width
        height: 40
        kind: "primary"
        text: "Next"
        onClicked: page.controller.next()
    }
}
