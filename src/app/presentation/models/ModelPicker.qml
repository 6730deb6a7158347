import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

// Choosing and installing the local model: the catalogue as cards with the recommended one
// preselected, then the download's progress, or why it failed. Every rule is in Models.
Item {
    id: root
    objectName: "modelPicker"

    readonly property string view: Models.catalogState !== "ready" && Models.pickerView !== "downloading"
                                   && Models.pickerView !== "verifying" && Models.pickerView !== "failed"
                                   ? Models.catalogState : Models.pickerView

    implicitHeight: 360

    // Loading and catalogue error.
    Spinner {
        anchors.centerIn: parent
        visible: root.view === "loading"
        size: 22
        color: Theme.textMuted
    }
    Text {
        objectName: "catalogError"
        anchors.centerIn: parent
        width: parent.width - 40
        visible: root.view === "error"
        text: Models.catalogError
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    HardwareBlocker {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 440)
        visible: root.view === "blocker"
        smallestSentence: Models.blockerSentence
    }

    // A download, its check, or its failure, under the entry's name.
    ColumnLayout {
        id: shell
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 440)
        visible: root.view === "downloading" || root.view === "verifying" || root.view === "failed"
        spacing: 14

        Text {
            objectName: "installingTitle"
            Layout.fillWidth: true
            text: (root.view === "failed" ? "Could not install " : "Installing ") + Models.currentEntryName
            wrapMode: Text.Wrap
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        DownloadProgress {
            Layout.fillWidth: true
            visible: root.view !== "failed"
            progress: Models.progress
            onCancelRequested: Models.cancel()
        }
        FailureBlock {
            Layout.fillWidth: true
            visible: root.view === "failed"
            message: Models.failureMessage
            ownFileError: Models.ownFileError
            checkingOwnFile: Models.checkingOwnFile
            onRetryRequested: Models.tryAgain()
            onPickDifferentRequested: Models.pickDifferent()
            onOwnFileRequested: Models.chooseOwnFile()
        }
    }

    // The catalogue to choose from.
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        visible: root.view === "idle"
        spacing: 8

        Text {
            text: "Pick a local model"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            text: "Quillon runs prompt enhancement on a model that lives on your machine. We've recommended the most capable one your computer can run — download it, or pick another."
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        ListView {
            id: cards
            objectName: "modelCards"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            boundsBehavior: Flickable.StopAtBounds
            model: Models.cards
            ScrollBar.vertical: ScrollBar { }
            delegate: ModelCard {
                required property var modelData
                width: ListView.view.width - 8
                entry: modelData
                onTapped: Models.select(modelData.id)
            }
        }
        Text {
            objectName: "ownFileError"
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
            DialogButton {
                objectName: "installButton"
                Layout.fillWidth: true
                kind: "primary"
                enabled: Models.installEnabled
                text: "Install"
                onClicked: Models.installSelected()
            }
        }
    }
}
