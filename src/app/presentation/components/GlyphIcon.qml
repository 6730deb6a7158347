import QtQuick
import QtQuick.Shapes

// A line icon drawn from path data on a 24 × 24 grid, so it takes any colour and size.
Item {
    id: root

    property string name
    property color color: "black"
    property real size: 18
    property real strokeWidth: 2

    readonly property var paths: ({
        "close": "M18 6 L6 18 M6 6 L18 18",
        "folder": "M3.5 7 a2 2 0 0 1 2 -2 h3.8 l2 2.2 h7.2 a2 2 0 0 1 2 2 v8.3 a2 2 0 0 1 -2 2 h-13 a2 2 0 0 1 -2 -2 Z",
        "success": "M12 3 a9 9 0 1 0 0.001 0 Z M8 12.3 l2.8 2.8 l5.2 -5.6",
        "error": "M12 3 a9 9 0 1 0 0.001 0 Z M12 7.5 v5.5 M12 16.3 v0.4",
        "warning": "M10.3 4.3 a2 2 0 0 1 3.4 0 l7.6 13.2 a2 2 0 0 1 -1.7 3 h-15.2 a2 2 0 0 1 -1.7 -3 Z M12 9.5 v4 M12 16.8 v0.4",
        "info": "M12 3 a9 9 0 1 0 0.001 0 Z M12 11 v5.5 M12 7.6 v0.4",
        "enhance": "M11 3.5 l1.7 4.8 l4.8 1.7 l-4.8 1.7 l-1.7 4.8 l-1.7 -4.8 l-4.8 -1.7 l4.8 -1.7 Z M18 14.5 l0.9 2.1 l2.1 0.9 l-2.1 0.9 l-0.9 2.1 l-0.9 -2.1 l-2.1 -0.9 l2.1 -0.9 Z",
        "copy": "M10 9 h8.5 a1.5 1.5 0 0 1 1.5 1.5 v8.5 a1.5 1.5 0 0 1 -1.5 1.5 h-8.5 a1.5 1.5 0 0 1 -1.5 -1.5 v-8.5 a1.5 1.5 0 0 1 1.5 -1.5 Z M5.5 15 a1.5 1.5 0 0 1 -1.5 -1.5 v-8 a1.5 1.5 0 0 1 1.5 -1.5 h8 a1.5 1.5 0 0 1 1.5 1.5",
        "trash": "M4 7 h16 M9.5 7 v-2.5 h5 v2.5 M6.5 7 l0.9 12.5 a1.5 1.5 0 0 0 1.5 1.5 h6.2 a1.5 1.5 0 0 0 1.5 -1.5 l0.9 -12.5 M10 11 v6 M14 11 v6",
        "back": "M19 12 H5 M11 6 l-6 6 l6 6",
        "export": "M12 15 V4 M7.5 8.5 L12 4 l4.5 4.5 M5 14 v4.5 a1.5 1.5 0 0 0 1.5 1.5 h11 a1.5 1.5 0 0 0 1.5 -1.5 V14",
        "import": "M12 4 v11 M7.5 10.5 L12 15 l4.5 -4.5 M5 14 v4.5 a1.5 1.5 0 0 0 1.5 1.5 h11 a1.5 1.5 0 0 0 1.5 -1.5 V14",
        "edit": "M4.5 19.5 l0.8 -3.8 l10.6 -10.6 a2 2 0 0 1 2.9 2.9 l-10.6 10.6 Z M14.5 6.5 l3 3",
        "settings": "M12 9 a3 3 0 1 0 0.001 0 Z M12 2.5 v3 M12 18.5 v3 M2.5 12 h3 M18.5 12 h3 M5.3 5.3 l2.1 2.1 M16.6 16.6 l2.1 2.1 M5.3 18.7 l2.1 -2.1 M16.6 7.4 l2.1 -2.1",
        "refresh": "M20 5 v5 h-5 M19.4 10 a7.5 7.5 0 1 0 -1.6 6.2",
        "globe": "M12 3 a9 9 0 1 0 0.001 0 Z M3 12 h18 M12 3 c2.6 2.5 3.8 5.5 3.8 9 s-1.2 6.5 -3.8 9 c-2.6 -2.5 -3.8 -5.5 -3.8 -9 s1.2 -6.5 3.8 -9 Z",
        "message": "M4 5.5 a1.5 1.5 0 0 1 1.5 -1.5 h13 a1.5 1.5 0 0 1 1.5 1.5 v9 a1.5 1.5 0 0 1 -1.5 1.5 h-8 l-4.5 4 v-4 h-0.5 a1.5 1.5 0 0 1 -1.5 -1.5 Z",
        "sign-in": "M14 4 h4 a2 2 0 0 1 2 2 v12 a2 2 0 0 1 -2 2 h-4 M3.5 12 h11 M10.5 8 l4 4 l-4 4",
        "sign-out": "M10 4 h-4 a2 2 0 0 0 -2 2 v12 a2 2 0 0 0 2 2 h4 M9 12 h11.5 M16.5 8 l4 4 l-4 4"
    })

    implicitWidth: size
    implicitHeight: size

    Shape {
        width: 24
        height: 24
        scale: root.size / 24
        transformOrigin: Item.TopLeft
        antialiasing: true

        ShapePath {
            strokeColor: root.color
            strokeWidth: root.strokeWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: root.paths[root.name] || "" }
        }
    }
}
