import QtQuick
import Quillon

// The small caption that opens a section of the settings and about screens.
Text {
    color: Theme.textMuted
    font.family: Theme.fontFamily
    font.pixelSize: 11
    font.weight: Font.DemiBold
    font.letterSpacing: 0.5
    topPadding: 16
    bottomPadding: 4
}
