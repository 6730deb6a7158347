#include "presentation/root/approotstate.h"

#include <QMetaEnum>

namespace quillon {

AppRootState::AppRootState(QObject *parent) : QObject(parent) {}

AppRootState::Screen AppRootState::screen() const
{
    if (m_updateRequired)
        return Screen::updateRequired;
    if (m_recoveryState)
        return Screen::recovery;
    if (isOnboardingInProgress())
        return Screen::onboarding;
    return Screen::palette;
}

QString AppRootState::screenName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<Screen>().valueToKey(int(screen())));
}

template<typename Change>
void AppRootState::changeKeepingScreen(Change &&change)
{
    const Screen before = screen();
    change();
    if (screen() != before)
        Q_EMIT screenChanged();
}

void AppRootState::setOnboardingStatus(OnboardingStatus status)
{
    if (status == m_onboardingStatus)
        return;
    changeKeepingScreen([&] { m_onboardingStatus = status; });
    Q_EMIT onboardingStatusChanged();
}

void AppRootState::setUpdateRequired(std::optional<UpdateRequired> update)
{
    if (update == m_updateRequired)
        return;
    changeKeepingScreen([&] { m_updateRequired = std::move(update); });
    Q_EMIT updateRequiredChanged();
}

void AppRootState::setRecoveryState(std::optional<RecoveryState> state)
{
    if (state == m_recoveryState)
        return;
    changeKeepingScreen([&] { m_recoveryState = std::move(state); });
    Q_EMIT recoveryStateChanged();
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
