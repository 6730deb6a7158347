import QtQuick
import Quillon

// The strip over the search bar offering a newer version; a click anywhere opens its page.
// Takes no room while there is nothing to offer.
Rectangle {
    id: banner
    objectName: "updateBanner"

    visible: Updates.visible
    implicitHeight: visible ? 32 : 0
    color: stripHover.hovered ? Qt.darker(Theme.accentSecondary, Theme.isDarkMode ? 0.9 : 1.05) : Theme.accentSecondary

    readonly property color ink: Theme.isDarkMode ? Theme.background : Theme.textPrimary

    GlyphIcon {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        size: 14
        name: "import"
        color: banner.ink
    }
    Text {
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: action.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        objectName: "updateBannerText"
        text: "Update available: " + Updates.latestVersion
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: banner.ink
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
    }
    Text {
        id: action
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "Update now"
        font.underline: true
        color: banner.ink
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    HoverHandler {
        id: stripHover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: Updates.openDownloadPage(Updates.downloadUrl)
    }
}
