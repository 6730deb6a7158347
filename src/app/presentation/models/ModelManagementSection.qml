import QtQuick
import QtQuick.Layouts
import Quillon

// The local model, as the settings show it: every catalogue entry with the active one marked
// and a way to switch, or the switch in progress.
ColumnLayout {
    id: root
    objectName: "modelSection"

    spacing: 8

    component ActiveBadge: Rectangle {
        implicitWidth: badgeText.implicitWidth + 14
        implicitHeight: 20
        radius: 10
        color: Theme.textPrimary
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: "Active"
            color: Theme.surface
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
    }

    Spinner {
        visible: Models.catalogState === "loading"
        size: 16
        color: Theme.textMuted
    }
    Text {
        Layout.fillWidth: true
        visible: Models.catalogState === "error"
        text: Models.catalogError
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }

    // The re-pick in flight.
    Rectangle {
        Layout.fillWidth: true
        visible: Models.catalogState === "ready" && Models.sectionView === "inFlight"
        implicitHeight: inFlight.implicitHeight + 24
        radius: 10
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        ColumnLayout {
            id: inFlight
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            Text {
                objectName: "repickTitle"
                text: "Installing " + Models.currentEntryName
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            DownloadProgress {
                Layout.fillWidth: true
                progress: Models.progress
                onCancelRequested: Models.cancel()
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: Models.catalogState === "ready" && Models.sectionView === "list"
        spacing: 8

        Rectangle {
            objectName: "ownFileRow"
            Layout.fillWidth: true
            visible: Models.ownFileName !== ""
            implicitHeight: 44
            radius: 8
            color: Theme.selected
            border.width: 1.5
            border.color: Theme.borderSelected
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: ownBadge.left
                anchors.verticalCenter: parent.verticalCenter
                text: Models.ownFileName
                elide: Text.ElideMiddle
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            ActiveBadge {
                id: ownBadge
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Repeater {
            model: Models.rows
            delegate: Rectangle {
                id: row
                required property var modelData
                objectName: "modelRow_" + modelData.id
                Layout.fillWidth: true
                implicitHeight: rowText.implicitHeight + 20
                radius: 8
                color: modelData.active ? Theme.selected : "transparent"
                border.width: modelData.active ? 1.5 : 1
                border.color: modelData.active ? Theme.borderSelected : Theme.border

                ColumnLayout {
                    id: rowText
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24 - (useButton.visible ? useButton.width + 8 : 0) - (activeBadge.visible ? activeBadge.width + 8 : 0)
                    spacing: 2
                    Text {
                        text: row.modelData.displayName
                        color: row.modelData.eligible ? Theme.textPrimary : Theme.textDisabled
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                    Text {
                        text: row.modelData.line
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: !row.modelData.eligible && row.modelData.ineligibilityText !== ""
                        text: row.modelData.ineligibilityText
                        wrapMode: Text.Wrap
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.italic: true
                    }
                }
                ActiveBadge {
                    id: activeBadge
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.active
                }
                DialogButton {
                    id: useButton
                    objectName: "useModelButton_" + row.modelData.id
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !row.modelData.active && row.modelData.eligible
                    implicitHeight: 28
                    text: "Use this model"
                    onClicked: Models.repick(row.modelData.id)
                }
            }
        }

        Text {
            objectName: "repickFailedBanner"
            Layout.fillWidth: true
            visible: Models.repickFailedMessage !== ""
            text: Models.repickFailedMessage
            wrapMode: Text.Wrap
            color: "#EF4444"
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        Text {
            Layout.fillWidth: true
            visible: Models.ownFileError !== ""
            text: Models.ownFileError
            wrapMode: Text.Wrap
            color: "#EF4444"
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            DialogButton {
                objectName: "ownFileButton"
                kind: "outlined"
                enabled: !Models.checkingOwnFile
                text: Models.checkingOwnFile ? "Checking the file..." : "Use a model file from this computer…"
                onClicked: Models.chooseOwnFile()
            }
            DialogButton {
                objectName: "resumeButton"
                visible: Models.resumeOffer !== ""
                kind: "outlined"
                text: Models.resumeOffer
                onClicked: Models.resumeDownload()
            }
        }
    }
}
