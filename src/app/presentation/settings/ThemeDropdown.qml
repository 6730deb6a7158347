import QtQuick
import QtQuick.Controls.Basic
import Quillon

// The five theme options by their labels, showing the current one.
ComboBox {
    id: control

    signal chosen(string optionId)

    model: Theme.options
    textRole: "label"
    valueRole: "id"
    implicitWidth: 160
    implicitHeight: 30
    // Space opens the list; the arrow keys choose without opening it.
    focusPolicy: Qt.TabFocus
    font.family: Theme.fontFamily
    font.pixelSize: 12

    function showCurrent() { currentIndex = indexOfValue(Theme.option) }
    Component.onCompleted: showCurrent()
    Connections {
        target: Theme
        function onOptionChanged() { control.showCurrent() }
    }
    onActivated: control.chosen(currentValue)

    contentItem: Text {
        leftPadding: 10
        rightPadding: control.indicator.width + 6
        text: control.displayText
        color: Theme.textPrimary
        font: control.font
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: Text {
        x: control.width - width - 10
        y: (control.height - height) / 2
        text: "▾"
        color: Theme.textMuted
        font.pixelSize: 12
    }
    background: Rectangle {
        radius: 7
        color: control.hovered ? Theme.hover : Theme.buttonFill
        border.width: 1
        border.color: Theme.buttonBorder

        FocusRing {
            objectName: "focusRing"
            visible: control.visualFocus
            controlRadius: 7
        }
    }
    delegate: ItemDelegate {
        required property var modelData
        required property int index
        objectName: "themeOption_" + modelData.id
        width: ListView.view ? ListView.view.width : implicitWidth
        height: 28
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: modelData.label
            color: Theme.textPrimary
            font: control.font
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: parent.highlighted ? Theme.hover : "transparent"
        }
    }
    popup: Popup {
        y: control.height + 2
        width: control.width
        implicitHeight: contentItem.implicitHeight + 8
        padding: 4
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            radius: 8
            color: Theme.surface
            border.width: 1
            border.color: Theme.buttonBorder
        }
    }
}
