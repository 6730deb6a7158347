import QtQuick
import QtQuick.Controls.Basic
import Quillon

// An action button of the dialogs. Space or Enter activate it; Ctrl+Enter is left to the
// dialog, which saves with it.
Button {
    id: control

    // "default", "primary", "accent", "outlined" or "destructive".
    property string kind: "default"
    property string iconName

    readonly property color destructiveRed: "#FF453A"
    readonly property color fillColor: {
        if (!enabled)
            return kind === "outlined" ? "transparent" : Theme.buttonFill
        switch (kind) {
        case "primary": return control.hovered ? Qt.darker(Theme.textPrimary, Theme.isDarkMode ? 1.15 : 0.7) : Theme.textPrimary
        case "destructive": return control.hovered ? Qt.darker(destructiveRed, 1.1) : destructiveRed
        case "accent": return control.hovered ? Qt.darker(Theme.accent, 1.1) : Theme.accent
        case "outlined": return control.hovered ? Theme.hover : "transparent"
        default: return control.hovered ? Theme.hover : Theme.buttonFill
        }
    }
    readonly property color labelColor: {
        if (!enabled)
            return Theme.textDisabled
        switch (kind) {
        case "primary": return Theme.surface
        case "destructive": return "white"
        case "accent": return Theme.onAccent
        default: return Theme.textPrimary
        }
    }

    implicitHeight: 34
    leftPadding: 14
    rightPadding: 14
    focusPolicy: enabled ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: enabled
    font.family: Theme.fontFamily
    font.pixelSize: 13
    font.weight: Font.Medium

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
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight

        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6
            GlyphIcon {
                visible: control.iconName !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName
                size: 15
                color: control.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.labelColor
            }
        }
    }

    background: Rectangle {
        implicitWidth: 72
        radius: 8
        color: control.fillColor
        border.width: control.kind === "default" || control.kind === "outlined" ? 1 : 0
        border.color: Theme.buttonBorder
        Behavior on color { ColorAnimation { duration: 120 } }

        FocusRing {
            objectName: "focusRing"
            visible: control.visualFocus || control.activeFocus
        }
    }

    HoverHandler {
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
