import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

OnboardingPage {
    id: page
    objectName: "featuresStep"
    title: "Good to Know"
    text: "A couple of handy features"

    Repeater {
        model: [
            {icon: "tray", title: "System Tray",
             description: "Quillon is always available from the system tray icon. No need to keep a window open."},
            {icon: "sparkles", title: "Context Overlay",
             description: "When enabled, selecting text shows a floating button so you can enhance instantly without any shortcut."}
        ]
        Rectangle {
            required property var modelData
            Layout.fillWidth: true
            implicitHeight: cardRow.implicitHeight + 24
            radius: 10
            color: Theme.surfaceRaised
            border.width: 1
            border.color: Theme.border
            RowLayout {
                id: cardRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 12
                Icon {
                    Layout.alignment: Qt.AlignTop
                    name: modelData.icon
                    color: Theme.accent
                    size: 22
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    Text {
                        text: modelData.title
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData.description
                        wrapMode: Text.Wrap
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Text {
            Layout.fillWidth: true
            text: "Launch on startup"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Switch {
            objectName: "launchOnStartupSwitch"
            checked: page.controller.launchAtStartup
            onToggled: page.controller.toggleLaunchAtStartup()
        }
    }

    footer: DialogButton {
        objectName: "nextButton"
        width: page.width
        height: 40
        kind: "primary"
        text: "Next"
        onClicked: page.controller.next()
    }
}
