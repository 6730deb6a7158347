import QtQuick
import QtQuick.Controls.Basic
import Quillon

// A square icon button with a tooltip.
AbstractButton {
    id: control

    property string iconName
    property real iconSize: 18
    property color iconColor: Theme.textMuted
    property string tooltip

    implicitWidth: Math.max(28, iconSize + 10)
    implicitHeight: implicitWidth
    focusPolicy: Qt.NoFocus
    hoverEnabled: true

    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500

    contentItem: Item {
        GlyphIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.hovered ? Theme.textPrimary : control.iconColor
        }
    }

    background: Rectangle {
        radius: 6
        color: control.hovered ? Theme.hover : "transparent"
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
