/*
 * Drives one recovery screen from state kept elsewhere: the recovery state in the app root, the
 * catalogue in the model screens and the install state in their controller. Texts and views are
 * worked out anew at each read, and changes in the root or the model screens are passed on as
 * changed. Retrying a catalogue model and choosing a tile both install through that shared
 * controller, and an Installed state clears the recovery state.
 */
#include "presentation/models/recoveryscreencontroller.h"

#include "core/errors/detachedtask.h"
#include "core/models/modelinstallcontroller.h"
#include "presentation/models/modelscreens.h"
#include "presentation/models/modeltexts.h"
#include "presentation/root/approotstate.h"

#include <QFileInfo>
#include <QPointer>

namespace quillon {

RecoveryScreenController::RecoveryScreenController(AppRootState &root, ModelScreens &models, QObject *parent)
    : QObject(parent)
    , m_root(root)
    , m_models(models)
{
    connect(&m_root, &AppRootState::recoveryStateChanged, this, &RecoveryScreenController::changed);
    connect(&m_models, &ModelScreens::changed, this, &RecoveryScreenController::changed);
    connect(&m_models.controller(), &ModelInstallController::stateChanged, this,
            &RecoveryScreenController::leaveWhenInstalled);
}

// Runs on each state change and again after an awaited install. Any state but Installed leaves the
// recovery state alone, so after a failure the screen still has its cause to show.
void RecoveryScreenController::leaveWhenInstalled()
{
    if (std::holds_alternative<install::Installed>(m_models.controller().state()))
        m_root.setRecoveryState(std::nullopt);
}

bool RecoveryScreenController::hasState() const
{
    return m_root.recoveryState().has_value();
}

QString RecoveryScreenController::view() const
{
    // The flag is tested first, so the list stays in view even while a download runs, until back()
    // clears it.
    if (m_pickDifferent)
        return QStringLiteral("pickDifferent");
    return isInFlight(m_models.controller().state()) ? QStringLiteral("inFlight") : QStringLiteral("main");
}

QString RecoveryScreenController::causeMessage() const
{
    const std::optional<RecoveryState> &state = m_root.recoveryState();
    if (!state)
        return {};
    // An own file has no catalogue id; the user knows it by its name.
    const QString name = isOwnModelFile(state->lastKnown) ? QFileInfo(state->lastKnown.installPath).fileName()
                                                           : state->lastKnown.modelId;
    return modeltexts::recoveryCause(state->cause, name);
}

bool RecoveryScreenController::lastAttemptFailed() const
{
    // The controller is shared, so a failed install begun outside this screen counts too.
    return std::holds_alternative<install::InstallFailed>(m_models.controller().state());
}

bool RecoveryScreenController::isOwnFile() const
{
    const std::optional<RecoveryState> &state = m_root.recoveryState();
    return state && isOwnModelFile(state->lastKnown);
}

QString RecoveryScreenController::retryLabel() const
{
    return isOwnFile() ? QStringLiteral("Choose the file again…") : QStringLiteral("Retry");
}

QVariantList RecoveryScreenController::tiles() const
{
    QVariantList tiles;
    // Empty until the catalogue has loaded; the views read it again on changed.
    if (!m_models.catalog().hasValue())
        return tiles;
    for (const ModelCatalogEntry &entry : m_models.catalog().value().entries) {
        tiles.append(QVariantMap{{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("displayName"), entry.displayName},
                                 {QStringLiteral("ramText"), modeltexts::ramNeed(entry.minRamGb)}});
    }
    return tiles;
}

void RecoveryScreenController::shown()
{
    if (m_shownSent)
        return;
    // The flag is set only when there is a cause to send, so a call made without a recovery state
    // does not use up the one report.
    if (const std::optional<RecoveryState> &state = m_root.recoveryState()) {
        m_shownSent = true;
        m_models.controller().notifyRecoveryShown(state->cause);
    }
}

void RecoveryScreenController::retry()
{
    startDetached(retryTask());
}

QCoro::Task<void> RecoveryScreenController::retryTask()
{
    const std::optional<RecoveryState> state = m_root.recoveryState();
    if (!state)
        co_return;
    if (isOwnModelFile(state->lastKnown)) {
        co_await m_models.chooseOwnFileTask();
        co_return;
    }
    // Without a catalogue there is nothing to download; the pick-different view says why.
    if (!m_models.catalog().hasValue())
        co_return;
    // A copy held by the coroutine, so the entry stays valid through the download even if the
    // catalogue is replaced meanwhile.
    const std::optional<ModelCatalogEntry> entry = m_models.catalog().value().findById(state->lastKnown.modelId);
    if (!entry) {
        // The recorded model is not in the catalogue, so it cannot be downloaded again; the list
        // offers the others.
        setPickDifferent(true);
        co_return;
    }
    // The screen may be gone before the download ends. The coroutine still resumes then, and
    // without this guard it would use a destroyed object.
    QPointer<RecoveryScreenController> self(this);
    co_await m_models.controller().install(*entry);
    if (self)
        leaveWhenInstalled();
}

void RecoveryScreenController::installEntry(const QString &id)
{
    startDetached(installEntryTask(id));
}

// Takes the id by value, since a coroutine can outlive its caller's string. An unknown id, or a
// catalogue without a value, ends it with nothing installed.
QCoro::Task<void> RecoveryScreenController::installEntryTask(QString id)
{
    if (!m_models.catalog().hasValue())
        co_return;
    const std::optional<ModelCatalogEntry> entry = m_models.catalog().value().findById(id);
    if (!entry)
        co_return;
    QPointer<RecoveryScreenController> self(this);
    co_await m_models.controller().install(*entry);
    if (self)
        leaveWhenInstalled();
}

void RecoveryScreenController::continueWithoutModel()
{
    m_root.postponeRecovery();
}

void RecoveryScreenController::showPickDifferent()
{
    setPickDifferent(true);
}

void RecoveryScreenController::back()
{
    setPickDifferent(false);
}

void RecoveryScreenController::setPickDifferent(bool on)
{
    // Signals real switches only, since changed makes the views read every property bound to it
    // again.
    if (on == m_pickDifferent)
        return;
    m_pickDifferent = on;
    Q_EMIT changed();
}

} // namespace quillon
