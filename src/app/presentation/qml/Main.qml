import QtQuick
import Quillon

Item {
    id: root
}
