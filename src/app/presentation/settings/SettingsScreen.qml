import QtQuick
import QtQuick.Layouts
import Quillon

// Every setting on one scrolling page in the palette's place. Each row shows a cell owned
// elsewhere and asks the controller for changes; Escape closes.
FocusScope {
    id: root
    objectName: "settingsScreen"
    focus: true

    required property SettingsScreenController controller

    Keys.onEscapePressed: root.controller.close()
    Component.onCompleted: Qt.callLater(() => {
        root.forceActiveFocus()
        if (root.controller.opensAtModel)
            root.showModelSection()
    })

    function showModelSection() {
        body.contentY = Math.max(0, Math.min(body.contentHeight - body.height, sections.y + modelHeader.y - 4))
    }

    // Tab walks every control of the page; the one that takes the keyboard scrolls into view.
    function revealFocused() {
        const item = root.Window.activeFocusItem
        let inside = item
        while (inside && inside !== body.contentItem)
            inside = inside.parent
        if (!item || !inside)
            return
        const top = item.mapToItem(body.contentItem, 0, 0).y - 8
        const bottom = top + item.height + 16
        if (top < body.contentY)
            body.contentY = Math.max(0, top)
        else if (bottom > body.contentY + body.height)
            body.contentY = Math.min(body.contentHeight - body.height, bottom - body.height)
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { root.revealFocused() }
    }

    ScreenHeader {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        iconName: "settings"
        title: "Settings"
        onCloseRequested: root.controller.close()
    }

    Flickable {
        id: body
        objectName: "settingsBody"
        anchors.top: header.bottom
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        contentHeight: sections.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds

        // One notch of the wheel moves the page by a few lines, not by a flick's momentum.
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse
            onWheel: (event) => {
                const step = event.angleDelta.y / 120 * 60
                body.contentY = Math.max(0, Math.min(body.contentHeight - body.height, body.contentY - step))
                event.accepted = true
            }
        }

        ColumnLayout {
            id: sections
            x: 20
            y: 4
            width: body.width - 40
            spacing: 2

            // Account: not in a build without an account service.
            ColumnLayout {
                objectName: "accountSection"
                Layout.fillWidth: true
                visible: root.controller.accountAvailable
                spacing: 6
                SectionHeader { text: "Account" }
                Text {
                    Layout.fillWidth: true
                    visible: !root.controller.signedIn
                    text: "You're signed out. Sign in to sync and send feedback."
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                Text {
                    objectName: "accountError"
                    Layout.fillWidth: true
                    visible: !root.controller.signedIn && root.controller.accountError !== ""
                    text: root.controller.accountError
                    wrapMode: Text.Wrap
                    color: "#EF4444"
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
                SettingsRow {
                    Layout.fillWidth: true
                    visible: root.controller.signedIn
                    label: "Email"
                    Text {
                        objectName: "accountEmail"
                        text: root.controller.email
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
                ActionButton {
                    objectName: root.controller.signedIn ? "signOutButton" : "signInButton"
                    iconName: root.controller.signedIn ? "sign-out" : "sign-in"
                    text: root.controller.signedIn ? "Sign Out"
                                                   : root.controller.signingIn ? "Signing in…" : "Sign in"
                    onClicked: {
                        if (root.controller.signedIn)
                            root.controller.signOut()
                        else if (!root.controller.signingIn)
                            root.controller.signIn()
                    }
                }
            }

            SectionHeader { text: "Appearance" }
            SettingsRow {
                Layout.fillWidth: true
                label: "Theme"
                ThemeDropdown {
                    objectName: "themeDropdown"
                    onChosen: (optionId) => root.controller.setTheme(optionId)
                }
            }

            SectionHeader { text: "General" }
            SettingsRow {
                Layout.fillWidth: true
                label: "Launch on startup"
                SettingsSwitch {
                    objectName: "launchAtStartupSwitch"
                    on: root.controller.launchAtStartup
                    onClicked: root.controller.toggleLaunchAtStartup()
                }
            }

            SectionHeader { text: "Features" }
            SettingsRow {
                Layout.fillWidth: true
                label: "Show while selecting text"
                SettingsSwitch {
                    objectName: "contextOverlaySwitch"
                    on: root.controller.contextOverlayEnabled
                    onClicked: root.controller.toggleContextOverlay()
                }
            }

            SectionHeader { text: "Shortcuts" }
            ShortcutsSection {
                Layout.fillWidth: true
                controller: root.controller.shortcuts
                toast: Toast
            }

            SectionHeader {
                id: modelHeader
                objectName: "modelSectionHeader"
                text: "Model"
            }
            ModelManagementSection {
                Layout.fillWidth: true
            }

            SectionHeader { text: "Data" }
            Row {
                spacing: 8
                ActionButton {
                    objectName: "settingsImportButton"
                    iconName: "import"
                    text: "Import"
                    onClicked: root.controller.importPrompts()
                }
                ActionButton {
                    objectName: "settingsExportButton"
                    iconName: "export"
                    text: "Export"
                    onClicked: root.controller.exportPrompts()
                }
            }

            SectionHeader { text: "Privacy"; visible: root.controller.accountAvailable }
            SettingsRow {
                Layout.fillWidth: true
                visible: root.controller.accountAvailable
                label: "Share anonymised usage data"
                SettingsSwitch {
                    objectName: "telemetrySwitch"
                    on: root.controller.telemetryConsent
                    enabled: root.controller.telemetryConsentChangeable
                    onClicked: root.controller.setTelemetryConsent(!root.controller.telemetryConsent)
                }
            }

            SectionHeader { text: "About" }
            SettingsRow {
                Layout.fillWidth: true
                label: "Version"
                Text {
                    text: root.controller.version
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
            ActionButton {
                objectName: "checkForUpdatesButton"
                visible: root.controller.canCheckForUpdates
                iconName: "refresh"
                text: "Check for Updates"
                onClicked: root.controller.checkForUpdates()
            }
        }
    }

    ScreenFooter {
        id: footer
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
    }
}
