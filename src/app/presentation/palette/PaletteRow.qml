import QtQuick
import QtQuick.Controls.Basic
import Quillon

// One row of the palette list. The kind decides what it shows: a prompt (title over content,
// its folder chip and a copy button), a folder or "All Folders" (name, count, chevron), or one
// of the two enhancement rows (icon, caption over the captured text).
Rectangle {
    id: row

    required property int index
    required property string kind
    required property string title
    required property string subtitle
    required property var promptCount
    required property string folderName

    readonly property bool selected: index === CommandPalette.selectedIndex
    readonly property bool enhanceRow: kind === "selection" || kind === "manualEnhance"
    readonly property bool hovered: mouse.containsMouse || copyButton.hovered

    height: 66
    radius: 10
    color: {
        if (enhanceRow)
            return selected ? Theme.selected : hovered ? Theme.hoverSubtle : "transparent"
        return selected ? Theme.selected : hovered ? Theme.hover : "transparent"
    }
    border.width: enhanceRow ? (selected ? 1.5 : 0) : (selected || hovered ? 1 : 0)
    border.color: enhanceRow ? Theme.textPrimary : selected ? Theme.accent : Theme.border

    Behavior on color { enabled: row.enhanceRow; ColorAnimation { duration: 150 } }
    Behavior on border.width { enabled: row.enhanceRow; NumberAnimation { duration: 150 } }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: CommandPalette.activateRow(row.index)
    }

    Icon {
        id: leadingIcon
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        size: 20
        name: row.kind === "prompt" ? "prompt"
            : row.kind === "allFolders" ? "folders"
            : row.kind === "folder" ? "folder" : "sparkles"
        color: row.enhanceRow
               ? (row.selected ? Theme.textPrimary : Theme.textMuted)
               : Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.6)
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        FolderNameChip {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.kind === "prompt" && row.folderName.length > 0
            name: row.folderName
            size: 10
            // The chip's usual fill is the selected row's own colour.
            fill: row.selected ? Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.75) : Theme.selected
            maximumWidth: 140
        }

        Item {
            id: copyButton
            property bool hovered: copyMouse.containsMouse
            visible: row.kind === "prompt"
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: copyButton.hovered ? Theme.hover : "transparent"
            }
            Icon {
                anchors.centerIn: parent
                size: 18
                name: "copy"
                color: copyButton.hovered ? Theme.textPrimary : Theme.textMuted
            }
            MouseArea {
                id: copyMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: CommandPalette.copyPromptAt(row.index)
            }
            ToolTip.visible: copyButton.hovered
            ToolTip.delay: 500
            ToolTip.text: "Copy prompt"
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.kind === "folder" && row.promptCount !== undefined && row.promptCount !== null
            text: visible ? row.promptCount : ""
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.kind === "folder" || row.kind === "allFolders"
            size: 18
            name: "chevron-right"
            color: Theme.textMuted
        }
    }

    Column {
        anchors.left: leadingIcon.right
        anchors.leftMargin: 12
        anchors.right: trailing.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Text {
            width: parent.width
            text: row.kind === "selection" ? "Enhance prompt"
                : row.kind === "manualEnhance" ? "Enhance a prompt"
                : row.kind === "allFolders" ? "All Folders" : row.title
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            width: parent.width
            visible: text.length > 0
            text: row.kind === "manualEnhance" ? "Type or paste a prompt to enhance" : row.subtitle
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
