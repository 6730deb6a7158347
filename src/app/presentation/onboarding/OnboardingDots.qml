import QtQuick
import Quillon

// One dot per page shown; the current page's dot is the long one.
Row {
    id: dots
    property int count
    property int current
    spacing: 6

    Repeater {
        model: dots.count
        Rectangle {
            required property int index
            width: index === dots.current ? 20 : 6
            height: 6
            radius: 3
            color: index === dots.current ? Theme.textPrimary : Theme.textDisabled
            Behavior on width { NumberAnimation { duration: 200 } }
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }
}
