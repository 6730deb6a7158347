import QtQuick
import Quillon

// The app root: chooses what fills the window from the state cells, first match wins: the
// update-required card, the damaged library's screen, the model recovery screen, onboarding, the
// palette. The toast overlay sits above all of them.
Item {
    id: root
    anchors.fill: parent

    readonly property string screen: AppRoot.screenName

    Loader {
        id: screenLoader
        anchors.fill: parent
        focus: true
        sourceComponent: root.screen === "updateRequired" ? updateRequiredWrapper
                       : root.screen === "damagedLibrary" ? damagedLibraryScreen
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
        id: damagedLibraryScreen
        LibraryDamagedScreen { }
    }

    Component {
        id: recoveryScreen
        ModelRecoveryScreen { }
    }

    // The guide in the palette's card on the taller window; while the try-it page's text is
    // being enhanced, the enhancement dialog covers it.
    Component {
        id: onboardingWrapper
        PaletteCard {
            id: onboardingCard
            OnboardingScreen {
                anchors.fill: parent
                focus: !Onboarding.enhancement
                enabled: !Onboarding.enhancement
                onFinished: Shell.finishOnboardingFromView()
            }
            // Made for each dialog, so the view starts its controller as it does in the palette.
            Loader {
                anchors.fill: parent
                active: !!Onboarding.enhancement
                sourceComponent: Rectangle {
                    color: Theme.surface
                    EnhancementModal {
                        objectName: "onboardingEnhancement"
                        anchors.fill: parent
                        focus: true
                        controller: Onboarding.enhancement
                    }
                }
                onLoaded: item.forceActiveFocus()
            }
            // Sized after its first frame, and back when it goes; the window's size follows
            // the onboarding status.
            Component.onCompleted: Qt.callLater(Shell.refitWindow)
            Component.onDestruction: Shell.refitWindow()
        }
    }

    Loader {
        id: toastOverlay
        anchors.fill: parent
        z: 100
        source: "qrc:/Quillon/ToastOverlay.qml"
    }
    Binding {
        target: toastOverlay.item
        property: "overGuide"
        value: root.screen === "onboarding"
        when: toastOverlay.status === Loader.Ready
    }
}
