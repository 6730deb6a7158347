import QtQuick
import QtQuick.Layouts
import Quillon

// What the program is, its version and platform, and where to go from here. Escape closes.
FocusScope {
    id: root
    objectName: "aboutScreen"
    focus: true

    required property AboutScreenController controller

    Keys.onEscapePressed: root.controller.close()
    Component.onCompleted: Qt.callLater(() => root.forceActiveFocus())

    // A label and a value the user can select and copy.
    component AboutRow: Item {
        id: row
        property string label
        property string value
        Layout.fillWidth: true
        implicitHeight: 30
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        TextEdit {
            objectName: "aboutValue_" + row.label
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.value
            readOnly: true
            selectByMouse: true
            activeFocusOnPress: false
            color: Theme.textSecondary
            selectionColor: Theme.selected
            selectedTextColor: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
    }

    ScreenHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        iconName: "info"
        title: "About"
        onCloseRequested: root.controller.close()
    }

    Flickable {
        id: body
        anchors.top: header.bottom
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 20
            y: 16
            width: body.width - 40
            spacing: 2

            RowLayout {
                objectName: "brandHeader"
                spacing: 14
                Item {
                    Layout.preferredWidth: 52
                    Layout.preferredHeight: 52
                    Rectangle {
                        id: imageMask
                        anchors.fill: parent
                        radius: 12
                        color: Theme.surfaceRaised
                        clip: true
                        Image {
                            id: appImage
                            objectName: "appImage"
                            anchors.fill: parent
                            source: "qrc:/assets/tray_icon.png"
                            sourceSize: Qt.size(104, 104)
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                        }
                    }
                    GlyphIcon {
                        anchors.centerIn: parent
                        visible: appImage.status === Image.Error
                        name: "info"
                        size: 52
                        color: Theme.textMuted
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Text {
                        text: "Quillon"
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: "Every prompt you use should be your best prompt."
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
            }

            SectionHeader { text: "Build" }
            AboutRow { label: "Version"; value: root.controller.version }
            AboutRow { label: "Platform"; value: root.controller.platform }

            SectionHeader {
                text: "Links"
                visible: root.controller.canCheckForUpdates || root.controller.canSendFeedback || root.controller.hasWebsite
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                ActionButton {
                    objectName: "checkForUpdatesButton"
                    visible: root.controller.canCheckForUpdates
                    iconName: "refresh"
                    text: "Check for Updates"
                    onClicked: root.controller.checkForUpdates()
                }
                ActionButton {
                    objectName: "sendFeedbackButton"
                    visible: root.controller.canSendFeedback
                    iconName: "message"
                    text: "Send Feedback"
                    onClicked: root.controller.sendFeedback()
                }
                ActionButton {
                    objectName: "websiteButton"
                    visible: root.controller.hasWebsite
                    iconName: "globe"
                    text: "Website"
                    onClicked: root.controller.openWebsite()
                }
            }
        }
    }

    ScreenFooter {
        id: footer
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
    }
}
