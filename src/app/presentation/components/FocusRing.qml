import QtQuick
import Quillon

// Where the keyboard is, drawn just outside a control so it shows against the surface around
// it whatever the control's own fill (a ring on a dark button's border vanishes in light sets).
Rectangle {
    property real controlRadius: 8

    anchors.fill: parent
    anchors.margins: -3
    radius: controlRadius + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.focus
}
