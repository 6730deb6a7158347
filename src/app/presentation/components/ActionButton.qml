import QtQuick
import QtQuick.Controls.Basic
import Quillon

// The settings and about screens' small button: an icon and a label in a thin frame, lighter
// under the pointer.
AbstractButton {
    id: control

    property string iconName

    implicitWidth: row.implicitWidth + 20
    implicitHeight: 30
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            GlyphIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName !== ""
                name: control.iconName
                size: 14
                color: control.enabled ? Theme.textSecondary : Theme.textDisabled
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                color: control.enabled ? Theme.textPrimary : Theme.textDisabled
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }

    background: Rectangle {
        radius: 7
        border.width: 1
        border.color: Theme.buttonBorder
        color: control.hovered && control.enabled ? Theme.hover : Theme.buttonFill
        Behavior on color { ColorAnimation { duration: 100 } }
    }

    FocusRing {
        objectName: "focusRing"
        visible: control.visualFocus
        controlRadius: 7
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
