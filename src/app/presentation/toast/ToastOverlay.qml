import QtQuick
import Quillon

// Draws the program-wide toast: centred, just above the footer band, on top of every screen.
// Toast keeps the timing; this view fades in on each new toast and out when told to.
Item {
    id: root

    readonly property var backgrounds: ["#34C759", "#FF453A", "#FFCC00", "#007AFF"]
    readonly property var icons: ["success", "error", "warning", "info"]
    readonly property color foreground: Toast.type === Toast.warning ? Qt.rgba(0, 0, 0, 0.87) : Theme.textPrimary
    readonly property alias card: card
    // The footers of the palette and its dialogs carry key hints a toast must leave readable:
    // each is at most 40 px high, inside the card's frame and shadow (up to 7 px). The guide has
    // its page's button there instead, and the toast goes below it, over the page dots.
    property bool overGuide: false
    readonly property int footerBand: 47

    enabled: false

    Item {
        id: card
        objectName: "toastCard"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.overGuide ? 14 : root.footerBand + 8
        width: Math.min(row.implicitWidth + 32, root.width - 48)
        height: Math.max(40, row.implicitHeight + 16)
        visible: Toast.visible || opacity > 0
        opacity: 0

        // A small shadow under the card.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -3
            anchors.leftMargin: -1
            anchors.rightMargin: -1
            radius: 11
            color: Qt.rgba(0, 0, 0, Theme.isDarkMode ? 0.35 : 0.14)
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: root.backgrounds[Toast.type]
        }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            GlyphIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: root.icons[Toast.type]
                size: 18
                color: root.foreground
            }
            Text {
                objectName: "toastMessage"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width - 48 - 32 - 26)
                text: Toast.message
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: root.foreground
                // A long message (what an import left out) wraps rather than losing its end.
                wrapMode: Text.Wrap
                maximumLineCount: 3
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }

    }

    NumberAnimation {
        id: fadeIn
        target: card
        property: "opacity"
        to: 1
        duration: 200
    }
    NumberAnimation {
        id: fadeOut
        target: card
        property: "opacity"
        to: 0
        duration: 200
    }

    // The toast whose fade-in has been started.
    property int shownSerial: 0

    function follow() {
        if (!Toast.visible) {
            fadeIn.stop()
            fadeOut.stop()
            card.opacity = 0
        } else if (Toast.serial !== shownSerial) {
            // A new toast replaces the one on screen at once and fades in from nothing.
            shownSerial = Toast.serial
            fadeOut.stop()
            card.opacity = 0
            fadeIn.restart()
        } else if (Toast.fadingOut && !fadeOut.running) {
            fadeIn.stop()
            fadeOut.start()
        }
    }

    Connections {
        target: Toast
        function onChanged() { root.follow() }
    }

    // A toast already on screen when the overlay appears is shown as it is.
    Component.onCompleted: {
        shownSerial = Toast.serial
        card.opacity = Toast.visible && !Toast.fadingOut ? 1 : 0
    }
}
