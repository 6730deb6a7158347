import QtQuick
import QtQuick.Layouts
import Quillon

// The common shape of a guide page: an icon, a title and a text over the page's own content,
// centred, with the page's button at the bottom.
Item {
    id: page

    required property OnboardingScreenController controller
    property string iconName
    property color iconColor: Theme.accent
    property string title
    property string text
    default property alias content: body.data
    property alias footer: footerSlot.data

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -footerSlot.height / 2
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignHCenter
            visible: page.iconName.length > 0
            name: page.iconName
            color: page.iconColor
            size: 40
        }
        Text {
            objectName: "pageTitle"
            Layout.fillWidth: true
            visible: page.title.length > 0
            text: page.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            visible: page.text.length > 0
            text: page.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.2
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 10
        }
    }

    Item {
        id: footerSlot
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: childrenRect.height
    }
}
