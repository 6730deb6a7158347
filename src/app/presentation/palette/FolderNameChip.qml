import QtQuick
import Quillon

// A folder's name as a small pill: the folder icon and the name, in the secondary text colour.
Rectangle {
    id: chip
    property string name
    property int size: 10
    property real maximumWidth: 200
    /// The pill's fill; rows drawn in the same colour give it a contrasting one.
    property color fill: Theme.selected

    implicitWidth: Math.min(content.implicitWidth + 12, maximumWidth)
    implicitHeight: size + 10
    width: implicitWidth
    height: implicitHeight
    radius: 4
    color: fill

    Row {
        id: content
        anchors.left: parent.left
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            size: chip.size + 2
            name: "folder"
            color: Theme.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, chip.maximumWidth - chip.size - 18)
            text: chip.name
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: chip.size
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
    }
}
