import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillon

OnboardingPage {
    id: page
    objectName: "telemetryConsentStep"
    iconName: "chart"
    title: "Help us improve Quillon"
    text: "Share anonymous usage data to help us understand which features matter most. No prompts, content, or personally identifiable information is ever collected."

    Text {
        Layout.fillWidth: true
        text: "You can change this at any time in Settings → Privacy."
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.textMuted
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 6
        Text {
            Layout.fillWidth: true
            text: "Share anonymous usage data"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Switch {
            id: consent
            objectName: "shareUsageSwitch"
            checked: false
        }
    }

    footer: DialogButton {
        objectName: "continueButton"
        width: page.width
        height: 40
        kind: "primary"
        text: "Continue"
        onClicked: page.controller.continueWithTelemetryConsent(consent.checked)
    }
}
