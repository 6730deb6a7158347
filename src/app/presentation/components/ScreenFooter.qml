import QtQuick
import Quillon

// The bottom bar of a screen shown in the palette's place: the key that closes it.
Item {
    implicitHeight: 36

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
