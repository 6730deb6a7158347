import QtQuick
import QtQuick.Layouts
import Quillon

// Shown instead of the palette while the library file is damaged: which file, and the way on
// without losing it: the file is renamed next to itself and a new library starts. After the move
// the screen says where the file went before the user goes on.
FocusScope {
    id: root
    objectName: "libraryDamagedScreen"
    anchors.fill: parent
    focus: true

    readonly property bool moved: LibraryFile.movedTo !== ""

    Component.onCompleted: Qt.callLater(() => (root.moved ? continueButton : moveButton).forceActiveFocus())
    onMovedChanged: if (moved) Qt.callLater(() => continueButton.forceActiveFocus())

    PaletteCard {
        anchors.fill: parent

        ColumnLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 520)
            spacing: 10

            GlyphIcon {
                Layout.alignment: Qt.AlignHCenter
                name: root.moved ? "success" : "warning"
                size: 32
                color: Theme.textSecondary
            }
            Text {
                objectName: "libraryDamagedTitle"
                Layout.alignment: Qt.AlignHCenter
                text: root.moved ? "A new library has started" : "Your library is damaged"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 17
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "libraryDamagedMessage"
                Layout.fillWidth: true
                text: root.moved
                      ? "The damaged file is kept as " + LibraryFile.movedTo + "."
                      : "Quillon cannot read its library file " + LibraryFile.filePath
                        + ": the file is damaged. Quillon can move it aside, keeping it next to itself with"
                        + " today's date in its name, and start a new, empty library."
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Text {
                objectName: "libraryDamage"
                Layout.fillWidth: true
                visible: !root.moved && LibraryFile.damage !== ""
                text: LibraryFile.damage
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            Text {
                objectName: "libraryMoveError"
                Layout.fillWidth: true
                visible: LibraryFile.moveError !== ""
                text: LibraryFile.moveError
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: "#EF4444"
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
            DialogButton {
                id: moveButton
                objectName: "moveLibraryAsideButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                visible: !root.moved
                enabled: !LibraryFile.moving
                kind: "primary"
                text: LibraryFile.moving ? "Moving the file…" : "Move It Aside and Start a New Library"
                onClicked: LibraryFile.moveAsideAndStartNew()
            }
            DialogButton {
                id: continueButton
                objectName: "continueToNewLibraryButton"
                Layout.fillWidth: true
                Layout.topMargin: 6
                visible: root.moved
                kind: "primary"
                text: "Continue"
                onClicked: LibraryFile.continueToLibrary()
            }
        }
    }
}
