import QtQuick
import QtQuick.Controls.Basic
import Quillon

// The folder banner's two modal questions: a new name for the folder, or whether to delete it.
// The palette behind is dimmed and takes no clicks while one is open.
Rectangle {
    id: question
    property string kind            // "rename" or "delete_"
    property string folderName
    signal cancelled()
    signal renamed(string name)
    signal deleted()

    color: Qt.rgba(0, 0, 0, Theme.isDarkMode ? 0.5 : 0.25)
    MouseArea { anchors.fill: parent; onClicked: question.cancelled() }

    function confirm() {
        if (kind === "rename")
            renamed(nameField.text)
        else
            deleted()
    }

    Rectangle {
        anchors.centerIn: parent
        width: 360
        height: body.implicitHeight + 40
        radius: 12
        color: Theme.surfaceRaised
        border.width: 1
        border.color: Theme.border
        MouseArea { anchors.fill: parent }   // clicks on the dialog stay in it

        Column {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20
            spacing: 14

            Text {
                width: parent.width
                text: question.kind === "rename" ? "Rename folder" : "Delete \"" + question.folderName + "\"?"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                visible: question.kind !== "rename"
                text: "Prompts in this folder will move to Uncategorised. They will not be deleted."
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            TextField {
                id: nameField
                objectName: "folderNameField"
                width: parent.width
                visible: question.kind === "rename"
                text: question.folderName
                placeholderText: "Folder name"
                placeholderTextColor: Theme.textHint
                maximumLength: Dialogs.maxFolderNameLength
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                leftPadding: 12
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                background: Rectangle {
                    radius: 8
                    color: Theme.inputFill
                    border.width: 1
                    border.color: nameField.activeFocus ? Theme.focus : Theme.border
                }
                onAccepted: question.confirm()
                Keys.onEscapePressed: question.cancelled()
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Repeater {
                    model: ["Cancel", question.kind === "rename" ? "Rename" : "Delete"]
                    Rectangle {
                        id: button
                        required property string modelData
                        required property int index
                        readonly property bool strong: index === 1
                        width: label.implicitWidth + 28
                        height: 32
                        radius: 8
                        color: strong ? (question.kind === "rename" ? Theme.textPrimary : "#FF453A") : Theme.buttonFill
                        border.width: strong ? 0 : 1
                        border.color: Theme.buttonBorder
                        opacity: buttonMouse.containsMouse ? 0.88 : 1
                        Text {
                            id: label
                            anchors.centerIn: parent
                            text: button.modelData
                            color: button.strong ? (question.kind === "rename" ? Theme.surface : "white") : Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                        MouseArea {
                            id: buttonMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: button.strong ? question.confirm() : question.cancelled()
                        }
                    }
                }
            }
        }
    }

    focus: true
    Keys.onEscapePressed: cancelled()
    Keys.onReturnPressed: confirm()
    Keys.onEnterPressed: confirm()
    Component.onCompleted: {
        if (kind === "rename") {
            nameField.forceActiveFocus()
            nameField.selectAll()
        } else {
            question.forceActiveFocus()
        }
    }
}
