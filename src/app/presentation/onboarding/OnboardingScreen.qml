import QtQuick
import Quillon

// The first-run guide: one page at a time, the dots under it, "Skip" at the top right where
// the controller offers it. Pages are built when they show, so each page's work (the
// permission polling, the model adoption) lives only while it is on screen.
FocusScope {
    id: root
    objectName: "onboardingScreen"
    focus: true

    signal finished()

    readonly property OnboardingScreenController controller: Onboarding.createScreen(root)
    readonly property bool settled: !slideIn.running

    Connections {
        target: root.controller
        function onFinished() { root.finished() }
    }

    Text {
        objectName: "skipLink"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 20
        visible: root.controller.skipShown
        text: "Skip"
        color: skipArea.containsMouse ? Theme.textPrimary : Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 13
        MouseArea {
            id: skipArea
            anchors.fill: parent
            anchors.margins: -6
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.controller.finish()
        }
    }

    Item {
        id: stage
        anchors.top: parent.top
        anchors.bottom: dots.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.topMargin: 44
        anchors.bottomMargin: 20
        anchors.leftMargin: 48
        anchors.rightMargin: 48

        Loader {
            id: pageLoader
            width: stage.width
            height: stage.height
            focus: true
            sourceComponent: {
                switch (root.controller.currentPage) {
                case "welcome": return welcome
                case "keybindings": return keybindings
                case "features": return features
                case "auth": return auth
                case "permissions": return permissions
                case "model": return model
                case "telemetryConsent": return telemetryConsent
                default: return tryIt
                }
            }
            onLoaded: if (root.controller.currentIndex > 0) slideIn.restart()
        }

        ParallelAnimation {
            id: slideIn
            NumberAnimation { target: pageLoader; property: "x"; from: stage.width * 0.2; to: 0; duration: 300; easing.type: Easing.InOutQuad }
            NumberAnimation { target: pageLoader; property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.InOutQuad }
        }
    }

    OnboardingDots {
        id: dots
        objectName: "onboardingDots"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 22
        anchors.horizontalCenter: parent.horizontalCenter
        count: root.controller.pages.length
        current: root.controller.currentIndex
    }

    Component { id: welcome; WelcomeStep { controller: root.controller } }
    Component { id: keybindings; KeybindingsStep { controller: root.controller } }
    Component { id: features; FeaturesStep { controller: root.controller } }
    Component { id: auth; AuthScreen { controller: root.controller.auth } }
    Component { id: permissions; PermissionsStep { controller: root.controller } }
    Component { id: model; ModelPickerStep { controller: root.controller } }
    Component { id: telemetryConsent; TelemetryConsentStep { controller: root.controller } }
    Component { id: tryIt; TryItStep { controller: root.controller } }
}
