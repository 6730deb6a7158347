import QtQuick
import Quillon

// One hot-key: its combination in a chip that records a new one when tapped, then the
// action's name and what it does.
Item {
    id: row

    property string action
    property ShortcutController controller
    property var toast

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight

    ShortcutCapture {
        id: rowCapture
        action: row.action
        controller: row.controller
        toast: row.toast
    }

    Row {
        id: layout
        spacing: 14

        Rectangle {
            id: chip
            objectName: "shortcutChip"
            // Written out, a combination of three modifiers is wider than the usual chip.
            width: Math.max(130, chipText.implicitWidth + 24)
            // Space or Enter starts recording as a click does; on release, so that the key
            // itself is not taken for the new combination.
            activeFocusOnTab: true
            Keys.onReleased: (event) => {
                if (!rowCapture.recording && (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                              || event.key === Qt.Key_Enter)) {
                    rowCapture.startRecording()
                    event.accepted = true
                }
            }
            height: 30
            anchors.verticalCenter: parent.verticalCenter
            radius: 8
            color: Theme.inputFill
            border.width: rowCapture.recording ? 1 : 0
            border.color: Theme.borderSelected

            FocusRing {
                objectName: "focusRing"
                visible: chip.activeFocus && !rowCapture.recording
            }

            Text {
                id: chipText
                objectName: "shortcutChipText"
                anchors.centerIn: parent
                text: rowCapture.recording ? "Press keys…" : rowCapture.combination
                color: rowCapture.recording ? Theme.textSecondary : Theme.textPrimary
                font.family: "monospace"
                font.pointSize: 13
                horizontalAlignment: Text.AlignHCenter
            }

            MouseArea {
                anchors.fill: parent
                enabled: !rowCapture.recording
                cursorShape: Qt.PointingHandCursor
                onClicked: rowCapture.startRecording()
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                text: rowCapture.label
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pointSize: 13
                font.weight: Font.Medium
            }
            Text {
                text: rowCapture.description
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pointSize: 11
            }
        }
    }

    // Mounted only while recording: it takes every key press of the window.
    Loader {
        active: rowCapture.recording
        width: 0
        height: 0
        sourceComponent: ShortcutKeyRecorder {
            capture: rowCapture
        }
    }
}
