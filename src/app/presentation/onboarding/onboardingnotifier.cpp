/*
 * Holds the guide's status and three optional texts, and signals only real changes. The try-it
 * text goes from pending to enhance text, which opens the dialog; the dialog's answer comes back
 * as the enhanced result. Only completion is written to the preferences.
 */
#include "presentation/onboarding/onboardingnotifier.h"

#include "core/preferences/preferencesservice.h"
#include "core/preferences/preferencekeys.h"

namespace quillon {

OnboardingNotifier::OnboardingNotifier(PreferencesService *preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_status(preferences && preferences->hasCompletedOnboarding() ? Status::completed : Status::notStarted)
{
}

void OnboardingNotifier::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void OnboardingNotifier::startOnboarding()
{
    setStatus(Status::inProgress);
}

void OnboardingNotifier::completeOnboarding()
{
    if (m_preferences) {
        // Only the key's presence counts: a record that no longer parses still says a model was
        // installed, and start-up's recovery takes care of it.
        if (!m_preferences->containsKey(PreferenceKeys::installedModel))
            return;
        // Stored before the status changes, so whoever reacts to statusChanged already finds
        // completion recorded.
        m_preferences->setOnboardingCompleted();
    }
    setStatus(Status::completed);
}

void OnboardingNotifier::setPendingEnhanceText(std::optional<QString> text)
{
    // An unset text and an empty one compare as different, so going from one to the other still
    // signals.
    if (text == m_pendingEnhanceText)
        return;
    m_pendingEnhanceText = std::move(text);
    Q_EMIT pendingEnhanceTextChanged();
}

void OnboardingNotifier::setEnhanceText(std::optional<QString> text)
{
    if (text == m_enhanceText)
        return;
    m_enhanceText = std::move(text);
    Q_EMIT enhanceTextChanged();
}

void OnboardingNotifier::setEnhancedResult(std::optional<QString> text)
{
    if (text == m_enhancedResult)
        return;
    m_enhancedResult = std::move(text);
    Q_EMIT enhancedResultChanged();
}

void OnboardingNotifier::enhancePendingText()
{
    // Blankness is judged on a trimmed copy; the dialog gets the text untrimmed, and the pending
    // text stays.
    if (m_pendingEnhanceText && !m_pendingEnhanceText->trimmed().isEmpty())
        setEnhanceText(m_pendingEnhanceText);
}

} // namespace quillon
