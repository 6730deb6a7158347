import QtQuick
import QtQuick.Layouts
import Quillon

// The local model in the palette's place: the picker while no model is installed, else the
// model section with the installed one and the others to switch to. Escape closes.
FocusScope {
    id: root
    objectName: "localModelDialog"
    focus: true
    signal closeRequested()

    Keys.onEscapePressed: root.closeRequested()

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 48
        Text {
            anchors.centerIn: parent
            text: "Local Model"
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
            tooltip: "Close (Esc)"
            onClicked: root.closeRequested()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }

    Item {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right

        ModelPicker {
            anchors.fill: parent
            visible: !Models.hasInstalledModel
        }
        Flickable {
            anchors.fill: parent
            anchors.margins: 16
            visible: Models.hasInstalledModel
            clip: true
            contentHeight: section.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ModelManagementSection {
                id: section
                width: parent.width
            }
        }
    }

    Component.onCompleted: Qt.callLater(() => root.forceActiveFocus())
}
