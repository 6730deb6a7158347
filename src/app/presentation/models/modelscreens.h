#pragma once

#include "core/models/downloadprogress.h"
#include "core/models/hardwareeligibility.h"
#include "core/models/modelcatalog.h"
#include "core/models/modelfiles.h"
#include "core/models/modelinstallstate.h"
#include "core/utils/asyncvalue.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace quillon {

class AppRootState;
class FilePicker;
class InstalledModelState;
class ModelInstallController;
class RecoveryScreenController;

/// What the model views show: the picker (cards, recommendation, selection, Install, the
/// running download and its failure), the model section of the settings and the offer to
/// resume a download left half-way. Every rule lives here; QML binds to it and forwards clicks.
/// The QML singleton "Models".
class ModelScreens final : public QObject
{
    Q_OBJECT
    /// "loading", "error" or "ready".
    Q_PROPERTY(QString catalogState READ catalogState NOTIFY changed)
    /// "Could not load the model catalog: " and the error.
    Q_PROPERTY(QString catalogError READ catalogError NOTIFY changed)
    /// The picker's body: "blocker", "idle", "downloading", "verifying" or "failed".
    Q_PROPERTY(QString pickerView READ pickerView NOTIFY changed)
    /// The offered entries, best first, each a map: id, displayName, description, licenseName,
    /// sizeText, ramText, qualityText, selected, eligible, recommended, ineligibilityText.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool installEnabled READ isInstallEnabled NOTIFY changed)
    /// The entry a download, a check or a failure is about.
    Q_PROPERTY(QString currentEntryName READ currentEntryName NOTIFY changed)
    /// The running download: leftLabel, rightLabel, fraction, verifying, canCancel, detailText.
    Q_PROPERTY(QVariantMap progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    /// The hardware blocker's sentence about the smallest model; empty without offered entries.
    Q_PROPERTY(QString blockerSentence READ blockerSentence NOTIFY changed)
    /// The settings section: "inFlight" or "list".
    Q_PROPERTY(QString sectionView READ sectionView NOTIFY changed)
    /// Every catalogue entry in catalogue order, each a map: id, displayName, line, active,
    /// eligible, ineligibilityText.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    /// The failed re-pick's banner text; empty unless the last install failed.
    Q_PROPERTY(QString repickFailedMessage READ repickFailedMessage NOTIFY changed)
    /// The installed file of the user's own, by its name; empty for a catalogue model or none.
    Q_PROPERTY(QString ownFileName READ ownFileName NOTIFY changed)
    /// "Resume download (1.2 of 2.0 GB)" for a download left half-way; empty when none.
    Q_PROPERTY(QString resumeOffer READ resumeOffer NOTIFY changed)
    /// A model is recorded as installed (its file may still be missing).
    Q_PROPERTY(bool hasInstalledModel READ hasInstalledModel NOTIFY changed)
    Q_PROPERTY(bool checkingOwnFile READ isCheckingOwnFile NOTIFY changed)
    /// Why the last file of the user's own was refused; empty otherwise.
    Q_PROPERTY(QString ownFileError READ ownFileError NOTIFY changed)

public:
    struct Services
    {
        ModelInstallController &controller;
        InstalledModelState &installed;
        FilePicker &filePicker;
        /// The model folder, for partial downloads worth resuming.
        std::function<QString()> modelDirectory;
        /// Where the recovery screens read and clear the recovery state.
        AppRootState &root;
    };

    /// machineRamGb is the machine's total memory, taken once.
    ModelScreens(Services services, AsyncValue<ModelCatalog> catalog, int machineRamGb, QObject *parent = nullptr);
    ~ModelScreens() override;

    [[nodiscard]] const AsyncValue<ModelCatalog> &catalog() const { return m_catalog; }
    void setCatalog(AsyncValue<ModelCatalog> catalog);
    [[nodiscard]] ModelInstallController &controller() { return m_services.controller; }
    [[nodiscard]] int machineRamGb() const { return m_checker.totalRamGb(); }

    [[nodiscard]] QString catalogState() const;
    [[nodiscard]] QString catalogError() const;
    [[nodiscard]] QString pickerView() const;
    [[nodiscard]] QVariantList cards() const;
    [[nodiscard]] bool isInstallEnabled() const;
    [[nodiscard]] QString currentEntryName() const;
    [[nodiscard]] QVariantMap progress() const;
    [[nodiscard]] QString failureMessage() const;
    [[nodiscard]] QString blockerSentence() const;
    [[nodiscard]] QString sectionView() const;
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QString repickFailedMessage() const;
    [[nodiscard]] QString ownFileName() const;
    [[nodiscard]] QString resumeOffer() const;
    [[nodiscard]] bool isCheckingOwnFile() const;
    [[nodiscard]] bool hasInstalledModel() const;
    [[nodiscard]] QString ownFileError() const { return m_ownFileError; }

    /// The entry the picker has selected: the idle state's choice, else the recommended one.
    [[nodiscard]] std::optional<ModelCatalogEntry> selectedEntry() const;

    // The views' actions. Entries are named by id.
    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void installSelected();
    /// The failure block's "Try again".
    Q_INVOKABLE void tryAgain();
    /// The failure block's "Pick a different model": back to the idle picker, entry selected.
    Q_INVOKABLE void pickDifferent();
    Q_INVOKABLE void cancel();
    /// The section's "Use this model".
    Q_INVOKABLE void repick(const QString &id);
    Q_INVOKABLE void install(const QString &id);
    Q_INVOKABLE void resumeDownload();
    /// "Use a model file from this computer…": asks for a GGUF file and makes it the model.
    Q_INVOKABLE void chooseOwnFile();
    QCoro::Task<void> chooseOwnFileTask();

    /// A controller for one recovery screen, owned by it.
    Q_INVOKABLE quillon::RecoveryScreenController *createRecoveryController(QObject *owner);

    /// The partial download offered for resuming, if any.
    [[nodiscard]] std::optional<PartialDownload> resumable() const;

Q_SIGNALS:
    void changed();
    /// The running download's progress moved on, and nothing else did: only the bar and its
    /// labels are drawn again, not the cards and rows, several times a second.
    void progressChanged();

private:
    [[nodiscard]] std::optional<ModelCatalogEntry> findEntry(const QString &id) const;
    void onStateChanged();
    void refreshResumable();

    Services m_services;
    AsyncValue<ModelCatalog> m_catalog;
    DefaultHardwareChecker m_checker;
    DownloadProgressMeter m_meter;
    QElapsedTimer m_meterClock;
    ReadableProgress m_readable;
    /// The entry of the download the last state was about, while it was transferring.
    std::optional<QString> m_downloadingId;
    std::optional<PartialDownload> m_resumable;
    QString m_ownFileError;
};

} // namespace quillon
