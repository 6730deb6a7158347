import QtQuick
import QtQuick.Layouts
import Quillon

// Reads prompts from a Markdown or CSV file the user picks, treating duplicates as the chosen
// mode says.
ImportExportFrame {
    id: root

    readonly property ImportModalController controller: Dialogs.createImportController(root)

    title: "Import Prompts"
    iconName: "import"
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
        text: "Import prompts from a Markdown or CSV file"
        wrapMode: Text.Wrap
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: Font.Medium
    }
    Text {
        Layout.topMargin: 4
        text: "Duplicate handling"
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    Repeater {
        model: root.controller.modes
        delegate: Rectangle {
            id: option
            required property var modelData
            required property int index
            readonly property bool selected: root.controller.selectedMode === index
            objectName: "importMode" + index
            Layout.fillWidth: true
            implicitHeight: optionText.implicitHeight + 10
            radius: 6
            color: selected ? Theme.selected : (optionHover.hovered ? Theme.hover : "transparent")

            Rectangle {
                id: radio
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                radius: 8
                color: "transparent"
                border.width: option.selected ? 5 : 1.5
                border.color: option.selected ? Theme.accent : Theme.textMuted
            }
            Column {
                id: optionText
                anchors.left: radio.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    text: option.modelData.label
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                Text {
                    width: parent.width
                    text: option.modelData.description
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            HoverHandler {
                id: optionHover
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                onTapped: root.controller.selectedMode = option.index
            }
        }
    }
    DialogButton {
        objectName: "importButton"
        Layout.fillWidth: true
        Layout.topMargin: 8
        kind: "primary"
        enabled: !root.controller.importing
        text: root.controller.importing ? "Importing..." : "Import from Markdown or CSV"
        iconName: root.controller.importing ? "" : "import"
        onClicked: root.controller.requestImport()
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 14
            visible: root.controller.importing
            size: 14
            color: Theme.textDisabled
        }
    }

    // An import that changed nothing, kept in view until the dialog closes or imports again.
    Row {
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: root.controller.unchangedOutcome !== ""
        spacing: 8
        GlyphIcon {
            name: "info"
            size: 16
            color: Theme.textSecondary
        }
        Text {
            objectName: "importUnchangedOutcome"
            width: parent.width - 24
            text: root.controller.unchangedOutcome
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    Component.onCompleted: Qt.callLater(() => root.forceActiveFocus())
}
