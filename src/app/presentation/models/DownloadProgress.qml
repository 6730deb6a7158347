import QtQuick
import QtQuick.Layouts
import Quillon

// A running download: how far it is, how fast it goes, and the way to stop it.
ColumnLayout {
    id: root

    // ModelScreens.progress: leftLabel, rightLabel, fraction, verifying, canCancel, detailText.
    required property var progress
    signal cancelRequested()

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Text {
            objectName: "progressLabel"
            text: root.progress.leftLabel || ""
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "progressAmounts"
            text: root.progress.rightLabel || ""
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    Rectangle {
        id: track
        Layout.fillWidth: true
        implicitHeight: 4
        radius: 2
        color: Theme.buttonFill
        clip: true
        Rectangle {
            visible: !root.progress.verifying
            width: track.width * Math.max(0, Math.min(1, root.progress.fraction || 0))
            height: parent.height
            radius: 2
            color: Theme.accent
        }
        // Checking the digest has no measure of its own: a moving bar says work is going on.
        Rectangle {
            id: sweep
            visible: root.progress.verifying === true
            width: track.width / 3
            height: parent.height
            radius: 2
            color: Theme.accent
            NumberAnimation on x {
                from: -sweep.width
                to: track.width
                duration: 1200
                loops: Animation.Infinite
                running: sweep.visible && root.Window.window !== null && root.Window.window.visible
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Text {
            objectName: "progressDetail"
            text: root.progress.detailText || ""
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 11
        }
        Item { Layout.fillWidth: true; implicitHeight: 1 }
        DialogButton {
            objectName: "cancelDownloadButton"
            visible: root.progress.canCancel === true
            kind: "outlined"
            implicitHeight: 28
            text: "Cancel"
            onClicked: root.cancelRequested()
        }
    }
}
