import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

// A message to the makers, in a box over the dimmed palette. The controller holds the rules:
// when Send is possible, the length limit, and what success and failure do.
FocusScope {
    id: root
    objectName: "feedbackModal"

    readonly property FeedbackModalController controller: Dialogs.createFeedbackController(root)
    signal closeRequested()

    DialogKeyFilter {
        scope: root
        handler: root.controller
    }
    Connections {
        target: root.controller
        function onCloseRequested() { root.closeRequested() }
    }

    // The scrim keeps clicks from the palette underneath.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, Theme.isDarkMode ? 0.5 : 0.3)
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: box
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 480)
        height: Math.min(parent.height - 24, 420, column.implicitHeight + 40)
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.border

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: "Send Feedback"
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                }
                DialogIconButton {
                    objectName: "closeButton"
                    iconName: "close"
                    iconSize: 16
                    tooltip: "Close"
                    enabled: !root.controller.sending
                    onClicked: root.closeRequested()
                }
            }

            ScrollView {
                id: scroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Five lines of text and the padding around them.
                Layout.preferredHeight: Math.ceil(field.font.pixelSize * 1.45) * 5 + field.topPadding + field.bottomPadding
                Layout.minimumHeight: 60
                background: Rectangle {
                    radius: 8
                    color: Theme.inputFill
                    border.width: field.activeFocus ? 1.5 : 1
                    border.color: field.activeFocus ? Theme.focus : Theme.border
                }

                TextArea {
                    id: field
                    objectName: "feedbackField"
                    focus: true
                    placeholderText: "What's on your mind?"
                    placeholderTextColor: Theme.textHint
                    color: Theme.textPrimary
                    selectionColor: Theme.selected
                    selectedTextColor: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    wrapMode: TextEdit.Wrap
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 10
                    bottomPadding: 10
                    background: null
                    readOnly: root.controller.sending

                    // The field takes at most maxLength characters: an edit that would pass it is
                    // refused when the text was already full, else cut to fit.
                    property string accepted: ""
                    onTextChanged: {
                        const max = root.controller.maxLength
                        if (text.length > max) {
                            if (accepted.length >= max) {
                                const cursor = Math.min(cursorPosition - (text.length - accepted.length), accepted.length)
                                text = accepted
                                cursorPosition = Math.max(0, cursor)
                            } else {
                                text = text.slice(0, max)
                                cursorPosition = text.length
                            }
                            return
                        }
                        accepted = text
                        root.controller.text = text
                    }
                }
            }

            Text {
                objectName: "characterCounter"
                Layout.alignment: Qt.AlignRight
                text: field.length + " / " + root.controller.maxLength
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Item { Layout.fillWidth: true }
                DialogButton {
                    objectName: "cancelButton"
                    kind: "outlined"
                    text: "Cancel"
                    enabled: !root.controller.sending
                    onClicked: root.closeRequested()
                }
                DialogButton {
                    id: sendButton
                    objectName: "sendButton"
                    kind: "primary"
                    // The label keeps the button's width while the spinner stands in for it.
                    text: "Send"
                    enabled: root.controller.canSend
                    contentItem.opacity: root.controller.sending ? 0 : 1
                    onClicked: root.controller.requestSubmit()
                    Spinner {
                        objectName: "sendSpinner"
                        anchors.centerIn: parent
                        visible: root.controller.sending
                        size: 14
                        color: Theme.textDisabled
                    }
                }
            }
        }
    }

    Component.onCompleted: Qt.callLater(() => field.forceActiveFocus())
}
