import QtQuick
import Quillon

// The app root: chooses what fills the window from the state cells, first match wins: the
// update-required card, the model recovery screen, onboarding, the palette. The toast overlay
// sits above all of them.
Item {
    id: root
    anchors.fill: parent

    readonly property string screen: AppRoot.screenName

    Loader {
        id: screenLoader
        anchors.fill: parent
        focus: true
        sourceComponent: root.screen === "updateRequired" ? updateRequiredWrapper
                       : root.screen === "recovery" ? recoveryScreen
                       : root.screen === "onboarding" ? onboardingWrapper
                       : paletteScreen
    }

    Component {
        id: paletteScreen
        CommandPaletteScreen { }
    }

    Component {
        id: updateRequiredWrapper
        PaletteCard {
            UpdateRequiredModal {
                anchors.fill: parent
                focus: true
                currentVersion: AppRoot.updateRequired.currentVersion
                minimumVersion: AppRoot.updateRequired.minimumVersion
                downloadUrl: AppRoot.updateRequired.downloadUrl
            }
        }
    }

    Component {
        id: recoveryScreen
        ModelRecoveryScreen { }
    }

    Component {
        id: onboardingWrapper
        Loader {
            id: onboardingLoader
            source: "qrc:/Quillon/OnboardingScreen.qml"
            Connections {
                target: onboardingLoader.item
                ignoreUnknownSignals: true
                function onFinished() { Shell.finishOnboardingFromView() }
            }
        }
    }

    Loader {
        id: toastOverlay
        anchors.fill: parent
        z: 100
        source: "qrc:/Quillon/ToastOverlay.qml"
    }
}
