import QtQuick
import QtQuick.Layouts
import Quillon

// No offered model fits this machine's memory. Nothing to do here but explain.
ColumnLayout {
    id: root

    // The sentence about the smallest model; empty when nothing is offered at all.
    required property string smallestSentence

    spacing: 10

    GlyphIcon {
        Layout.alignment: Qt.AlignHCenter
        name: "warning"
        size: 32
        color: Theme.textSecondary
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: "No model fits this machine"
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
    Text {
        Layout.fillWidth: true
        visible: root.smallestSentence !== ""
        text: root.smallestSentence
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    Text {
        Layout.fillWidth: true
        text: "Close memory-heavy apps (browser tabs, Xcode, Docker) and try again. Quillon cannot run on this machine without more available memory."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
}
