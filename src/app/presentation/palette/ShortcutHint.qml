import QtQuick
import Quillon

// A key cap and what the key does; clickable when given an action.
Item {
    id: hint
    property string keyLabel
    property string actionLabel
    property bool clickable: true
    signal clicked()

    implicitWidth: layout.implicitWidth
    implicitHeight: 22

    Row {
        id: layout
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(keyText.implicitWidth + 10, 18)
            height: 18
            radius: 4
            color: Theme.selected
            Text {
                id: keyText
                anchors.centerIn: parent
                text: hint.keyLabel
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 10
                font.weight: Font.Medium
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: hint.actionLabel
            color: mouse.containsMouse ? Theme.textSecondary : Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: hint.clickable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: hint.clicked()
    }
}
