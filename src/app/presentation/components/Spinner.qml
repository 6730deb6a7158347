import QtQuick
import QtQuick.Shapes

// A small indeterminate progress ring.
Item {
    id: root

    property real size: 16
    property color color: "black"
    property real strokeWidth: 2

    implicitWidth: size
    implicitHeight: size

    Shape {
        id: ring
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - root.strokeWidth) / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            // Not while the window is away: nobody would see it turn.
            running: root.visible && root.Window.window !== null && root.Window.window.visible
        }
    }
}
