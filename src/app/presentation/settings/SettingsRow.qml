import QtQuick
import Quillon

// A labelled row of the settings: the label at the left, its control at the right.
Item {
    id: row

    property string label
    default property alias control: slot.data

    implicitHeight: Math.max(36, slot.childrenRect.height + 8)

    Text {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    Item {
        id: slot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
