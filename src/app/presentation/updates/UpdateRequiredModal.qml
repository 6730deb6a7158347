import QtQuick
import Quillon

// Blocks the app until an updated version runs: nothing closes it, and its one button opens
// the download page.
FocusScope {
    id: root
    objectName: "updateRequiredModal"

    required property string currentVersion
    required property string minimumVersion
    required property string downloadUrl

    // No way back: Escape and every other key stop here.
    Keys.onPressed: (event) => { event.accepted = true }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 0

        GlyphIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 48
            name: "warning"
            color: "#FFCC00"
        }
        Item { width: 1; height: 16 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "A new version is required"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }
        Item { width: 1; height: 12 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: "Your version: " + root.currentVersion
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Item { width: 1; height: 4 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: "Minimum required: " + root.minimumVersion
            textFormat: Text.PlainText
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Item { width: 1; height: 24 }
        DialogButton {
            id: downloadButton
            objectName: "downloadUpdateButton"
            anchors.horizontalCenter: parent.horizontalCenter
            kind: "primary"
            iconName: "import"
            text: "Download Update"
            focus: true
            onClicked: Updates.openDownloadPage(root.downloadUrl)
        }
        Item { width: 1; height: 16 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "The app cannot be used until you update"
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
    }

    Component.onCompleted: Qt.callLater(() => downloadButton.forceActiveFocus())
}
