#pragma once

#include "core/models/recoverystate.h"
#include "presentation/onboarding/onboardingnotifier.h"

#include <QObject>
#include <QVariantMap>

#include <optional>

namespace quillon {

/// The cells the app root chooses its screen from: whether an update is required, whether the
/// library file is damaged, whether the installed model needs recovering, and where onboarding
/// stands (the onboarding notifier's status, read from it). The services that own those flows set
/// them; the root only reads them.
class AppRootState final : public QObject
{
    Q_OBJECT
    /// "updateRequired", "damagedLibrary", "recovery", "onboarding" or "palette".
    Q_PROPERTY(QString screenName READ screenName NOTIFY screenChanged)
    Q_PROPERTY(bool onboardingInProgress READ isOnboardingInProgress NOTIFY onboardingStatusChanged)
    Q_PROPERTY(QVariantMap updateRequired READ updateRequiredMap NOTIFY updateRequiredChanged)
    Q_PROPERTY(bool recovering READ isRecovering NOTIFY recoveryStateChanged)

public:
    /// What fills the window, in priority order: the first that applies wins.
    enum class Screen { updateRequired, damagedLibrary, recovery, onboarding, palette };
    Q_ENUM(Screen)

    /// What the update-required card shows.
    struct UpdateRequired
    {
        QString currentVersion;
        QString minimumVersion;
        QString downloadUrl;
        friend bool operator==(const UpdateRequired &, const UpdateRequired &) = default;
    };

    /// onboarding must outlive the state.
    explicit AppRootState(const OnboardingNotifier &onboarding, QObject *parent = nullptr);

    [[nodiscard]] Screen screen() const;
    [[nodiscard]] QString screenName() const;

    [[nodiscard]] bool isOnboardingInProgress() const { return m_onboarding.isInProgress(); }

    [[nodiscard]] const std::optional<UpdateRequired> &updateRequired() const { return m_updateRequired; }
    void setUpdateRequired(std::optional<UpdateRequired> update);

    /// Whether the damaged library's screen is up: while the file is damaged, and after it was
    /// moved aside until the user has read where it went.
    [[nodiscard]] bool isLibraryDamaged() const { return m_libraryDamaged; }
    void setLibraryDamaged(bool damaged);

    /// What the recovery screen explains; none while the model is healthy.
    [[nodiscard]] const std::optional<RecoveryState> &recoveryState() const { return m_recoveryState; }
    [[nodiscard]] bool isRecovering() const { return m_recoveryState.has_value(); }
    void setRecoveryState(std::optional<RecoveryState> state);
    /// The user went on to the library without the model (pasting needs none): the recovery
    /// screen stays away until the model is healthy again, or lost again after that.
    void postponeRecovery();

Q_SIGNALS:
    void screenChanged();
    void onboardingStatusChanged();
    void updateRequiredChanged();
    void recoveryStateChanged();

private:
    [[nodiscard]] QVariantMap updateRequiredMap() const;
    /// Emits screenChanged when the chosen screen moved since the last look.
    void refreshScreen();

    const OnboardingNotifier &m_onboarding;
    std::optional<UpdateRequired> m_updateRequired;
    bool m_libraryDamaged = false;
    std::optional<RecoveryState> m_recoveryState;
    bool m_recoveryPostponed = false;
    Screen m_screen;
};

} // namespace quillon
