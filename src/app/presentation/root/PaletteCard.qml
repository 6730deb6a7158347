import QtQuick
import Quillon

// The palette's frame: a rounded card on a transparent window, with a soft shadow. Screens that
// stand in for the palette (the update-required card) use the same frame. Without a compositing
// manager the window's transparent pixels would show black, so the card fills the window.
Item {
    id: frame
    default property alias content: body.data
    property bool borderless: false

    readonly property bool composited: !Window.window || Window.window.composited !== false
    readonly property int radius: composited ? 12 : 0
    readonly property int shadowSpread: composited ? 6 : 0

    // The shadow: a few widening, fading outlines under the card.
    Repeater {
        model: frame.shadowSpread
        Rectangle {
            required property int index
            anchors.fill: card
            anchors.margins: -(index + 1)
            anchors.topMargin: -(index + 1) + 2
            anchors.bottomMargin: -(index + 1) - 2
            radius: frame.radius + index + 1
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b,
                                  Theme.shadow.a * (frame.shadowSpread - index) / frame.shadowSpread * 0.6)
        }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: frame.shadowSpread
        radius: frame.radius
        color: Theme.surface
        border.width: 1
        border.color: frame.borderless ? "transparent" : Theme.border
        Behavior on color { ColorAnimation { duration: 200 } }

        // Clips the content to the rounded card without an effect pass: the body is inset by
        // the corner so only the background needs rounding.
        Item {
            id: body
            anchors.fill: parent
            anchors.margins: 1
            clip: true
        }
    }
}
