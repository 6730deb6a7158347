import QtQuick
import Quillon

// A ring of the theme's glow colours running around the palette card while it enhances. Lay it
// over the card reaching glowWidth beyond each edge. Once faded out it is invisible and its
// rotation stopped, so an idle palette neither animates nor repaints.
Item {
    id: overlay
    property bool active: false
    property real radius: 12
    property real glowWidth: 12
    property var colors: Theme.glowColors
    property real strength: Theme.glowOpacity

    // An unmapped window shows nothing, so the ring holds still there instead of waking the
    // process for frames nobody sees.
    readonly property bool onScreen: Window.window !== null && Window.window.visible
    readonly property bool turning: rotation.running && !rotation.paused

    enabled: false
    opacity: 0
    visible: opacity > 0

    GlowBorderPainter {
        id: painter
        objectName: "glowBorderPainter"
        anchors.fill: parent
        anchors.margins: -overhang
        radius: overlay.radius
        glowWidth: overlay.glowWidth
        colors: overlay.colors
        strength: overlay.strength
    }

    NumberAnimation {
        id: rotation
        target: painter
        property: "turns"
        from: 0
        to: 1
        duration: 3000
        loops: Animation.Infinite
        paused: running && !overlay.onScreen
    }

    NumberAnimation {
        id: fadeIn
        target: overlay
        property: "opacity"
        to: 1
        duration: 200
        easing.type: Easing.OutQuad
    }

    SequentialAnimation {
        id: fadeOut
        NumberAnimation {
            target: overlay
            property: "opacity"
            to: 0
            duration: 300
            easing.type: Easing.InQuad
        }
        ScriptAction {
            script: {
                rotation.stop()
                painter.turns = 0
            }
        }
    }

    function follow() {
        if (active) {
            fadeOut.stop()
            if (!rotation.running)
                rotation.start()
            fadeIn.start()
        } else {
            fadeIn.stop()
            fadeOut.start()
        }
    }

    onActiveChanged: follow()
    Component.onCompleted: if (active) follow()
}
