import QtQuick
import Quillon

// The app root. The palette and the other screens take its place as they arrive.
Item {
    id: root
    anchors.fill: parent

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 8
        radius: 18
        color: Theme.surface
        border.color: Theme.border
        border.width: 1

        Text {
            anchors.centerIn: parent
            text: "Quillon"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 28
            font.weight: Font.DemiBold
        }
    }
}
