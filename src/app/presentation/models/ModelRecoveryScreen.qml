import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

// Shown at start-up when the installed model's file is missing or damaged: what happened, and
// either the same model downloaded again or another one chosen. Enter retries from anywhere.
FocusScope {
    id: root
    objectName: "modelRecoveryScreen"
    anchors.fill: parent
    focus: true

    readonly property RecoveryScreenController controller: Models.createRecoveryController(root)

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.controller.retry()
            event.accepted = true
        }
    }

    Component.onCompleted: Qt.callLater(() => {
        retryButton.forceActiveFocus()
        root.controller.shown()
    })

    PaletteCard {
        anchors.fill: parent
        visible: root.controller.hasState

        // The main view.
        ColumnLayout {
            objectName: "recoveryMain"
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: root.controller.view === "main"
            spacing: 10

            GlyphIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "warning"
                size: 32
                color: Theme.textSecondary
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Local model unavailable"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "recoveryCause"
                Layout.fillWidth: true
                text: root.controller.causeMessage
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Text {
                objectName: "lastAttemptFailed"
                Layout.alignment: Qt.AlignHCenter
                visible: root.controller.lastAttemptFailed
                text: "Last attempt failed. Try again."
                color: "#EF4444"
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            DialogButton {
                id: retryButton
                objectName: "retryButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                kind: "primary"
                text: root.controller.retryLabel
                onClicked: root.controller.retry()
            }
            DialogButton {
                objectName: "pickDifferentButton"
                Layout.fillWidth: true
                kind: "outlined"
                text: "Pick a different model"
                onClicked: root.controller.showPickDifferent()
            }
            DialogButton {
                objectName: "continueWithoutModelButton"
                Layout.fillWidth: true
                kind: "outlined"
                text: "Continue Without Enhancing"
                onClicked: root.controller.continueWithoutModel()
            }
            Text {
                Layout.fillWidth: true
                text: "Your saved prompts still paste; enhancing waits for a model."
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }

        // A download started from here: its progress and Cancel.
        ModelManagementSection {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            visible: root.controller.view === "inFlight"
        }

        // Another model instead.
        ColumnLayout {
            objectName: "recoveryPickDifferent"
            anchors.fill: parent
            anchors.margins: 16
            visible: root.controller.view === "pickDifferent"
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                DialogIconButton {
                    objectName: "backButton"
                    iconName: "back"
                    tooltip: "Back"
                    onClicked: root.controller.back()
                }
                Text {
                    text: "Pick a different model"
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
            }
            Spinner {
                Layout.alignment: Qt.AlignHCenter
                visible: Models.catalogState === "loading"
                size: 20
                color: Theme.textMuted
            }
            Text {
                objectName: "catalogError"
                Layout.fillWidth: true
                visible: Models.catalogState === "error"
                text: Models.catalogError
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: Models.catalogState === "ready"
                clip: true
                spacing: 6
                boundsBehavior: Flickable.StopAtBounds
                model: root.controller.tiles
                ScrollBar.vertical: ScrollBar { }
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    objectName: "recoveryTile_" + modelData.id
                    width: ListView.view.width - 8
                    height: 48
                    radius: 8
                    color: tileHover.hovered ? Theme.hover : Theme.surface
                    border.width: 1
                    border.color: Theme.border
                    Column {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            text: tile.modelData.displayName
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                        Text {
                            text: tile.modelData.ramText
                            color: Theme.textSecondary
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                        }
                    }
                    GlyphIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: "import"
                        size: 16
                        color: Theme.textSecondary
                    }
                    HoverHandler {
                        id: tileHover
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        onTapped: root.controller.installEntry(tile.modelData.id)
                    }
                }
            }
            Text {
                Layout.fillWidth: true
                visible: Models.catalogState === "ready"
                text: "Picking a different model will replace your previous one."
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            RowLayout {
                Layout.fillWidth: true
                DialogButton {
                    objectName: "ownFileButton"
                    kind: "outlined"
                    enabled: !Models.checkingOwnFile
                    text: Models.checkingOwnFile ? "Checking the file..." : "Use a model file from this computer…"
                    onClicked: Models.chooseOwnFile()
                }
                Text {
                    Layout.fillWidth: true
                    visible: Models.ownFileError !== ""
                    text: Models.ownFileError
                    wrapMode: Text.Wrap
                    color: "#EF4444"
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
    }
}
