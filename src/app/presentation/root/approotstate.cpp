/*
 * Chooses the one screen that fills the window from a required update, a damaged library, a model
 * to recover and onboarding in progress. The setters store their value first, then refreshScreen
 * compares a fresh choice with the last one announced. Reads compute the choice anew, so the
 * stored screen serves only to detect a move.
 */
#include "presentation/root/approotstate.h"

#include <QMetaEnum>

namespace quillon {

// m_screen is declared last in the class, so the members that screen() reads are already
// initialised when it runs here.
AppRootState::AppRootState(const OnboardingNotifier &onboarding, QObject *parent)
    : QObject(parent)
    , m_onboarding(onboarding)
    , m_screen(screen())
{
    connect(&onboarding, &OnboardingNotifier::statusChanged, this, [this] {
        refreshScreen();
        Q_EMIT onboardingStatusChanged();
    });
}

AppRootState::Screen AppRootState::screen() const
{
    if (m_updateRequired)
        return Screen::updateRequired;
    // Before the model: the library is the user's own writing, and a new one is a click away.
    if (m_libraryDamaged)
        return Screen::damagedLibrary;
    if (m_recoveryState && !m_recoveryPostponed)
        return Screen::recovery;
    if (isOnboardingInProgress())
        return Screen::onboarding;
    return Screen::palette;
}

QString AppRootState::screenName() const
{
    // The string is the enumerator's own name, so renaming one changes what QML receives.
    return QString::fromLatin1(QMetaEnum::fromType<Screen>().valueToKey(int(screen())));
}

void AppRootState::refreshScreen()
{
    const Screen now = screen();
    if (now == m_screen)
        return;
    m_screen = now;
    Q_EMIT screenChanged();
}

void AppRootState::setUpdateRequired(std::optional<UpdateRequired> update)
{
    if (update == m_updateRequired)
        return;
    m_updateRequired = std::move(update);
    refreshScreen();
    Q_EMIT updateRequiredChanged();
}

void AppRootState::setLibraryDamaged(bool damaged)
{
    m_libraryDamaged = damaged;
    refreshScreen();
}

void AppRootState::setRecoveryState(std::optional<RecoveryState> state)
{
    if (state == m_recoveryState)
        return;
    m_recoveryState = std::move(state);
    // Clearing the state ends the postponement, so a later loss shows the recovery screen again.
    // Going from one state to another keeps it postponed.
    if (!m_recoveryState)
        m_recoveryPostponed = false;
    refreshScreen();
    Q_EMIT recoveryStateChanged();
}

void AppRootState::postponeRecovery()
{
    m_recoveryPostponed = true;
    refreshScreen();
}

QVariantMap AppRootState::updateRequiredMap() const
{
    if (!m_updateRequired)
        return {};
    return {{QStringLiteral("currentVersion"), m_updateRequired->currentVersion},
            {QStringLiteral("minimumVersion"), m_updateRequired->minimumVersion},
            {QStringLiteral("downloadUrl"), m_updateRequired->downloadUrl}};
}

} // namespace quillon
