import QtQuick
import QtQuick.Controls.Basic
import Quillon

// The folder field with type-ahead suggestions from the existing folders. A name that matches
// no folder is created when the dialog saves.
Item {
    id: root

    property string initialFolderName
    property var folderNames: []
    readonly property alias field: field
    readonly property alias suggestionList: suggestionList
    readonly property alias model: suggestions
    signal folderChanged(var name)

    implicitHeight: 36

    FolderSuggestions {
        id: suggestions
        folderNames: root.folderNames
        onFolderChanged: (name) => root.folderChanged(name)
        // Choosing a suggestion or clearing changes the text from this side.
        onTextChanged: root.showText(text)
    }

    function choose(name) {
        suggestions.choose(name)
        field.forceActiveFocus()
        field.cursorPosition = field.text.length
    }

    function showText(text) {
        if (field.text === text)
            return
        field.text = text
        field.cursorPosition = text.length
    }

    Component.onCompleted: suggestions.setInitialText(root.initialFolderName)

    TextField {
        id: field
        objectName: "folderField"
        anchors.fill: parent
        leftPadding: 36
        rightPadding: suggestions.clearable ? 36 : 12
        placeholderText: "No folder (Uncategorised)"
        maximumLength: Dialogs.maxFolderNameLength
        placeholderTextColor: Theme.textHint
        color: Theme.textPrimary
        selectionColor: Theme.selected
        selectedTextColor: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 13
        verticalAlignment: TextInput.AlignVCenter

        onTextEdited: root.showText(suggestions.edit(text))
        onAccepted: suggestions.confirm()
        onActiveFocusChanged: if (!activeFocus) suggestions.hide()

        background: Rectangle {
            radius: 8
            color: Theme.inputFill
            border.width: field.activeFocus ? 1.5 : 1
            border.color: field.activeFocus ? Theme.focus : Theme.border
        }

        GlyphIcon {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "folder"
            size: 16
            color: Theme.textMuted
        }

        DialogIconButton {
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            visible: suggestions.clearable
            iconName: "close"
            iconSize: 14
            tooltip: "Clear folder"
            onClicked: {
                suggestions.clear()
                field.forceActiveFocus()
            }
        }
    }

    // Floats over the dialog, as wide as the field. It opens below the field, or above it when
    // the window has no room for it below.
    Popup {
        id: suggestionList
        objectName: "folderSuggestionList"

        // Measured when the list opens, once the dialog has its layout.
        property real spaceBelow: Number.MAX_VALUE
        onAboutToShow: spaceBelow = root.Window.height > 0
                                    ? root.Window.height - root.mapToItem(null, 0, root.height).y
                                    : Number.MAX_VALUE

        parent: field
        visible: suggestions.showing
        width: field.width
        y: spaceBelow >= implicitHeight + 4 + 8 ? field.height + 4 : -implicitHeight - 4
        padding: 4
        focus: false
        closePolicy: Popup.NoAutoClose

        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: -4
                anchors.leftMargin: -1
                anchors.rightMargin: -1
                radius: 10
                color: Theme.shadow
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Theme.surfaceRaised
                border.width: 1
                border.color: Theme.borderSelected
            }
        }

        contentItem: Column {
            Repeater {
                model: suggestions.suggestions
                delegate: Rectangle {
                    required property string modelData
                    width: suggestionList.availableWidth
                    height: 30
                    radius: 6
                    color: rowHover.hovered ? Theme.hover : "transparent"

                    GlyphIcon {
                        id: rowIcon
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        name: "folder"
                        size: 14
                        color: Theme.textMuted
                    }
                    Text {
                        anchors.left: rowIcon.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData
                        elide: Text.ElideRight
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    HoverHandler {
                        id: rowHover
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        // Choosing empties the list, which destroys this row: finish the tap first.
                        onTapped: Qt.callLater(root.choose, modelData)
                    }
                }
            }
        }
    }

    Component.onDestruction: suggestions.hide()
}
