/*
 * Turns the install controller's state, the catalogue and the installed model into strings, maps
 * and lists that views can bind to. Most getters compute their answer afresh from that shared
 * state, so a change only has to be announced by a signal; the meter's readings, the resumable
 * download and the own-file error are the results kept here. User actions go the other way: they
 * look up an entry, check what they need and call the controller, whose stateChanged signal comes
 * back through onStateChanged and makes the views read again.
 */
#include "presentation/models/modelscreens.h"

#include "core/errors/detachedtask.h"
#include "core/models/modelinstallcontroller.h"
#include "data/importexport/filepicker.h"
#include "presentation/models/modeltexts.h"
#include "presentation/models/recoveryscreencontroller.h"
#include "presentation/providers/installedmodelstate.h"

#include <QFileInfo>
#include <QPointer>

#include <chrono>
#include <utility>

namespace quillon {

namespace {

// Null when the state holds another alternative. The pointer leads into the variant passed in, so
// it must not be kept past a change of state.
template<typename T>
const T *stateAs(const OnboardingModelState &state)
{
    return std::get_if<T>(&state);
}

} // namespace

ModelScreens::ModelScreens(Services services, AsyncValue<ModelCatalog> catalog, int machineRamGb, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_catalog(std::move(catalog))
    , m_checker(machineRamGb)
{
    // The clock must run before the first state change arrives, since onStateChanged reads the
    // elapsed time for the meter.
    m_meterClock.start();
    connect(&m_services.controller, &ModelInstallController::stateChanged, this, &ModelScreens::onStateChanged);
    connect(&m_services.controller, &ModelInstallController::checkingOwnFileChanged, this, &ModelScreens::changed);
    connect(&m_services.installed, &InstalledModelState::changed, this, &ModelScreens::changed);
    // The catalogue may already have its value here, and then setCatalog need not be called for a
    // resume offer to appear.
    refreshResumable();
}

ModelScreens::~ModelScreens() = default;

void ModelScreens::setCatalog(AsyncValue<ModelCatalog> catalog)
{
    m_catalog = std::move(catalog);
    // Comes before the signal, because the views read resumeOffer again as soon as they hear it.
    refreshResumable();
    Q_EMIT changed();
}

void ModelScreens::onStateChanged()
{
    const OnboardingModelState &state = m_services.controller.state();
    // Taking the id out first leaves it empty for every state other than Downloading, so a
    // download that starts after a failure or a check counts as new even for the same entry.
    const std::optional<QString> wasDownloading = std::exchange(m_downloadingId, std::nullopt);
    if (const auto *downloading = stateAs<install::Downloading>(state)) {
        const auto at = std::chrono::milliseconds(m_meterClock.elapsed());
        m_readable = m_meter.update(downloading->received, downloading->total, at);
        m_downloadingId = downloading->entry.id;
        // Only a further step of the same download takes this short way. The first Downloading
        // state for an entry emits both signals, because pickerView and sectionView may change
        // with it; the next one, with more bytes received, emits progressChanged alone.
        if (wasDownloading == m_downloadingId) {
            Q_EMIT progressChanged();
            return;
        }
    } else if (!stateAs<install::Verifying>(state)) {
        // The transfer is over or never began, so its speed must not leak into the next one. It
        // may have left a partial file behind, or used one up, hence the new search. Verifying
        // skips all this, and the search waits until the check has ended.
        m_meter.reset();
        m_readable = {};
        refreshResumable();
    }
    Q_EMIT changed();
    Q_EMIT progressChanged();
}

void ModelScreens::refreshResumable()
{
    // Cleared first, so that each early return below leaves no offer standing. An unset
    // modelDirectory function counts as having nothing to resume.
    m_resumable.reset();
    if (!m_catalog.hasValue() || !m_services.modelDirectory)
        return;
    const QList<PartialDownload> partials = findPartialDownloads(m_catalog.value(), m_services.modelDirectory());
    // Only one download is offered at a time: the first that findPartialDownloads lists.
    if (!partials.isEmpty())
        m_resumable = partials.constFirst();
}

QString ModelScreens::catalogState() const
{
    if (m_catalog.hasValue())
        return QStringLiteral("ready");
    return m_catalog.hasError() ? QStringLiteral("error") : QStringLiteral("loading");
}

QString ModelScreens::catalogError() const
{
    return m_catalog.hasError() ? modeltexts::catalogError(m_catalog.error()) : QString();
}

QString ModelScreens::pickerView() const
{
    // The install state is asked before the catalogue, so a running download or a failure shows
    // even while the catalogue has no value. Without either the answer is empty, and catalogState
    // tells the views whether it is loading or failed.
    const OnboardingModelState &state = m_services.controller.state();
    if (stateAs<install::Downloading>(state))
        return QStringLiteral("downloading");
    if (stateAs<install::Verifying>(state))
        return QStringLiteral("verifying");
    if (stateAs<install::InstallFailed>(state))
        return QStringLiteral("failed");
    if (!m_catalog.hasValue())
        return {};
    return m_checker.anyEntryRuns(offeredEntries(m_catalog.value())) ? QStringLiteral("idle") : QStringLiteral("blocker");
}

std::optional<ModelCatalogEntry> ModelScreens::selectedEntry() const
{
    // A choice held by the idle state counts even without a catalogue. In other states, or with
    // nothing chosen yet, the recommendation stands in, and that may be empty too.
    if (const auto *idle = stateAs<install::PickerIdle>(m_services.controller.state()); idle && idle->selected)
        return idle->selected;
    if (!m_catalog.hasValue())
        return std::nullopt;
    return recommendedEntry(offeredEntries(m_catalog.value()), m_checker);
}

QVariantList ModelScreens::cards() const
{
    QVariantList cards;
    if (!m_catalog.hasValue())
        return cards;
    const QList<ModelCatalogEntry> offered = offeredEntries(m_catalog.value());
    const std::optional<ModelCatalogEntry> recommended = recommendedEntry(offered, m_checker);
    const std::optional<ModelCatalogEntry> selected = selectedEntry();
    for (const ModelCatalogEntry &entry : offered) {
        const std::optional<HardwareIneligibility> reason = m_checker.reasonNotEligible(entry);
        // The "recommended" flag also requires that there is no reason against the entry, so a
        // card never shows both a recommendation and an ineligibility text. The "selected" flag
        // has no such condition.
        cards.append(QVariantMap{
            {QStringLiteral("id"), entry.id},
            {QStringLiteral("displayName"), entry.displayName},
            {QStringLiteral("description"), entry.description},
            {QStringLiteral("licenseName"), entry.licenseName},
            {QStringLiteral("sizeText"), modeltexts::entrySize(entry.bytes)},
            {QStringLiteral("ramText"), modeltexts::ramNeed(entry.minRamGb)},
            {QStringLiteral("qualityText"), modeltexts::qualityChip(entry.qualityLabel)},
            {QStringLiteral("selected"), selected && selected->id == entry.id},
            {QStringLiteral("eligible"), !reason},
            {QStringLiteral("recommended"), !reason && recommended && recommended->id == entry.id},
            {QStringLiteral("ineligibilityText"), reason ? ineligibilityText(*reason) : QString()},
        });
    }
    return cards;
}

bool ModelScreens::isInstallEnabled() const
{
    const std::optional<ModelCatalogEntry> selected = selectedEntry();
    // installSelected relies on the first condition: it dereferences selectedEntry() once this has
    // returned true.
    return selected && m_checker.isEligible(*selected) && !isInFlight(m_services.controller.state());
}

QString ModelScreens::currentEntryName() const
{
    const std::optional<ModelCatalogEntry> entry = entryOf(m_services.controller.state());
    return entry ? entry->displayName : QString();
}

QVariantMap ModelScreens::progress() const
{
    const OnboardingModelState &state = m_services.controller.state();
    qint64 received = 0;
    qint64 total = 0;
    const bool verifying = stateAs<install::Verifying>(state) != nullptr;
    if (const auto *downloading = stateAs<install::Downloading>(state)) {
        received = downloading->received;
        total = downloading->total;
    } else if (const auto *checking = stateAs<install::Verifying>(state)) {
        // The check reports no byte count here, so both amounts are set to the entry's full size.
        // For an entry of 2 GB the bar is full and the amounts read "2.00 GB / 2.00 GB".
        received = total = checking->entry.bytes;
    } else {
        // Nothing is running, so the map is empty and none of its keys exist.
        return {};
    }
    QStringList detail;
    if (!verifying) {
        // Either part may still be empty; leaving it out keeps the separator from standing alone
        // at one end of the text.
        for (const QString &part : {m_readable.speedText(), m_readable.timeLeftText()}) {
            if (!part.isEmpty())
                detail.append(part);
        }
    }
    return {
        {QStringLiteral("leftLabel"), modeltexts::progressLabel(received, total, verifying)},
        {QStringLiteral("rightLabel"), modeltexts::progressAmounts(received, total)},
        {QStringLiteral("fraction"), modeltexts::progressFraction(received, total)},
        {QStringLiteral("verifying"), verifying},
        {QStringLiteral("canCancel"), !verifying},
        {QStringLiteral("detailText"), detail.join(QStringLiteral(" · "))},
    };
}

QString ModelScreens::failureMessage() const
{
    const auto *failed = stateAs<install::InstallFailed>(m_services.controller.state());
    return failed ? modeltexts::installFailure(failed->category) : QString();
}

QString ModelScreens::repickFailedMessage() const
{
    // The same failure as in failureMessage, in the wording for someone who may already have a
    // model in use.
    const auto *failed = stateAs<install::InstallFailed>(m_services.controller.state());
    return failed ? modeltexts::repickFailure(failed->category) : QString();
}

QString ModelScreens::blockerSentence() const
{
    if (!m_catalog.hasValue())
        return {};
    const QList<ModelCatalogEntry> offered = offeredEntries(m_catalog.value());
    // constFirst below needs at least one entry.
    if (offered.isEmpty())
        return {};
    // The whole list is searched because its order is not taken to follow memory: needs of 16, 8
    // and 32 GB give 8.
    int smallest = offered.constFirst().minRamGb;
    for (const ModelCatalogEntry &entry : offered)
        smallest = std::min(smallest, entry.minRamGb);
    return modeltexts::smallestModelNeeds(smallest, m_checker.totalRamGb());
}

QString ModelScreens::sectionView() const
{
    // Unlike pickerView, a failure falls under "list" here unless isInFlight counts it; its text
    // comes through repickFailedMessage.
    return isInFlight(m_services.controller.state()) ? QStringLiteral("inFlight") : QStringLiteral("list");
}

QVariantList ModelScreens::rows() const
{
    QVariantList rows;
    if (!m_catalog.hasValue())
        return rows;
    const std::optional<InstalledModel> installed = m_services.installed.hasModel() ? m_services.installed.current()
                                                                                     : std::nullopt;
    // Walks all catalogue entries, not just the offered ones that cards() uses, so an installed
    // model that is no longer offered still has its row marked active.
    for (const ModelCatalogEntry &entry : m_catalog.value().entries) {
        const std::optional<HardwareIneligibility> reason = m_checker.reasonNotEligible(entry);
        rows.append(QVariantMap{
            {QStringLiteral("id"), entry.id},
            {QStringLiteral("displayName"), entry.displayName},
            {QStringLiteral("line"), modeltexts::entrySize(entry.bytes) + QStringLiteral(" · ")
                                         + modeltexts::ramNeed(entry.minRamGb)},
            {QStringLiteral("licenseName"), entry.licenseName},
            {QStringLiteral("active"), installed && installed->modelId == entry.id},
            {QStringLiteral("eligible"), !reason},
            {QStringLiteral("ineligibilityText"), reason ? ineligibilityText(*reason) : QString()},
        });
    }
    return rows;
}

QString ModelScreens::ownFileName() const
{
    if (!m_services.installed.hasModel())
        return {};
    const std::optional<InstalledModel> installed = m_services.installed.current();
    return installed && isOwnModelFile(*installed) ? QFileInfo(installed->installPath).fileName() : QString();
}

RecoveryScreenController *ModelScreens::createRecoveryController(QObject *owner)
{
    return new RecoveryScreenController(m_services.root, *this, owner);
}

std::optional<PartialDownload> ModelScreens::resumable() const
{
    return m_resumable;
}

QString ModelScreens::resumeOffer() const
{
    // A running install hides the offer without clearing it. resumeDownload repeats this
    // condition, so a late click does nothing.
    if (!m_resumable || isInFlight(m_services.controller.state()))
        return {};
    return modeltexts::resumeOffer(m_resumable->bytesOnDisk, m_resumable->entry.bytes);
}

bool ModelScreens::hasInstalledModel() const
{
    return m_services.installed.hasModel();
}

bool ModelScreens::isCheckingOwnFile() const
{
    return m_services.controller.isCheckingOwnFile();
}

std::optional<ModelCatalogEntry> ModelScreens::findEntry(const QString &id) const
{
    // An unknown id, or a catalogue without a value, gives no entry, and the actions that look up
    // an id then do nothing.
    return m_catalog.hasValue() ? m_catalog.value().findById(id) : std::nullopt;
}

void ModelScreens::select(const QString &id)
{
    const std::optional<ModelCatalogEntry> entry = findEntry(id);
    // An ineligible entry is ignored, so the previous selection stays.
    if (entry && m_checker.isEligible(*entry))
        m_services.controller.select(*entry);
}

void ModelScreens::installSelected()
{
    if (!isInstallEnabled())
        return;
    startDetached(m_services.controller.install(*selectedEntry()));
}

void ModelScreens::install(const QString &id)
{
    if (const std::optional<ModelCatalogEntry> entry = findEntry(id))
        startDetached(m_services.controller.install(*entry));
}

void ModelScreens::tryAgain()
{
    // The entry comes from the failure itself, so a retry works whatever the catalogue holds by
    // now.
    if (const auto *failed = stateAs<install::InstallFailed>(m_services.controller.state()))
        startDetached(m_services.controller.install(failed->entry));
}

void ModelScreens::pickDifferent()
{
    if (const auto *failed = stateAs<install::InstallFailed>(m_services.controller.state()))
        m_services.controller.select(failed->entry);
}

void ModelScreens::cancel()
{
    m_services.controller.cancel();
}

void ModelScreens::repick(const QString &id)
{
    if (const std::optional<ModelCatalogEntry> entry = findEntry(id))
        startDetached(m_services.controller.repick(*entry));
}

void ModelScreens::resumeDownload()
{
    if (!m_resumable || isInFlight(m_services.controller.state()))
        return;
    // Over a model that may be loaded, the finished file must be swapped in like any re-pick.
    if (m_services.installed.hasModel())
        startDetached(m_services.controller.repick(m_resumable->entry));
    else
        startDetached(m_services.controller.install(m_resumable->entry));
}

void ModelScreens::chooseOwnFile()
{
    startDetached(chooseOwnFileTask());
}

QCoro::Task<void> ModelScreens::chooseOwnFileTask()
{
    // This object can be destroyed while the dialog is open or the file is being checked. After
    // each co_await the pointer is tested before any member is touched.
    QPointer<ModelScreens> self(this);
    const QStringList extensions{QStringLiteral("gguf")};
    const std::optional<QString> path
        = co_await m_services.filePicker.pickOpenFile(QStringLiteral("Choose a GGUF model file"), extensions);
    // No path means no choice was made; the error from an earlier attempt then stays as it was.
    if (!self || !path)
        co_return;
    // The old refusal is cleared and announced before the check starts, so it does not stand
    // beside a file still being checked.
    m_ownFileError.clear();
    Q_EMIT changed();
    const std::optional<QString> refused = co_await m_services.controller.useOwnModelFile(*path);
    if (!self)
        co_return;
    // A returned text is the refusal to show; no value leaves the error empty.
    m_ownFileError = refused.value_or(QString());
    Q_EMIT changed();
}

} // namespace quillon
