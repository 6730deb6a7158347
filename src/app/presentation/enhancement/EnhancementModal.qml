import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

// Where an enhancement happens: loading, the model's questions, the comparison, or a failure.
// Every decision is the controller's; this only draws it and forwards input.
FocusScope {
    id: root

    property EnhancementModalController controller

    readonly property string phase: controller ? controller.phaseName : ""

    focus: true

    // Keys the focused child left alone; answer fields and buttons take their own first.
    Keys.onPressed: (event) => {
        if (root.controller)
            event.accepted = root.controller.handleKey(event.key, event.modifiers, event.isAutoRepeat)
    }

    Connections {
        target: root.controller
        // Focus can only land once the phase's content is visible, so it waits for the frame.
        function onFocusFirstAnswerRequested() {
            Qt.callLater(() => {
                const block = questionRepeater.itemAt(0)
                if (block)
                    block.field.forceActiveFocus()
            })
        }
        function onFocusAcceptRequested() { Qt.callLater(() => acceptButton.forceActiveFocus()) }
        function onPhaseChanged() {
            if (root.controller.phaseName === "error")
                Qt.callLater(() => {
                    if (root.controller.offersModelSettings)
                        openSettingsButton.forceActiveFocus()
                    else if (root.controller.offersTryAgain)
                        tryAgainButton.forceActiveFocus()
                    else
                        root.forceActiveFocus()
                })
            else if (root.controller.phaseName === "loading")
                root.forceActiveFocus()
        }
    }

    component BodyText: Text {
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        lineHeight: 1.2
    }

    EnhanceViewHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        onBackClicked: root.controller.requestClose()
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right

        // Loading
        Column {
            objectName: "loadingView"
            visible: root.phase === "loading"
            anchors.centerIn: parent
            spacing: 14
            Spinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 22
                color: Theme.textSecondary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.controller ? root.controller.loadingText : ""
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // Questions
        Item {
            objectName: "questionsView"
            visible: root.phase === "questions"
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.topMargin: 14
            anchors.bottomMargin: 14

            Text {
                id: questionsIntro
                width: parent.width
                text: "A few quick questions to get this right"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }

            Flickable {
                id: questionList
                anchors.top: questionsIntro.bottom
                anchors.topMargin: 12
                anchors.bottom: questionButtons.top
                anchors.bottomMargin: 12
                width: parent.width
                contentHeight: questionColumn.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: questionColumn
                    width: questionList.width - 12
                    spacing: 14

                    Repeater {
                        id: questionRepeater
                        model: root.controller ? root.controller.questions : []

                        Column {
                            id: block
                            required property var modelData
                            required property int index
                            property alias field: answerField
                            width: questionColumn.width
                            spacing: 6

                            Text {
                                width: parent.width
                                text: block.modelData.question
                                color: Theme.textPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                wrapMode: Text.Wrap
                            }
                            TextField {
                                id: answerField
                                objectName: "answerField" + block.index
                                width: parent.width
                                height: 34
                                text: root.controller.answer(block.modelData.id)
                                onTextEdited: root.controller.setAnswer(block.modelData.id, text)
                                // Submitting can finish the round at once; the key must not
                                // travel on and accept the result it produced.
                                Keys.onReturnPressed: (event) => { event.accepted = true; root.controller.submitAnswers() }
                                Keys.onEnterPressed: (event) => { event.accepted = true; root.controller.submitAnswers() }
                                placeholderText: block.modelData.placeholder
                                placeholderTextColor: Theme.textHint
                                color: Theme.textPrimary
                                selectionColor: Theme.selected
                                selectedTextColor: Theme.textPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                leftPadding: 12
                                rightPadding: 12
                                verticalAlignment: TextInput.AlignVCenter
                                onActiveFocusChanged: if (activeFocus) questionList.ensureVisible(block)
                                background: Rectangle {
                                    radius: 8
                                    color: Theme.inputFill
                                    border.width: answerField.activeFocus ? 1.5 : 1
                                    border.color: answerField.activeFocus ? Theme.focus : Theme.border
                                }
                            }
                        }
                    }
                }

                function ensureVisible(item) {
                    const y = item.mapToItem(questionColumn, 0, 0).y
                    if (y < contentY)
                        contentY = y
                    else if (y + item.height > contentY + height)
                        contentY = Math.min(y + item.height - height, Math.max(0, contentHeight - height))
                }
            }

            RowLayout {
                id: questionButtons
                anchors.bottom: parent.bottom
                width: parent.width
                DialogButton {
                    objectName: "skipButton"
                    text: "Just enhance it"
                    kind: "outlined"
                    onClicked: root.controller.skipQuestions()
                }
                Item { Layout.fillWidth: true }
                DialogButton {
                    objectName: "submitButton"
                    text: "Submit"
                    kind: "accent"
                    onClicked: root.controller.submitAnswers()
                }
            }
        }

        // Comparison
        Item {
            objectName: "comparisonView"
            visible: root.phase === "comparison"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            anchors.bottomMargin: 14

            RowLayout {
                anchors.top: parent.top
                anchors.bottom: comparisonButtons.top
                anchors.bottomMargin: 12
                width: parent.width
                spacing: 12

                ComparisonColumn {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    label: "Original"
                    count: root.controller ? root.controller.originalCharCount : 0
                    body: root.controller ? root.controller.originalText : ""
                    copyTip: "Copy original prompt"
                    onCopy: root.controller.copyOriginal()
                }
                ComparisonColumn {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    label: "Enhanced"
                    iconName: "enhance"
                    count: root.controller ? root.controller.enhancedCharCount : 0
                    body: root.controller ? root.controller.enhancedText : ""
                    copyTip: "Copy enhanced prompt"
                    onCopy: root.controller.copyEnhanced()
                }
            }

            RowLayout {
                id: comparisonButtons
                anchors.bottom: parent.bottom
                width: parent.width
                spacing: 8
                DialogButton {
                    objectName: "saveButton"
                    text: "Save to Library"
                    kind: "outlined"
                    onClicked: root.controller.saveToLibrary()
                }
                Item { Layout.fillWidth: true }
                DialogButton {
                    objectName: "rejectButton"
                    text: "Reject"
                    onClicked: root.controller.requestClose()
                }
                DialogButton {
                    id: acceptButton
                    objectName: "acceptButton"
                    text: "Accept"
                    kind: "accent"
                    onClicked: root.controller.accept()
                }
            }
        }

        // Error
        ColumnLayout {
            objectName: "errorView"
            visible: root.phase === "error"
            readonly property bool fun: root.controller ? root.controller.hasFunMessage : false
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 440)
            spacing: 0

            Text {
                visible: parent.fun
                Layout.alignment: Qt.AlignHCenter
                text: root.controller ? root.controller.funEmoji : ""
                font.pixelSize: 44
            }
            Rectangle {
                visible: !parent.fun
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 52
                implicitHeight: 52
                radius: 26
                color: Theme.selected
                GlyphIcon {
                    anchors.centerIn: parent
                    name: "warning"
                    size: 26
                    color: Theme.textPrimary
                }
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 14
                text: root.controller ? (parent.fun ? root.controller.funTitle : root.controller.errorViewTitle) : ""
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 17
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            BodyText {
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: root.controller ? (parent.fun ? root.controller.funBody : root.controller.errorViewBody) : ""
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                spacing: 8
                DialogButton {
                    id: openSettingsButton
                    objectName: "openSettingsButton"
                    visible: root.controller ? root.controller.offersModelSettings : false
                    text: "Open Settings"
                    kind: "accent"
                    onClicked: root.controller.openModelSettings()
                }
                DialogButton {
                    id: tryAgainButton
                    objectName: "tryAgainButton"
                    visible: root.controller ? root.controller.offersTryAgain : false
                    text: "Try Again"
                    onClicked: root.controller.tryAgain()
                }
            }
        }
    }

    Item {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 40

        readonly property var hints: root.controller ? root.controller.footerHints : []

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.border
        }
        Row {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            Repeater {
                model: footer.hints.filter(h => h.side === "left")
                DialogKeyHint {
                    required property var modelData
                    keyLabel: modelData.key
                    actionLabel: modelData.label
                }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            Repeater {
                model: footer.hints.filter(h => h.side === "right")
                DialogKeyHint {
                    required property var modelData
                    keyLabel: modelData.key
                    actionLabel: modelData.label
                }
            }
        }
    }

    component ComparisonColumn: ColumnLayout {
        id: column
        property string label
        property string iconName
        property int count
        property string body
        property string copyTip
        signal copy()

        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            spacing: 6
            GlyphIcon {
                visible: column.iconName !== ""
                name: column.iconName
                size: 14
                color: Theme.accent
            }
            Text {
                text: column.label
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                Layout.fillWidth: true
                text: column.count + " chars"
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 11
                elide: Text.ElideRight
            }
            Rectangle {
                implicitWidth: chipRow.implicitWidth + 14
                implicitHeight: 22
                radius: 11
                color: chipHover.hovered ? Theme.hover : Theme.buttonFill
                border.width: 1
                border.color: Theme.buttonBorder
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 4
                    GlyphIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "copy"
                        size: 12
                        color: Theme.textSecondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Copy"
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                }
                HoverHandler {
                    id: chipHover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: column.copy()
                }
                ToolTip.visible: chipHover.hovered
                ToolTip.delay: 500
                ToolTip.text: column.copyTip
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 8
            color: Theme.inputFill
            border.width: 1
            border.color: Theme.border

            Flickable {
                id: textFrame
                anchors.fill: parent
                // A line cut by scrolling ends inside the padding, not on the frame's edge.
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                anchors.leftMargin: 1
                anchors.rightMargin: 2
                contentHeight: bodyText.implicitHeight + 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AlwaysOn
                }

                TextEdit {
                    id: bodyText
                    x: 11
                    y: 4
                    width: textFrame.width - 30
                    text: column.body
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnPress: false
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: Theme.textPrimary
                    selectionColor: Theme.selected
                    selectedTextColor: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }
    }

    Component.onCompleted: Qt.callLater(() => {
        root.forceActiveFocus()
        if (root.controller)
            root.controller.start()
    })
}
