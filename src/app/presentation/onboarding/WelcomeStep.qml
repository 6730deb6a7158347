import QtQuick
import Quillon

OnboardingPage {
    id: page
    objectName: "welcomeStep"
    iconName: "quill"
    title: "Welcome to Quillon"
    text: "Every prompt you use should be your best prompt.\nSave, search, and retrieve your prompts instantly."
    footer: DialogButton {
        objectName: "getStartedButton"
        width: page.width
        height: 40
        kind: "primary"
        text: "Get Started"
        onClicked: page.controller.next()
    }
}
