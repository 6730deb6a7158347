import QtQuick
import QtQuick.Window
import Quillon

// The logo and the name in the footer, quiet enough not to compete with the hints.
Row {
    id: brand
    spacing: 6
    readonly property color ink: Qt.rgba(Theme.textSecondary.r, Theme.textSecondary.g, Theme.textSecondary.b,
                                         Theme.isDarkMode ? 0.72 : 0.78)

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        radius: 4
        color: Theme.accent
        Icon {
            anchors.centerIn: parent
            size: 10
            name: "quill"
            color: Theme.onAccent
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "Quillon"
        color: brand.ink
        font.family: Theme.fontFamily
        // 10.5 logical pixels, which pixelSize (whole pixels only) cannot express.
        font.pointSize: Screen.logicalPixelDensity > 0 ? 10.5 * 72 / (Screen.logicalPixelDensity * 25.4) : 7.875
        font.weight: Font.DemiBold
        font.letterSpacing: 0.25
    }
}
