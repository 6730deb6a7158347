import QtQuick
import QtQuick.Controls.Basic
import Quillon

// The sign-in page: the product's name, one button that signs in through the browser, and
// while the browser is out, a spinner with a way to let go of it.
Item {
    id: page

    required property QtObject controller
    readonly property color errorRed: "#EF4444"

    Column {
        anchors.centerIn: parent
        width: Math.min(320, page.width - 48)
        spacing: 0

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quillon"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pointSize: 24
            font.bold: true
        }
        Item { width: 1; height: 6 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Your best prompts, always ready."
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Item { width: 1; height: 28 }

        DialogButton {
            objectName: "signInButton"
            visible: !page.controller.signingIn
            width: parent.width
            // As tall as the waiting box that takes its place.
            height: 40
            kind: "primary"
            text: "Sign in"
            onClicked: page.controller.signIn()
        }

        Rectangle {
            objectName: "waitingBox"
            visible: page.controller.signingIn
            width: parent.width
            height: 40
            radius: 8
            color: Theme.buttonFill
            Row {
                anchors.centerIn: parent
                spacing: 10
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 16
                    color: Theme.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Waiting for browser..."
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }
        Item { width: 1; height: 10; visible: page.controller.signingIn }
        Text {
            objectName: "cancelLink"
            visible: page.controller.signingIn
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Cancel"
            color: cancelArea.containsMouse ? Theme.textPrimary : Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 13
            MouseArea {
                id: cancelArea
                anchors.fill: parent
                anchors.margins: -6
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: page.controller.cancel()
            }
        }

        Item { width: 1; height: 14; visible: errorText.visible }
        Text {
            id: errorText
            objectName: "errorText"
            visible: page.controller.error.length > 0
            width: parent.width
            text: page.controller.error
            textFormat: Text.PlainText
            color: page.errorRed
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Item { width: 1; height: 14; visible: noticeText.visible }
        Text {
            id: noticeText
            objectName: "noticeText"
            visible: page.controller.notice.length > 0
            width: parent.width
            text: page.controller.notice
            textFormat: Text.PlainText
            color: Theme.textMuted
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
