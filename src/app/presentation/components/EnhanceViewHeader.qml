import QtQuick
import Quillon

// The enhancement views' header: a "Back" link at the left, the enhance icon and the title in
// the middle, a hairline under it.
Item {
    id: header

    property string title: "Enhance Prompt"
    signal backClicked()

    height: 48

    Row {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "back"
            size: 16
            color: backHover.hovered ? Theme.textPrimary : Theme.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Back"
            color: backHover.hovered ? Theme.textPrimary : Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        HoverHandler {
            id: backHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler {
            onTapped: header.backClicked()
        }
    }
    Row {
        anchors.centerIn: parent
        spacing: 8
        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "enhance"
            size: 17
            strokeWidth: 1.8
            color: Theme.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: header.title
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
    }
}
