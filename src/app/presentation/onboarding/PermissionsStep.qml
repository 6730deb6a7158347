import QtQuick
import QtQuick.Layouts
import Quillon

// Reading other applications' text needs the desktop's accessibility bus switched on. The
// step's controller checks, switches it on when asked and polls until it is.
OnboardingPage {
    id: page
    objectName: "permissionsStep"

    readonly property PermissionsStepController step: page.controller.createPermissionsStep(page)
    readonly property color grantedGreen: "#FF34C759"

    iconName: step.granted ? "check-circle" : "shield"
    iconColor: step.granted ? grantedGreen : Theme.accent
    title: step.granted ? "Permission Granted" : "Accessibility Permission"
    text: step.granted ? "Quillon can now read and insert text in other applications."
                       : "Quillon needs Accessibility access to read the text you select in other applications."

    Text {
        objectName: "missingLine"
        Layout.fillWidth: true
        visible: !page.step.granted
        text: "Your desktop's accessibility bus is switched off, so GTK and Qt applications do not share their selected text. Pasting prompts works without it. To switch it on later, choose \"Replay Onboarding\" in the tray menu."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    Text {
        objectName: "requestedLine"
        Layout.fillWidth: true
        visible: page.step.requested
        text: page.step.granted
              ? "Applications started before now need a restart to share their selected text."
              : "Quillon asked your desktop to switch accessibility on. Applications started before then need a restart to share their selected text."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    // The guide never ends here: a user who keeps the bus off goes on without the selection
    // reading, by the button or by Escape.
    focus: true
    Keys.onEscapePressed: if (!page.step.granted) page.controller.next()

    footer: Column {
        width: page.width
        spacing: 8

        // The way on without the bus above the page's button, which so stays where it was when
        // this one goes once access is granted.
        DialogButton {
            objectName: "continueWithoutButton"
            visible: !page.step.granted
            width: parent.width
            height: 40
            kind: "outlined"
            text: "Continue Without It"
            onClicked: page.controller.next()
        }
        DialogButton {
            objectName: page.step.granted ? "continueButton" : "grantButton"
            width: parent.width
            height: 40
            kind: "primary"
            text: page.step.granted ? "Continue" : "Grant Permission"
            onClicked: page.step.granted ? page.controller.next() : page.step.grant()
        }
    }
}
