import QtQuick

// A line icon from the icon provider, drawn in the given colour at the given size.
Image {
    id: icon
    property string name
    property color color: "black"
    property int size: 20

    width: size
    height: size
    sourceSize: Qt.size(size, size)
    source: name.length > 0 ? "image://icon/" + name + "/" + color.toString() : ""
    smooth: true
    asynchronous: false
    cache: true
}
