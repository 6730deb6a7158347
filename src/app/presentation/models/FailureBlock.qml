import QtQuick
import QtQuick.Layouts
import Quillon

// What the picker shows after a failed install: why, and the two ways on.
ColumnLayout {
    id: root

    required property string message
    signal retryRequested()
    signal pickDifferentRequested()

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
}
