import QtQuick
import Quillon

// The bottom bar of a screen shown in the palette's place: the key that closes it. Opaque,
// with the card's rounded corners, so the page scrolling under it stays hidden.
Item {
    implicitHeight: 36
    z: 1

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: Theme.surface
    }
    Rectangle {
        width: parent.width
        height: parent.height / 2
        color: Theme.surface
    }

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.border
    }
    DialogKeyHint {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        keyLabel: "Esc"
        actionLabel: "Close"
    }
}
