import QtQuick
import Quillon

// The main screen: the search field over one keyboard-driven list, or the dialog that has
// taken the list's place. Every rule lives in PaletteController; this file only draws it.
FocusScope {
    id: screen
    objectName: "commandPalette"
    anchors.fill: parent
    focus: true

    Keys.onPressed: (event) => {
        event.accepted = CommandPalette.handleKey(event.key, event.modifiers, event.isAutoRepeat)
    }

    function focusSearch() {
        if (CommandPalette.visibleDialogName === "") {
            searchBar.field.focus = true
            searchBar.field.forceActiveFocus()
        }
        else
            screen.forceActiveFocus()
    }

    Connections {
        target: CommandPalette
        function onFocusSearchRequested() { Qt.callLater(screen.focusSearch) }
        function onSelectedIndexChanged() { list.scrollToSelected(true) }
        // A new query lists its best match first, at the top.
        function onSearchTextChanged() {
            scroll.stop()
            list.positionViewAtBeginning()
        }
    }

    // A focused field keeps blinking its caret, waking the process twice a second for nobody
    // while the window is away. Showing the window focuses the field again.
    Connections {
        target: Shell
        function onWindowOnScreenChanged() {
            if (!Shell.windowOnScreen) {
                searchBar.field.focus = false
                screen.forceActiveFocus()
            } else {
                // The query kept from the last time is selected: typing starts a new one, the
                // arrows and Enter still use it. The highlighted row is in view, wherever the list
                // was left.
                searchBar.field.selectAll()
                if (list.count > 0 && list.height > 0)
                    list.scrollToSelected(false)
            }
        }
    }

    Component.onCompleted: Qt.callLater(screen.focusSearch)

    // The glow runs while an enhancement works, the palette's own or a dialog's; a failure stops
    // it: nothing is at work then, and the user reads what went wrong.
    readonly property EnhancementModalController shownEnhancement:
        CommandPalette.enhancement ?? dialog.item?.controller?.enhancement ?? null
    readonly property bool glowing: CommandPalette.enhancing && shownEnhancement?.phaseName !== "error"

    PaletteCard {
        id: card
        anchors.fill: parent
        borderless: screen.glowing

        Item {
            id: main
            anchors.fill: parent
            // The feedback box is drawn over the palette, the other dialogs in its place.
            visible: CommandPalette.visibleDialogName === "" || CommandPalette.visibleDialogName === "feedback"

            UpdateAvailableBanner {
                id: updateBanner
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                height: implicitHeight
            }

            ReadOnlyLibraryBanner {
                id: readOnlyBanner
                anchors.top: updateBanner.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: implicitHeight
            }

            SearchBar {
                id: searchBar
                anchors.top: readOnlyBanner.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: 56
                focus: true
            }

            FolderBanner {
                id: folderBanner
                anchors.top: searchBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: visible ? 40 : 0
                visible: CommandPalette.hasActiveFolder || CommandPalette.browsingFolders
                title: CommandPalette.hasActiveFolder ? CommandPalette.activeFolderTitle : "Folders"
                editable: CommandPalette.hasActiveFolder && CommandPalette.activeFolderEditable
                onBack: CommandPalette.hasActiveFolder ? CommandPalette.exitFolder() : CommandPalette.exitFolderBrowse()
                onRenameRequested: CommandPalette.askRenameActiveFolder()
                onDeleteRequested: CommandPalette.askDeleteActiveFolder()
            }

            Item {
                id: listArea
                anchors.top: folderBanner.bottom
                anchors.bottom: footer.top
                anchors.left: parent.left
                anchors.right: parent.right

                readonly property string shownState: CommandPalette.listStateName === "ready"
                                                     ? (list.count === 0 ? "empty" : "ready")
                                                     : CommandPalette.listStateName === "failed" ? "failed" : "loading"

                ListView {
                    id: list
                    objectName: "paletteList"
                    anchors.fill: parent
                    anchors.topMargin: 8
                    anchors.bottomMargin: 8
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    clip: true
                    visible: listArea.shownState === "ready"
                    model: CommandPalette.rows
                    spacing: 6
                    boundsBehavior: Flickable.StopAtBounds
                    reuseItems: true
                    // Rows change on every keystroke; only those on screen should do any work.
                    cacheBuffer: 0
                    // The selection is the controller's; a view-side current item would only
                    // glide its invisible highlight after every relayout, even while hidden.
                    highlightFollowsCurrentItem: false
                    delegate: PaletteRow { width: ListView.view.width }

                    function scrollToSelected(animated) {
                        const top = CommandPalette.scrollTopFor(CommandPalette.selectedIndex, contentY - originY, height)
                        const target = Math.max(0, Math.min(top, contentHeight - height)) + originY
                        if (!animated) {
                            scroll.stop()
                            contentY = target
                            return
                        }
                        if (target === contentY)
                            return
                        scroll.to = target
                        scroll.restart()
                    }
                    NumberAnimation {
                        id: scroll
                        target: list
                        property: "contentY"
                        duration: 100
                        easing.type: Easing.OutCubic
                    }
                    onCountChanged: if (CommandPalette.selectedIndex === 0) positionViewAtBeginning()
                }

                PaletteListStates {
                    anchors.fill: parent
                    state: listArea.shownState
                    searching: CommandPalette.searchText.trim() !== ""
                    errorText: CommandPalette.listError
                    onRetryRequested: CommandPalette.retryList()
                    onCreateRequested: CommandPalette.showSaveModal("")
                }
            }

            PaletteFooter {
                id: footer
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                height: 40
            }
        }

        Loader {
            id: dialog
            objectName: "paletteDialog"
            anchors.fill: parent
            focus: true
            readonly property string name: CommandPalette.visibleDialogName
            readonly property var sources: ({
                feedback: "FeedbackModal.qml",
                deleteConfirmation: "DeleteConfirmationModal.qml",
                edit: "EditPromptModal.qml",
                save: "SavePromptModal.qml",
                preview: "PreviewPromptModal.qml",
                "import": "ImportModal.qml",
                export_: "ExportModal.qml",
                localModel: "LocalModelDialog.qml",
                settings: "SettingsScreen.qml",
                about: "AboutScreen.qml",
                enhancement: "EnhancementModal.qml",
                manualEnhanceInput: "ManualEnhanceInput.qml"
            })
            // The one way a dialog gets its input: as initial properties, in place before the
            // dialog completes and reads them.
            function load() {
                if (name === "")
                    source = ""
                else
                    setSource("qrc:/Quillon/" + sources[name], CommandPalette.dialogInput(name))
            }
            onNameChanged: load()
            Component.onCompleted: load()
            onLoaded: item.forceActiveFocus()

            Connections {
                target: dialog.item
                ignoreUnknownSignals: true
                function onCloseRequested() { CommandPalette.closeDialogNamed(dialog.name) }
                function onEnhancementModeChanged(enhancing) { CommandPalette.setDialogEnhancing(enhancing) }
                function onCopyRequested() { CommandPalette.usePreviewedPrompt() }
                function onEditRequested() { CommandPalette.editPreviewedPrompt() }
                function onDeleteRequested() { CommandPalette.deletePreviewedPrompt() }
                function onCancelled() { CommandPalette.closeDialogNamed("deleteConfirmation") }
                function onDeleted() { CommandPalette.onDeleted() }
            }
        }

        Loader {
            anchors.fill: parent
            z: 10
            active: CommandPalette.folderDialogName !== ""
            sourceComponent: FolderQuestion {
                kind: CommandPalette.folderDialogName
                folderName: CommandPalette.activeFolderName()
                onCancelled: CommandPalette.dismissFolderDialog()
                onRenamed: (name) => CommandPalette.confirmRenameFolder(name)
                onDeleted: CommandPalette.confirmDeleteFolder()
            }
        }
    }

    GlowBorderOverlay {
        objectName: "glowBorder"
        anchors.fill: parent
        anchors.margins: card.shadowSpread - glowWidth
        active: screen.glowing
    }
}
