import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

// A sample to try the enhance hot-key on; the enhanced text comes back into the field.
OnboardingPage {
    id: page
    objectName: "tryItStep"

    readonly property TryItStepController step: page.controller.createTryItStep(page)
    property bool replacing: false

    iconName: "sparkles"
    title: "Now, try it yourself!"

    Connections {
        target: page.step
        function onTextReplaced(text) {
            page.replacing = true
            field.text = text
            field.cursorPosition = text.length
            page.replacing = false
        }
    }

    ScrollView {
        id: scroller
        Layout.fillWidth: true
        contentWidth: availableWidth
        // Three lines, then it scrolls.
        Layout.preferredHeight: 3 * 20 + 20
        TextArea {
            id: field
            objectName: "tryItField"
            text: page.step.text
            wrapMode: TextEdit.Wrap
            color: Theme.textPrimary
            selectionColor: Theme.accent
            selectedTextColor: Theme.onAccent
            font.family: Theme.fontFamily
            font.pixelSize: 14
            padding: 10
            background: Rectangle {
                radius: 8
                color: Theme.inputFill
                border.width: 1
                border.color: field.activeFocus ? Theme.borderSelected : Theme.border
            }
            onTextChanged: if (!page.replacing) page.step.edit(text)
        }
    }

    Row {
        Layout.alignment: Qt.AlignHCenter
        spacing: 6
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Select the text above and press "
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Rectangle {
            objectName: "enhanceKeyChip"
            anchors.verticalCenter: parent.verticalCenter
            width: chipText.implicitWidth + 14
            height: 24
            radius: 6
            color: Theme.inputFill
            border.width: 1
            border.color: Theme.border
            Text {
                id: chipText
                anchors.centerIn: parent
                text: page.controller.enhanceCombination
                color: Theme.textPrimary
                font.family: "monospace"
                font.pixelSize: 13
            }
        }
    }

    footer: DialogButton {
        objectName: "gotItButton"
        width: page.width
        height: 40
        kind: "primary"
        text: "Got it, let's try!"
        onClicked: page.controller.finish()
    }
}
