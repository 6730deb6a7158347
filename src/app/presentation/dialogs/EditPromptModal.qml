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
        function onEnhancementModeChanged(enhancing) { root.enhancementModeChanged(enhancing) }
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

    Component.onCompleted: {
        controller.open(prompt)
        Qt.callLater(() => form.titleField.forceActiveFocus())
    }
}
