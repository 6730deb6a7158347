import QtQuick
import Quillon

// The brand, the main keys with what they do, settings and close.
Item {
    id: footer
    implicitHeight: 40

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 1
        color: Theme.border
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        BrandWatermark { anchors.verticalCenter: parent.verticalCenter }
        ShortcutHint {
            anchors.verticalCenter: parent.verticalCenter
            keyLabel: "Ctrl+N"; actionLabel: "New"
            onClicked: CommandPalette.showSaveModal("")
        }
        ShortcutHint {
            anchors.verticalCenter: parent.verticalCenter
            keyLabel: "→"; actionLabel: "Preview"
            onClicked: CommandPalette.previewSelectedPrompt()
        }
        ShortcutHint {
            anchors.verticalCenter: parent.verticalCenter
            keyLabel: "Ctrl+E"; actionLabel: "Edit"
            onClicked: CommandPalette.editSelectedPrompt()
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Item {
            objectName: "settingsButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: settingsMouse.containsMouse ? Theme.hover : "transparent"
            }
            Icon {
                anchors.centerIn: parent
                size: 16
                name: "settings"
                color: settingsMouse.containsMouse ? Theme.textSecondary : Theme.textMuted
            }
            MouseArea {
                id: settingsMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: CommandPalette.showDialogNamed("settings")
            }
        }
        ShortcutHint {
            anchors.verticalCenter: parent.verticalCenter
            keyLabel: "Esc"; actionLabel: "Close"
            onClicked: CommandPalette.hideWindow()
        }
    }
}
