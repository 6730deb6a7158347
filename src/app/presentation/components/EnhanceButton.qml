import QtQuick
import QtQuick.Controls.Basic
import Quillon

// Opens the enhancement view in place of a form. Enabled when the form gives it a command;
// Ctrl+Enter is left to the dialog.
AbstractButton {
    id: control

    property var command: null

    enabled: command !== null
    text: "Enhance"
    implicitHeight: 32
    leftPadding: 12
    rightPadding: 14
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    activeFocusOnTab: enabled
    hoverEnabled: enabled

    onClicked: control.command()
    Keys.onReturnPressed: (event) => activateByKey(event)
    Keys.onEnterPressed: (event) => activateByKey(event)
    function activateByKey(event) {
        if (event.modifiers & Qt.ControlModifier) {
            event.accepted = false
            return
        }
        if (!event.isAutoRepeat)
            control.clicked()
    }

    contentItem: Row {
        spacing: 6
        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "enhance"
            size: 15
            color: control.enabled ? Theme.focus : Theme.textDisabled
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            color: control.enabled ? Theme.textPrimary : Theme.textDisabled
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
        }
    }

    background: Rectangle {
        radius: 8
        color: control.enabled && control.hovered ? Theme.hover : Theme.buttonFill
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.focus : Theme.buttonBorder
    }

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
