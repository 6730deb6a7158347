import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

// Where the user types or pastes a prompt to enhance when nothing was selected anywhere.
// The typed text lives in the palette, so it survives going back and returning.
FocusScope {
    id: root

    readonly property alias field: field
    readonly property color errorRed: "#FF453A"

    focus: true

    function focusField() {
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }

    Connections {
        target: CommandPalette
        function onFocusManualInputRequested() { Qt.callLater(root.focusField) }
    }
    Component.onCompleted: Qt.callLater(root.focusField)

    EnhanceViewHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        onBackClicked: CommandPalette.hideManualEnhanceInput()
    }

    ColumnLayout {
        anchors.top: header.bottom
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 8

        Text {
            Layout.alignment: Qt.AlignRight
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
                onTapped: CommandPalette.copyPromptToClipboard(CommandPalette.manualInputText)
            }
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            background: Rectangle {
                radius: 8
                color: Theme.inputFill
                border.width: field.activeFocus ? 1.5 : 1
                border.color: CommandPalette.manualInputError !== "" ? root.errorRed
                            : field.activeFocus ? Theme.focus : Theme.border
            }

            TextArea {
                id: field
                objectName: "manualInputField"
                text: CommandPalette.manualInputText
                onTextChanged: if (text !== CommandPalette.manualInputText) CommandPalette.manualInputText = text
                placeholderText: "Type or paste your prompt here..."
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
                // Enter makes a new line here; Tab moves on to the Enhance button.
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: enhanceButton
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                Layout.fillWidth: true
                text: CommandPalette.manualInputError
                visible: text !== ""
                color: root.errorRed
                font.family: Theme.fontFamily
                font.pixelSize: 12
                elide: Text.ElideRight
            }
            Item {
                Layout.fillWidth: true
                visible: CommandPalette.manualInputError === ""
            }
            ManualEnhanceButton {
                id: enhanceButton
                onClicked: CommandPalette.submitManualEnhancement()
            }
        }
    }

    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 40

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            DialogKeyHint {
                keyLabel: "Esc"
                actionLabel: "Back"
                action: () => CommandPalette.hideManualEnhanceInput()
            }
            DialogKeyHint {
                keyLabel: "Tab"
                actionLabel: "Navigate"
            }
        }
        DialogKeyHint {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            keyLabel: "↵"
            actionLabel: "Enhance"
            action: () => CommandPalette.submitManualEnhancement()
        }
    }
}
