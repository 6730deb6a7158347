/*
 * Turns a catalogue download, a matching file already in the model folder or a file of the user's
 * own into the installed model. Download events arrive through one signal subscription, and each
 * starts a detached coroutine that moves the shared install state on. A completed download is
 * swapped into the loader if it is a re-pick, then recorded, then the other downloads are swept
 * away, and only then does the state become Installed. These coroutines may outlive the
 * controller, so they hold a QPointer to it and test it after a wait before touching members.
 */
#include "core/models/modelinstallcontroller.h"

#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/inference/modelloader.h"
#include "core/models/filedigest.h"
#include "core/models/modelfiles.h"
#include "core/preferences/preferencesservice.h"
#include "core/telemetry/telemetrysink.h"
#include "core/utils/clock.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace quillon {

namespace {

const QString noneModelId = QStringLiteral("none");

// Gives telemetry a fixed word where a re-pick had no earlier model to name.
QString modelIdOrNone(const std::optional<InstalledModel> &model)
{
    return model ? model->modelId : noneModelId;
}

// The .gguf files directly in the folder, links followed, in the order the system lists them.
QFileInfoList modelFilesIn(const QString &directory)
{
    QFileInfoList files;
    // Hidden files count too, but the suffix test below is case-sensitive and looks at the end of
    // the name: "a.gguf" is taken, "a.GGUF" and "a.gguf.partial" are not.
    const QFileInfoList listed = QDir(directory).entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QFileInfo &file : listed) {
        if (file.filePath().endsWith(QLatin1String(".gguf")))
            files.append(file);
    }
    return files;
}

} // namespace

ModelInstallController::ModelInstallController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_state(install::PickerIdle{})
{
}

ModelInstallController::~ModelInstallController()
{
    // Only stops listening; the download itself is not cancelled. QObject would drop the
    // connection in its base destructor, which runs after this class's members are gone.
    disconnectDownload();
}

void ModelInstallController::setState(OnboardingModelState state)
{
    // Equal states are swallowed, so two progress events with the same received and total emit
    // stateChanged once.
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

qint64 ModelInstallController::elapsedMs() const
{
    // The value frozen by complete or fail, not a running clock, so reports sent after a slow swap
    // or sweep still give the download's own time.
    return m_stoppedAtMs;
}

QCoro::Task<void> ModelInstallController::install(ModelCatalogEntry entry)
{
    // A re-pick hands its context over just before; a plain install has none.
    std::optional<RepickContext> repick = std::exchange(m_pendingRepick, std::nullopt);
    // Called for its effect: asking for the folder creates it when missing, before the download
    // needs it.
    [[maybe_unused]] const QString directory = m_services.modelDirectory();
    setState(install::Downloading{entry, 0, entry.bytes});
    m_services.telemetry.trackEnhancement(ModelDownloadStarted(entry.id, entry.bytes));

    std::shared_ptr<ModelDownloadHandle> handle;
    try {
        handle = m_services.downloads.start(entry);
    } catch (const ConcurrentDownloadException &) {
        // The running download goes on and its next event replaces this state; its own re-pick,
        // if it is one, stays with it.
        setState(install::InstallFailed{entry, FailureCategory::unknown});
        co_return;
    }
    // Reached only once the new download was accepted, so a refused start leaves the running one's
    // subscription, re-pick and stopwatch as they were.
    disconnectDownload();
    m_download = handle;
    m_repick = std::move(repick);
    m_stopwatch.start();
    // The entry is captured by value and the event is copied into the coroutine, because the
    // signal's reference ends with the emission while the coroutine may still be suspended.
    m_subscription = connect(handle.get(), &ModelDownloadHandle::eventSent, this,
                             [this, entry](const DownloadEvent &event) { startDetached(onDownloadEvent(entry, event)); });
    co_return;
}

QCoro::Task<void> ModelInstallController::onDownloadEvent(ModelCatalogEntry entry, DownloadEvent event)
{
    if (const auto *downloading = std::get_if<download::Downloading>(&event)) {
        setState(install::Downloading{entry, downloading->received, downloading->total});
    } else if (std::holds_alternative<download::VerifyingDownload>(event)) {
        setState(install::Verifying{entry});
    } else if (const auto *completed = std::get_if<download::Completed>(&event)) {
        co_await complete(std::move(entry), completed->model);
    } else if (const auto *failed = std::get_if<download::Failed>(&event)) {
        fail(entry, failed->category);
    }
}

QCoro::Task<void> ModelInstallController::complete(ModelCatalogEntry entry, InstalledModel model)
{
    QPointer<ModelInstallController> self(this);
    // Stopped before the swap, so loading the model does not count as download time.
    m_stoppedAtMs = m_stopwatch.elapsed();
    // A local copy, since it is needed again after the waits below.
    const std::optional<RepickContext> repick = m_repick;
    disconnectDownload();
    if (repick) {
        try {
            // The swap comes before persist and sweepOrphans: if it throws, the old model is still
            // the recorded one and its file is still on disk. A plain install skips this step.
            co_await m_services.loader.swap(model);
        } catch (...) {
            // The exception may arrive after the controller was destroyed, so the check is needed
            // here as well as on the normal path.
            if (!self)
                co_return;
            qDebug().noquote() << "Model swap failed, keeping the previous model: " + describeError(std::current_exception());
            m_repick.reset();
            setState(install::InstallFailed{entry, FailureCategory::unknown});
            co_return;
        }
        if (!self)
            co_return;
    }
    // Recorded before the sweep, so the stored model already names the new file when older ones
    // are deleted.
    persist(model);
    co_await sweepOrphans(model);
    if (!self)
        co_return;
    setState(install::Installed{});
    m_services.telemetry.trackEnhancement(ModelDownloadCompleted(entry.id, elapsedMs(), model.bytes));
    m_services.telemetry.trackEnhancement(ModelPicked(entry.id, false));
    if (repick) {
        m_services.telemetry.trackEnhancement(
            SettingsModelRepickCompleted(modelIdOrNone(repick->previous), repick->targetId, elapsedMs()));
    }
    m_repick.reset();
}

// Cancelled downloads end here too, with their own category. The re-pick context is dropped
// without a swap, so the previous model stays in force.
void ModelInstallController::fail(const ModelCatalogEntry &entry, FailureCategory category)
{
    m_stoppedAtMs = m_stopwatch.elapsed();
    setState(install::InstallFailed{entry, category});
    m_services.telemetry.trackEnhancement(ModelDownloadFailed(entry.id, toString(category), elapsedMs()));
    m_repick.reset();
    disconnectDownload();
}

void ModelInstallController::disconnectDownload()
{
    if (m_subscription)
        disconnect(m_subscription);
    m_subscription = {};
}

void ModelInstallController::select(const ModelCatalogEntry &entry)
{
    // While a download runs or after Installed the choice is ignored, so a click cannot overwrite
    // progress. After a failure it replaces the failed state.
    if (std::holds_alternative<install::PickerIdle>(m_state) || std::holds_alternative<install::InstallFailed>(m_state))
        setState(install::PickerIdle{entry});
}

QCoro::Task<void> ModelInstallController::repick(ModelCatalogEntry entry)
{
    const std::optional<InstalledModel> installed = m_services.installedModel();
    // Choosing the model already installed does nothing: no state change and no telemetry.
    if (installed && installed->modelId == entry.id)
        co_return;
    // install takes this in its first statement and nothing suspends in between, so no other
    // install can pick it up.
    m_pendingRepick = RepickContext{installed, entry.id};
    m_services.telemetry.trackEnhancement(SettingsModelRepickStarted(modelIdOrNone(installed), entry.id));
    co_await install(std::move(entry));
}

void ModelInstallController::cancel()
{
    if (m_download)
        m_download->cancel();
}

void ModelInstallController::persist(const InstalledModel &model)
{
    // Without preferences only the installed-model cell changes, and the choice is not stored.
    if (PreferencesService *preferences = m_services.preferences) {
        preferences->setInstalledModel(model);
        preferences->setModelPickerCompleted();
    }
    m_services.setInstalledModel(model);
}

QCoro::Task<void> ModelInstallController::sweepOrphans(InstalledModel kept)
{
    const QString directory = m_services.modelDirectory();
    if (!QFileInfo(directory).isDir())
        co_return;
    // The kept file must exist at this point: a missing file has an empty canonical path, which
    // would match none of the downloads below and so protect none.
    const QString keptFile = QFileInfo(kept.installPath).canonicalFilePath();
    for (const QString &id : m_services.catalogueIds) {
        // Candidates are built from catalogue ids instead of listing the folder, which is what
        // keeps other files out of reach. An own file that happens to bear such a name is spared
        // by the path comparison when it is the one kept.
        const QFileInfo download(modelFilePath(directory, id));
        if (download.isFile() && download.canonicalFilePath() != keptFile)
            QFile::remove(download.filePath());
    }
}

QCoro::Task<std::optional<InstalledModel>> ModelInstallController::tryAutoAdopt(ModelCatalog catalog)
{
    QPointer<ModelInstallController> self(this);
    const QString directory = m_services.modelDirectory();
    if (!QFileInfo(directory).isDir())
        co_return std::nullopt;
    for (const QFileInfo &file : modelFilesIn(directory)) {
        const qint64 length = file.size();
        // A cheap test first: hashing reads the whole file, so it is done only when some entry has
        // exactly this length.
        const bool sizeMatches = std::any_of(catalog.entries.cbegin(), catalog.entries.cend(),
                                             [length](const ModelCatalogEntry &entry) { return entry.bytes == length; });
        if (!sizeMatches)
            continue;
        const QString digest = co_await sha256OfFileInBackground(file.filePath());
        if (!self)
            co_return std::nullopt;
        for (const ModelCatalogEntry &entry : catalog.entries) {
            // The size is compared again because the test above only showed that some entry fits.
            // With two entries of 1000 bytes the file is hashed once and its digest decides
            // between them. The digest is lower-case, hence toLower.
            if (entry.bytes != length || entry.sha256.toLower() != digest)
                continue;
            InstalledModel model;
            model.modelId = entry.id;
            // The file keeps its own name and place; it need not be called after the entry's id.
            model.installPath = file.filePath();
            model.installedAt = m_services.clock.now().toUTC();
            model.lastVerifiedAt = model.installedAt;
            model.bytes = entry.bytes;
            model.sha256 = entry.sha256;
            persist(model);
            m_services.telemetry.trackEnhancement(ModelPicked(entry.id, true));
            setState(install::Installed{});
            co_return model;
        }
    }
    co_return std::nullopt;
}

void ModelInstallController::notifyRecoveryShown(RecoveryCause cause)
{
    m_services.telemetry.trackEnhancement(RecoverySurfaceShown(telemetryName(cause)));
}

QCoro::Task<std::optional<QString>> ModelInstallController::useOwnModelFile(QString path)
{
    if (isInFlight(m_state))
        co_return QStringLiteral("A model is downloading. Cancel it first, then choose your file.");
    if (m_checkingOwnFile)
        co_return QStringLiteral("Another file is being checked.");
    const QFileInfo info(path);
    if (!info.isFile())
        co_return QStringLiteral("The file \"") + info.fileName() + QStringLiteral("\" could not be found.");

    QPointer<ModelInstallController> self(this);
    // Set before the first wait, so a second call made while this one is suspended is turned away
    // above.
    m_checkingOwnFile = true;
    Q_EMIT checkingOwnFileChanged();
    // Run on both the refused and the accepted path, or the flag would block later checks. It does
    // nothing once the controller is gone.
    const auto finishChecking = [&self] {
        if (self) {
            self->m_checkingOwnFile = false;
            Q_EMIT self->checkingOwnFileChanged();
        }
    };

    InstalledModel model;
    model.modelId = ownModelFileId;
    model.installPath = info.absoluteFilePath();
    model.bytes = info.size();
    model.installedAt = m_services.clock.now().toUTC();
    model.lastVerifiedAt = model.installedAt;
    try {
        // Loading it is the only real test of a model file; once loaded it is also the one in use.
        co_await m_services.loader.swap(model);
        if (!self)
            co_return std::nullopt;
        // There is no catalogue digest to compare with, so the file's own is computed and
        // recorded.
        model.sha256 = co_await sha256OfFileInBackground(model.installPath);
    } catch (...) {
        qDebug().noquote() << "Own model file refused: " + describeError(std::current_exception());
        finishChecking();
        co_return QStringLiteral("\"") + info.fileName()
            + QStringLiteral("\" is not a model Quillon can use. Choose a GGUF model file that llama.cpp can load.");
    }
    if (!self)
        co_return std::nullopt;
    persist(model);
    co_await sweepOrphans(model);
    // Cleared before the state turns Installed, so views reacting to that change no longer see a
    // check in progress.
    finishChecking();
    if (!self)
        co_return std::nullopt;
    setState(install::Installed{});
    m_services.telemetry.trackEnhancement(ModelPicked(ownModelFileId, false));
    co_return std::nullopt;
}

std::optional<ModelCatalogEntry> entryOf(const OnboardingModelState &state)
{
    return std::visit(
        [](const auto &value) -> std::optional<ModelCatalogEntry> {
            // Decided at compile time by whether the state has a member called entry. PickerIdle
            // calls its own selected, so it gives none even with a selection; a new state with an
            // entry member is covered without a change here.
            if constexpr (requires { value.entry; })
                return value.entry;
            else
                return std::nullopt;
        },
        state);
}

} // namespace quillon
