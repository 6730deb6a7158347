#pragma once

#include "core/models/installedmodel.h"
#include "core/models/modelcatalog.h"
#include "core/models/modeldownloadservice.h"
#include "core/models/modelinstallstate.h"
#include "core/models/recoverystate.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class Clock;
class ModelLoader;
class PreferencesService;
class TelemetrySink;

/// The model id recorded for a model file of the user's own, chosen from the computer rather
/// than the catalogue. The colon keeps it apart from every catalogue id.
inline const QString ownModelFileId = QStringLiteral("local:own-file");

[[nodiscard]] inline bool isOwnModelFile(const InstalledModel &model)
{
    return model.modelId == ownModelFileId;
}

/// The one place that changes which model is installed: turns the user's choice of a catalogue
/// entry into a download, follows it into the install state the views show, records the result,
/// removes model files no longer used and, when a working model is replaced (a re-pick), swaps
/// the loaded model before anything is recorded. It also adopts a good model file already in
/// the model folder, and a GGUF file of the user's own.
class ModelInstallController final : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        /// The model folder, created when missing.
        std::function<QString()> modelDirectory;
        ModelDownloadService &downloads;
        ModelLoader &loader;
        /// The installed-model cell: read for a re-pick, set when a model is installed.
        std::function<std::optional<InstalledModel>()> installedModel;
        std::function<void(const InstalledModel &)> setInstalledModel;
        /// None means nothing is stored.
        PreferencesService *preferences = nullptr;
        TelemetrySink &telemetry;
        const Clock &clock;
        /// The catalogue's entry ids: a download is stored as "<id>.gguf", so only files of those
        /// names are the program's to delete.
        QStringList catalogueIds = {};
    };

    explicit ModelInstallController(Services services, QObject *parent = nullptr);
    ~ModelInstallController() override;

    [[nodiscard]] const OnboardingModelState &state() const { return m_state; }

    /// Starts downloading the entry; returns once the download has started, not when it ends.
    /// Asked while another download runs, the state shows InstallFailed(unknown) for the entry
    /// until the running download's next event.
    QCoro::Task<void> install(ModelCatalogEntry entry);
    /// Changes the picker's selection; only while idle or after a failure.
    void select(const ModelCatalogEntry &entry);
    /// Replaces the installed model from the settings: the new file is swapped into the loader
    /// before it is recorded, so a file that does not load leaves the old model in force.
    QCoro::Task<void> repick(ModelCatalogEntry entry);
    /// Asks the running download to stop; its Failed(cancelled) arrives as usual.
    void cancel();

    /// Adopts the first .gguf file of the model folder whose size and digest match a catalogue
    /// entry; none when no file matches. Only files whose size matches are read.
    QCoro::Task<std::optional<InstalledModel>> tryAutoAdopt(ModelCatalog catalog);
    /// Deletes the program's own downloads ("<catalogue id>.gguf") directly in the model folder,
    /// except the kept model's file (compared by canonical path, so a link to the folder still
    /// names the same file). Partial files and any other file, such as a model of the user's own
    /// placed in the folder, are never touched.
    QCoro::Task<void> sweepOrphans(InstalledModel kept);
    void notifyRecoveryShown(RecoveryCause cause);

    /// Makes a GGUF file of the user's own the installed model, where it is: it is never copied,
    /// and no sweep deletes it. It must load with llama.cpp first; then it is recorded with its
    /// own size and digest. Returns the text to show when it cannot be used, none on success.
    QCoro::Task<std::optional<QString>> useOwnModelFile(QString path);
    /// An own file is being loaded and checked.
    [[nodiscard]] bool isCheckingOwnFile() const { return m_checkingOwnFile; }

Q_SIGNALS:
    void stateChanged();
    void checkingOwnFileChanged();

private:
    struct RepickContext
    {
        std::optional<InstalledModel> previous;
        QString targetId;
    };

    void setState(OnboardingModelState state);
    QCoro::Task<void> onDownloadEvent(ModelCatalogEntry entry, DownloadEvent event);
    QCoro::Task<void> complete(ModelCatalogEntry entry, InstalledModel model);
    void fail(const ModelCatalogEntry &entry, FailureCategory category);
    void persist(const InstalledModel &model);
    void disconnectDownload();
    [[nodiscard]] qint64 elapsedMs() const;

    Services m_services;
    OnboardingModelState m_state;
    /// Set by repick for the install it runs next.
    std::optional<RepickContext> m_pendingRepick;
    /// The running download's re-pick, if it is one.
    std::optional<RepickContext> m_repick;
    QElapsedTimer m_stopwatch;
    qint64 m_stoppedAtMs = 0;
    std::shared_ptr<ModelDownloadHandle> m_download;
    QMetaObject::Connection m_subscription;
    bool m_checkingOwnFile = false;
};

} // namespace quillon
