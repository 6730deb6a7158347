import QtQuick

// The chip of a folder record ({id, name}); shows nothing without one.
FolderNameChip {
    property var folder
    property int chipSize: 10
    visible: folder !== undefined && folder !== null && folder.name !== undefined
    name: visible ? folder.name : ""
    size: chipSize
}
