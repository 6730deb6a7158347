import QtQuick
import Quillon

// The edit dialog of an existing prompt.
FocusScope {
    id: root

    property var prompt
    signal closeRequested()
    signal enhancementModeChanged(bool enhancing)

    readonly property EditPromptController controller: Dialogs.createEditController(root)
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
        heading: "Edit Prompt"
        saveLabel: "Save Changes"
        folderReady: root.controller.folderLoaded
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
        controller.open(prompt)
        Qt.callLater(() => form.titleField.forceActiveFocus())
    }
}
