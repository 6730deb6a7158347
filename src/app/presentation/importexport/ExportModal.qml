import QtQuick
import QtQuick.Layouts
import Quillon

// Writes the whole library to a Markdown file the user picks.
ImportExportFrame {
    id: root

    readonly property ExportModalController controller: Dialogs.createExportController(root)

    title: "Export Prompts"
    iconName: "export"
    focus: true

    DialogKeyFilter {
        scope: root
        handler: root.controller
    }
    Connections {
        target: root.controller
        function onCloseRequested() { root.closeRequested() }
    }

    Text {
        Layout.fillWidth: true
        text: "Export all prompts and folders to a Markdown file"
        wrapMode: Text.Wrap
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    Text {
        Layout.fillWidth: true
        text: "The exported file can be opened in any text editor and imported back later."
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    DialogButton {
        objectName: "exportButton"
        Layout.fillWidth: true
        Layout.topMargin: 8
        kind: "primary"
        enabled: !root.controller.exporting
        text: root.controller.exporting ? "Exporting..." : "Export to Markdown"
        iconName: root.controller.exporting ? "" : "export"
        onClicked: root.controller.requestExport()
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 14
            visible: root.controller.exporting
            size: 14
            color: Theme.textDisabled
        }
    }

    Component.onCompleted: Qt.callLater(() => root.forceActiveFocus())
}
