import QtQuick
import QtQuick.Layouts
import Quillon

// One catalogue entry in the picker. Clickable only when this machine can run it.
Rectangle {
    id: card

    // A map of ModelScreens.cards.
    required property var entry
    signal tapped()

    readonly property bool eligible: entry.eligible
    readonly property bool isSelected: entry.selected && eligible

    objectName: "modelCard_" + entry.id
    implicitHeight: body.implicitHeight + 24
    radius: 10
    color: isSelected ? Theme.selected : eligible ? Theme.surface : Theme.hoverSubtle
    border.width: isSelected ? 2 : 1
    border.color: isSelected ? Theme.textPrimary : Theme.border
    Behavior on color { ColorAnimation { duration: 120 } }
    Behavior on border.color { ColorAnimation { duration: 120 } }

    Accessible.role: eligible ? Accessible.Button : Accessible.StaticText
    Accessible.name: entry.displayName + " model card"
    Accessible.onPressAction: if (eligible) card.tapped()

    component Chip: Rectangle {
        property alias text: label.text
        property string iconName
        implicitWidth: row.implicitWidth + 12
        implicitHeight: 20
        radius: 10
        color: Theme.buttonFill
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            GlyphIcon {
                visible: parent.parent.iconName !== ""
                // Drawn through a texture of its own: drawn into a layer (a grab of the window,
                // say), the software scene graph clips a bare shape by the wrong rectangle, and
                // the card list scrolls its chips under the buttons below.
                layer.enabled: true
                anchors.verticalCenter: parent.verticalCenter
                name: parent.parent.iconName
                size: 11
                strokeWidth: 2.2
                color: Theme.textSecondary
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
            }
        }
    }

    ColumnLayout {
        id: body
        x: 14
        y: 12
        width: parent.width - 28
        spacing: 6
        opacity: card.eligible ? 1 : 0.55

        RowLayout {
            spacing: 6
            Text {
                text: card.entry.displayName
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Chip {
                visible: card.entry.recommended
                objectName: "recommendedChip"
                text: "Recommended"
                iconName: "enhance"
            }
            Chip { text: card.entry.qualityText }
            Item { Layout.fillWidth: true }
        }
        Text {
            Layout.fillWidth: true
            text: card.entry.description
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Chip { text: card.entry.sizeText; iconName: "import" }
            Chip { text: card.entry.ramText; iconName: "info" }
            Chip { visible: card.entry.licenseName !== ""; text: card.entry.licenseName; iconName: "edit" }
        }
        Text {
            Layout.fillWidth: true
            visible: !card.eligible && card.entry.ineligibilityText !== ""
            text: card.entry.ineligibilityText
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.italic: true
        }
    }

    HoverHandler {
        enabled: card.eligible
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        enabled: card.eligible
        onTapped: card.tapped()
    }
}
