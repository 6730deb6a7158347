import QtQuick
import Quillon

// The strip over the search bar while the library may only be read: why, and what still works.
// Takes no room otherwise.
Rectangle {
    id: banner
    objectName: "readOnlyLibraryBanner"

    visible: LibraryFile.readOnlyNotice !== ""
    implicitHeight: visible ? notice.implicitHeight + 16 : 0
    color: Theme.hover

    GlyphIcon {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        size: 14
        name: "warning"
        color: Theme.textPrimary
    }
    Text {
        id: notice
        objectName: "readOnlyLibraryNotice"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: LibraryFile.readOnlyNotice
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
