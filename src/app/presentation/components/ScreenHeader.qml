import QtQuick
import Quillon

// The top bar of a screen shown in the palette's place: an icon, the title, and a close
// button at the right. Opaque, with the card's rounded corners, so the page scrolling under it
// stays hidden.
Item {
    id: root
    z: 1

    property string iconName
    property string title
    signal closeRequested()

    implicitHeight: 48

    Rectangle {
        anchors.fill: parent
        radius: 11
        color: Theme.surface
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: parent.height / 2
        color: Theme.surface
    }

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.iconName
            size: 16
            color: Theme.textMuted
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }
    DialogIconButton {
        objectName: "closeButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        iconName: "close"
        tooltip: "Close (Esc)"
        onClicked: root.closeRequested()
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
    }
}
