import QtQuick
import Quillon

// A key cap and what the key does; with an action, the whole hint can be clicked.
Row {
    id: root

    property string keyLabel
    property string actionLabel
    property var action: null

    spacing: 6

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(18, keyText.implicitWidth + 10)
        height: 18
        radius: 4
        color: Theme.selected
        Text {
            id: keyText
            anchors.centerIn: parent
            text: root.keyLabel
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 10
            font.weight: Font.Medium
        }
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.actionLabel
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 11
    }

    TapHandler {
        enabled: root.action !== null
        onTapped: root.action()
    }
    HoverHandler {
        enabled: root.action !== null
        cursorShape: Qt.PointingHandCursor
    }
}
