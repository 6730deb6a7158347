import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

// A read-only look at one prompt, with its folder, and the ways on from it.
FocusScope {
    id: root

    property var prompt
    signal closeRequested()
    signal copyRequested()
    signal editRequested()
    signal deleteRequested()

    readonly property PreviewPromptController controller: Dialogs.createPreviewController(root)

    focus: true

    DialogKeyFilter {
        scope: root
        handler: root.controller
    }
    Connections {
        target: root.controller
        function onCloseRequested() { root.closeRequested() }
        function onCopyRequested() { root.copyRequested() }
        function onEditRequested() { root.editRequested() }
        function onDeleteRequested() { root.deleteRequested() }
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 48

        Row {
            id: back
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            GlyphIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "back"
                size: 16
                color: backHover.hovered ? Theme.textPrimary : Theme.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Back"
                color: backHover.hovered ? Theme.textPrimary : Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            HoverHandler {
                id: backHover
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                onTapped: root.closeRequested()
            }
        }
        Text {
            anchors.centerIn: parent
            text: "Preview"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }

    Flickable {
        id: body
        objectName: "previewBody"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        // As tall as the prompt, up to the room above the actions: a short prompt keeps its
        // buttons right under it, a long one scrolls with the buttons still in view.
        height: Math.min(contentHeight, root.height - header.height - actions.height - footer.height - 12)
        contentHeight: bodyColumn.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: bodyColumn
            x: 20
            y: 16
            width: body.width - 40
            spacing: 12

            Text {
                Layout.fillWidth: true
                text: root.prompt ? root.prompt.title : ""
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Rectangle {
                visible: root.controller.folderName !== ""
                implicitWidth: chipRow.implicitWidth + 12
                implicitHeight: chipRow.implicitHeight + 6
                radius: 4
                color: Theme.selected
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 4
                    GlyphIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "folder"
                        size: 14
                        color: Theme.textSecondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.controller.folderName
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: contentText.implicitHeight + 24
                radius: 8
                color: Theme.inputFill
                border.width: 1
                border.color: Theme.border

                TextEdit {
                    id: contentText
                    x: 14
                    y: 12
                    width: parent.width - 28
                    // The text arrives once the layout has given the field its width: every
                    // width it passes through on the way (the first is negative) would lay a long
                    // prompt out again, line by line.
                    property bool sized: false
                    text: sized && root.prompt ? root.prompt.content : ""
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnPress: false
                    wrapMode: TextEdit.Wrap
                    color: Theme.textPrimary
                    selectionColor: Theme.selected
                    selectedTextColor: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    textFormat: TextEdit.PlainText
                    Component.onCompleted: {
                        sized = true
                        Dialogs.setLineHeight(textDocument, 1.5)
                    }
                }
            }
        }
    }

    Row {
        id: actions
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.top: body.bottom
        spacing: 8
        DialogButton {
            objectName: "previewCopyButton"
            kind: "primary"
            text: "Copy"
            iconName: "copy"
            onClicked: root.copyRequested()
        }
        DialogButton {
            objectName: "previewEditButton"
            text: "Edit"
            iconName: "edit"
            onClicked: root.editRequested()
        }
        DialogButton {
            objectName: "previewDeleteButton"
            kind: "destructive"
            text: "Delete"
            iconName: "trash"
            onClicked: root.deleteRequested()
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
            DialogKeyHint { keyLabel: "↵"; actionLabel: "Copy"; action: () => root.copyRequested() }
            DialogKeyHint { keyLabel: "Ctrl+E"; actionLabel: "Edit"; action: () => root.editRequested() }
            DialogKeyHint { keyLabel: "Ctrl+⌫"; actionLabel: "Delete"; action: () => root.deleteRequested() }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            DialogKeyHint { keyLabel: "←"; actionLabel: "Back"; action: () => root.closeRequested() }
            DialogKeyHint { keyLabel: "Esc"; actionLabel: "Close"; action: () => root.closeRequested() }
        }
    }

    Component.onCompleted: {
        controller.open(prompt)
        Qt.callLater(() => root.forceActiveFocus())
    }
}
