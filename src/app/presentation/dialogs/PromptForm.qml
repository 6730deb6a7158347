import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

// The form the save and edit dialogs share: title with the title button, the prompt with
// Copy Prompt and Enhance, the folder and the save button. The controller holds every rule.
Item {
    id: root

    required property var controller
    property string heading
    property string saveLabel
    // The folder block waits for the edit dialog's folder look-up.
    property bool folderReady: true
    readonly property alias titleField: titleField
    readonly property alias contentField: contentField
    readonly property Item folderSelector: folderLoader.item
    signal closeClicked()

    // Header
    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 48

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: root.heading
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        DialogIconButton {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            iconSize: 16
            tooltip: "Close"
            onClicked: root.closeClicked()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }

    ColumnLayout {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            TextField {
                id: titleField
                objectName: "titleField"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                text: root.controller.title
                onTextEdited: root.controller.title = text
                placeholderText: "Title (optional)"
                placeholderTextColor: Theme.textHint
                color: Theme.textPrimary
                selectionColor: Theme.selected
                selectedTextColor: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
                leftPadding: 12
                rightPadding: 12
                verticalAlignment: TextInput.AlignVCenter
                background: Rectangle {
                    radius: 8
                    color: Theme.inputFill
                    border.width: titleField.activeFocus ? 1.5 : 1
                    border.color: titleField.activeFocus ? Theme.focus : Theme.border
                }
            }
            GenerateTitleButton {
                id: titleButton
                objectName: "generateTitleButton"
                visible: root.controller.modelInstalled
                command: root.controller.hasContent ? () => root.controller.requestTitle() : null
                busy: root.controller.generatingTitle
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: "Prompt"
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                Text {
                    id: copyPrompt
                    text: "Copy Prompt"
                    color: copyHover.hovered ? Theme.textPrimary : Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    font.underline: copyHover.hovered
                    HoverHandler {
                        id: copyHover
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: root.controller.copyPrompt()
                    }
                }
            }

            ScrollView {
                id: contentScroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 60
                background: Rectangle {
                    radius: 8
                    color: Theme.inputFill
                    border.width: contentField.activeFocus ? 1.5 : 1
                    border.color: contentField.activeFocus ? Theme.focus : Theme.border
                }

                TextArea {
                    id: contentField
                    objectName: "contentField"
                    text: root.controller.content
                    onTextChanged: if (text !== root.controller.content) root.controller.content = text
                    placeholderText: "Enter your prompt..."
                    placeholderTextColor: Theme.textHint
                    color: Theme.textPrimary
                    selectionColor: Theme.selected
                    selectedTextColor: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    wrapMode: TextEdit.Wrap
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 10
                    bottomPadding: 10
                    background: null
                }
            }
        }

        EnhanceButton {
            Layout.alignment: Qt.AlignRight
            command: root.controller.hasContent ? () => root.controller.enhance() : null
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Loader {
                id: folderLoader
                Layout.fillWidth: true
                Layout.preferredHeight: 58
                active: root.folderReady
                sourceComponent: ColumnLayout {
                    spacing: 6
                    property alias selector: selector
                    Text {
                        text: "Folder"
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                    FolderSelector {
                        id: selector
                        Layout.fillWidth: true
                        Layout.preferredHeight: 36
                        initialFolderName: root.controller.folderName === null ? "" : root.controller.folderName
                        folderNames: root.controller.folderNames
                        onFolderChanged: (name) => root.controller.folderName = name
                    }
                }
            }

            DialogButton {
                Layout.alignment: Qt.AlignBottom
                Layout.preferredHeight: 36
                kind: "primary"
                text: root.saveLabel
                onClicked: root.controller.requestSave()
            }
        }
    }
}
