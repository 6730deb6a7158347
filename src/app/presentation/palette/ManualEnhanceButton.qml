import QtQuick
import QtQuick.Controls.Basic
import Quillon

// The manual entry's submit: accent-coloured, and Enter or Space with any modifiers press it.
AbstractButton {
    id: control

    text: "Enhance"
    implicitHeight: 34
    leftPadding: 14
    rightPadding: 16
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Keys.onReturnPressed: (event) => activateByKey(event)
    Keys.onEnterPressed: (event) => activateByKey(event)
    Keys.onSpacePressed: (event) => activateByKey(event)
    function activateByKey(event) {
        if (!event.isAutoRepeat)
            control.clicked()
    }

    contentItem: Row {
        spacing: 6
        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "enhance"
            size: 15
            color: Theme.onAccent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            color: Theme.onAccent
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }

    background: Rectangle {
        radius: 8
        color: control.hovered ? Qt.darker(Theme.accent, Theme.isDarkMode ? 0.85 : 1.12) : Theme.accent
        border.width: control.activeFocus ? 2 : 0
        border.color: Theme.focus

        // The soft shadow that goes with keyboard focus.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 3
            border.color: Qt.rgba(Theme.focus.r, Theme.focus.g, Theme.focus.b, 0.25)
            visible: control.activeFocus
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
