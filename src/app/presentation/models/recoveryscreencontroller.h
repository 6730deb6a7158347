#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantList>

namespace quillon {

class AppRootState;
class ModelScreens;

/// One recovery screen: which of its two views shows, its texts, Retry, the list of entries to
/// install instead, and the telemetry it sends once. Made for each screen and gone with it.
class RecoveryScreenController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasState READ hasState NOTIFY changed)
    /// "main", "inFlight" (the model section shows the running download) or "pickDifferent".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString causeMessage READ causeMessage NOTIFY changed)
    /// "Last attempt failed. Try again." is shown.
    Q_PROPERTY(bool lastAttemptFailed READ lastAttemptFailed NOTIFY changed)
    /// The missing model was a file of the user's own: Retry asks for it again.
    Q_PROPERTY(bool ownFile READ isOwnFile NOTIFY changed)
    Q_PROPERTY(QString retryLabel READ retryLabel NOTIFY changed)
    /// Every catalogue entry, in catalogue order: id, displayName, ramText.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)

public:
    RecoveryScreenController(AppRootState &root, ModelScreens &models, QObject *parent = nullptr);

    [[nodiscard]] bool hasState() const;
    [[nodiscard]] QString view() const;
    [[nodiscard]] QString causeMessage() const;
    [[nodiscard]] bool lastAttemptFailed() const;
    [[nodiscard]] bool isOwnFile() const;
    [[nodiscard]] QString retryLabel() const;
    [[nodiscard]] QVariantList tiles() const;
    [[nodiscard]] bool isPickingDifferent() const { return m_pickDifferent; }

    /// After the screen's first frame: sends "recovery_surface_shown" once per screen.
    Q_INVOKABLE void shown();
    /// The Retry button and Enter anywhere on the screen.
    Q_INVOKABLE void retry();
    QCoro::Task<void> retryTask();
    Q_INVOKABLE void showPickDifferent();
    /// On to the palette without a model: saved prompts paste without one.
    Q_INVOKABLE void continueWithoutModel();
    Q_INVOKABLE void back();
    /// A tile of the pick-different list.
    Q_INVOKABLE void installEntry(const QString &id);
    QCoro::Task<void> installEntryTask(QString id);

Q_SIGNALS:
    void changed();

private:
    void setPickDifferent(bool on);
    void leaveWhenInstalled();

    AppRootState &m_root;
    ModelScreens &m_models;
    bool m_pickDifferent = false;
    bool m_shownSent = false;
};

} // namespace quillon
