import QtQuick
import QtQuick.Controls.Basic
import Quillon

// The search icon and field over a thin line. Every key goes to the palette first; what it
// leaves is ordinary typing.
Item {
    id: bar
    property alias field: input
    implicitHeight: 56

    Icon {
        id: searchIcon
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        size: 20
        name: "search"
        color: Theme.textMuted
    }

    TextField {
        id: input
        objectName: "searchField"
        anchors.left: searchIcon.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        background: null
        placeholderText: "Search prompts..."
        placeholderTextColor: Theme.textMuted
        color: Theme.textPrimary
        selectionColor: Theme.selected
        selectedTextColor: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 16
        text: CommandPalette.searchText
        onTextEdited: CommandPalette.searchText = text
        onAccepted: CommandPalette.submitSearch()
        Keys.onPressed: (event) => {
            event.accepted = CommandPalette.handleKey(event.key, event.modifiers, event.isAutoRepeat)
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }
}
