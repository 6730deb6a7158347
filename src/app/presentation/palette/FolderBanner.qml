import QtQuick
import QtQuick.Controls.Basic
import Quillon

// The bar over a folder's prompts (or the folder list): back to where the user came from, and
// for a real folder, rename and delete.
Item {
    id: banner
    property string title
    property bool editable: false
    signal back()
    signal renameRequested()
    signal deleteRequested()

    implicitHeight: 40

    Rectangle {
        id: backArea
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(backRow.implicitWidth + 16, actions.x - 20)
        height: 28
        radius: 6
        color: backMouse.containsMouse ? Theme.hover : "transparent"

        Row {
            id: backRow
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Icon { anchors.verticalCenter: parent.verticalCenter; size: 14; name: "arrow-left"; color: Theme.textMuted }
            Icon { anchors.verticalCenter: parent.verticalCenter; size: 14; name: "folder"; color: Theme.textSecondary }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, backArea.width - 60)
                text: banner.title
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
        }
        MouseArea {
            id: backMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: banner.back()
        }
    }

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        visible: banner.editable

        Repeater {
            model: [{ icon: "pencil", tip: "Rename folder" }, { icon: "trash", tip: "Delete folder" }]
            Item {
                id: action
                required property var modelData
                required property int index
                width: 28
                height: 28
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: actionMouse.containsMouse ? Theme.hover : "transparent"
                }
                Icon {
                    anchors.centerIn: parent
                    size: 15
                    name: action.modelData.icon
                    color: actionMouse.containsMouse ? Theme.textPrimary : Theme.textMuted
                }
                MouseArea {
                    id: actionMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: action.index === 0 ? banner.renameRequested() : banner.deleteRequested()
                }
                ToolTip.visible: actionMouse.containsMouse
                ToolTip.delay: 500
                ToolTip.text: action.modelData.tip
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }
}
