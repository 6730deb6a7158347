import QtQuick
import Quillon

// The settings section for the three hot-keys.
Column {
    id: section

    property ShortcutController controller
    property var toast

    spacing: 12

    Text {
        text: "Click a shortcut, then press the new keys. Esc cancels."
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pointSize: 11
    }

    Repeater {
        model: section.controller ? section.controller.actions : []
        delegate: ShortcutCaptureRow {
            required property string modelData
            action: modelData
            controller: section.controller
            toast: section.toast
        }
    }

    Item {
        id: restoreButton
        objectName: "restoreDefaultsButton"
        width: restoreLayout.implicitWidth + 16
        height: restoreLayout.implicitHeight + 10
        activeFocusOnTab: true
        Keys.onSpacePressed: section.controller.requestRestoreDefaults()
        Keys.onReturnPressed: section.controller.requestRestoreDefaults()
        Keys.onEnterPressed: section.controller.requestRestoreDefaults()

        FocusRing {
            objectName: "focusRing"
            visible: restoreButton.activeFocus
            controlRadius: 6
        }

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: restoreArea.containsMouse ? Theme.hover : "transparent"
        }

        Row {
            id: restoreLayout
            anchors.centerIn: parent
            spacing: 6

            Text {
                text: "↺"
                color: Theme.accent
                font.pointSize: 12
            }
            Text {
                text: "Restore defaults"
                // The accent is too light for text on the light surfaces.
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pointSize: 12
            }
        }

        MouseArea {
            id: restoreArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: section.controller.requestRestoreDefaults()
        }
    }
}
