import QtQuick
import QtQuick.Layouts
import Quillon

// Asks before a prompt is deleted for good.
FocusScope {
    id: root

    property var prompt
    signal cancelled()
    signal deleted()

    readonly property DeleteConfirmationController controller: Dialogs.createDeleteController(root)
    readonly property color destructiveRed: "#FF453A"

    focus: true

    DialogKeyFilter {
        scope: root
        handler: root.controller
    }
    Connections {
        target: root.controller
        function onCancelled() { root.cancelled() }
        function onDeleted() { root.deleted() }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 420)
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 56
            height: 56
            radius: 28
            color: Qt.rgba(1, 0x45 / 255, 0x3A / 255, 0.15)
            GlyphIcon {
                anchors.centerIn: parent
                name: "trash"
                size: 26
                color: root.destructiveRed
            }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            text: "Delete Prompt?"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            horizontalAlignment: Text.AlignHCenter
            text: "\u201C" + (root.prompt ? root.prompt.title : "") + "\u201D"
            elide: Text.ElideMiddle
            maximumLineCount: 1
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            text: "This action cannot be undone."
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 22
            spacing: 10
            DialogButton {
                Layout.preferredWidth: 120
                kind: "outlined"
                text: "Cancel"
                onClicked: root.cancelled()
            }
            DialogButton {
                Layout.preferredWidth: 120
                kind: "destructive"
                text: "Delete"
                onClicked: root.controller.requestDelete()
            }
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 14
            text: "Press Enter to delete, Esc to cancel"
            color: Theme.textHint
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
    }

    Component.onCompleted: {
        controller.open(prompt)
        Qt.callLater(() => root.forceActiveFocus())
    }
}
