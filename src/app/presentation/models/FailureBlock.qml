import QtQuick
import QtQuick.Layouts
import Quillon

// What the picker shows after a failed install: why, and the ways on, among them a file the
// user already has (the way out when there is no network).
ColumnLayout {
    id: root

    required property string message
    property string ownFileError
    property bool checkingOwnFile
    signal retryRequested()
    signal pickDifferentRequested()
    signal ownFileRequested()

    spacing: 12

    Text {
        objectName: "failureMessage"
        Layout.fillWidth: true
        text: root.message
        wrapMode: Text.Wrap
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        DialogButton {
            objectName: "pickDifferentButton"
            Layout.fillWidth: true
            kind: "outlined"
            text: "Pick a different model"
            onClicked: root.pickDifferentRequested()
        }
        DialogButton {
            objectName: "tryAgainButton"
            Layout.fillWidth: true
            kind: "primary"
            text: "Try again"
            onClicked: root.retryRequested()
        }
    }
    DialogButton {
        objectName: "failureOwnFileButton"
        Layout.fillWidth: true
        kind: "outlined"
        enabled: !root.checkingOwnFile
        text: root.checkingOwnFile ? "Checking the file..." : "Use a model file from this computer…"
        onClicked: root.ownFileRequested()
    }
    Text {
        objectName: "failureOwnFileError"
        Layout.fillWidth: true
        visible: root.ownFileError !== ""
        text: root.ownFileError
        wrapMode: Text.Wrap
        color: "#EF4444"
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
