import QtQuick
import QtQuick.Layouts
import Quillon

// What the import and export dialogs share: a header with the title and two ways out, a
// framed box for the dialog's own content, and the footer's Esc hint.
FocusScope {
    id: root

    property string title
    property string iconName
    default property alias content: box.data
    signal closeRequested()

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 48

        DialogIconButton {
            objectName: "headerIcon"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: root.iconName
            iconColor: Theme.textSecondary
            tooltip: "Close"
            onClicked: root.closeRequested()
        }
        Text {
            anchors.centerIn: parent
            text: root.title
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        DialogIconButton {
            objectName: "closeButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            tooltip: "Close"
            onClicked: root.closeRequested()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }

    Rectangle {
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 40, 480)
        height: box.implicitHeight + 32
        radius: 10
        color: Theme.inputFill
        border.width: 1
        border.color: Theme.border

        ColumnLayout {
            id: box
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
        }
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 40

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }
        DialogKeyHint {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            keyLabel: "Esc"
            actionLabel: "Close"
            action: () => root.closeRequested()
        }
    }
}
