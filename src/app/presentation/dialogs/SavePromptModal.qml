import QtQuick
import Quillon

// The save dialog for a new prompt, optionally starting from text the user brought along.
FocusScope {
    id: root

    property string initialContent
    signal closeRequested()
    signal enhancementModeChanged(bool enhancing)

    readonly property SavePromptController controller: Dialogs.createSaveController(root)
    readonly property alias form: form

    focus: true

    DialogKeyFilter {
        scope: root
        handler: root.controller
    }
    Connections {
        target: root.controller
        function onCloseRequested() { root.closeRequested() }
        function onEnhancementModeChanged(enhancing) {
            root.enhancementModeChanged(enhancing)
            if (!enhancing)
                Qt.callLater(() => form.contentField.forceActiveFocus())
        }
    }

    PromptForm {
        id: form
        anchors.fill: parent
        visible: !root.controller.enhancing
        controller: root.controller
        heading: "New Prompt"
        saveLabel: "Save"
        onCloseClicked: root.closeRequested()
    }

    // While enhancing, the enhancement view takes the form's place, in its own focus scope.
    Loader {
        anchors.fill: parent
        active: root.controller.enhancing
        sourceComponent: EnhancementModal { controller: root.controller.enhancement }
        onLoaded: item.forceActiveFocus()
    }

    Component.onCompleted: {
        controller.open(initialContent)
        Qt.callLater(() => (initialContent === "" ? form.contentField : form.titleField).forceActiveFocus())
    }
}
