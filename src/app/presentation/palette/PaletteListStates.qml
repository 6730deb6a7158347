import QtQuick
import Quillon

// What the list area shows instead of rows: a spinner while loading, the failure with a retry,
// or the empty state that invites the first prompt.
Item {
    id: states
    property string state: "ready"   // "loading", "failed", "empty" or "ready"
    property string errorText
    // Rows are missing because nothing matches the query, not because the library is empty.
    property bool searching
    signal retryRequested()
    signal createRequested()

    visible: state !== "ready"

    Spinner {
        anchors.centerIn: parent
        size: 28
        color: Theme.textMuted
        visible: states.state === "loading"
    }

    Column {
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 8
        visible: states.state === "failed"

        Icon { anchors.horizontalCenter: parent.horizontalCenter; size: 48; name: "alert"; color: "#FF453A" }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Something went wrong"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: states.errorText
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Item { width: 1; height: 4 }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: retryText.implicitWidth + 32
            height: 32
            radius: 8
            color: Qt.rgba(1, 0x45 / 255, 0x3A / 255, retryMouse.containsMouse ? 0.3 : 0.2)
            Text {
                id: retryText
                anchors.centerIn: parent
                text: "Retry"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            MouseArea {
                id: retryMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: states.retryRequested()
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        visible: states.state === "empty"
        cursorShape: Qt.PointingHandCursor
        onClicked: states.createRequested()

        Column {
            anchors.centerIn: parent
            spacing: 8
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 48
                name: "new-prompt"
                color: Qt.rgba(Theme.textPrimary.r, Theme.textPrimary.g, Theme.textPrimary.b, 0.2)
            }
            Item { width: 1; height: 4 }
            Text {
                objectName: "emptyTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: states.searching ? "No prompts match your search" : "No prompts yet"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 16
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Click anywhere here or press Ctrl+Shift+N to create one"
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
}
