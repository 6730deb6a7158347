import QtQuick
import QtQuick.Controls.Basic
import Quillon

// An on/off switch that shows a cell and asks for a change when clicked; the cell decides,
// so the switch follows changes made anywhere.
AbstractButton {
    id: control

    property bool on

    implicitWidth: 36
    implicitHeight: 20
    hoverEnabled: true
    // Space toggles it as it does any button; Enter too, as in the desktop's own settings.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: height / 2
        color: control.on ? (control.enabled ? Theme.accent : Theme.textDisabled) : Theme.selected
        border.width: control.on ? 0 : 1
        border.color: Theme.buttonBorder
        Behavior on color { ColorAnimation { duration: 120 } }

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.on ? parent.width - width - 2 : 2
            color: control.on ? Theme.onAccent : (control.enabled ? Theme.textMuted : Theme.textDisabled)
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }

    FocusRing {
        objectName: "focusRing"
        visible: control.visualFocus
        controlRadius: control.height / 2
    }

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
