import QtQuick
import QtQuick.Controls.Basic
import Quillon

// Asks the local model for a title. Enabled when it has a command and is not busy; while
// busy it shows a spinner. Ctrl+Enter is left to the dialog, which saves with it.
AbstractButton {
    id: control

    property var command: null
    property bool busy: false

    enabled: command !== null && !busy
    implicitWidth: 36
    implicitHeight: 36
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    activeFocusOnTab: enabled
    hoverEnabled: true

    ToolTip.visible: hovered
    ToolTip.text: busy ? "Generating title..." : "Generate title"
    ToolTip.delay: 400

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

    contentItem: Item {
        Spinner {
            anchors.centerIn: parent
            visible: control.busy
            size: 16
            color: Theme.textMuted
        }
        GlyphIcon {
            anchors.centerIn: parent
            visible: !control.busy
            name: "enhance"
            size: 18
            color: control.enabled ? (control.hovered ? Theme.focus : Theme.textSecondary) : Theme.textDisabled
        }
    }

    background: Rectangle {
        radius: 8
        color: control.enabled && control.hovered ? Theme.hover : Theme.inputFill
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Theme.focus : Theme.border
    }

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
