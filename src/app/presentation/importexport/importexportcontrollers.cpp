/*
 * Runs the export and import dialogs, each as a coroutine that awaits the file service and turns
 * its result into a toast, a close request or silence. Both keep the same order: set the busy
 * flag, await, check that the controller still exists, clear the flag, then report. Closing is
 * only requested by signal, so whoever listens takes the dialog down.
 */
#include "presentation/importexport/importexportcontrollers.h"

#include "data/importexport/importexportservice.h"
#include "presentation/toast/toast.h"

#include <QPointer>
#include <QVariantMap>

namespace quillon {

namespace {

// selectMode uses its argument as an index into this array, while selectedMode answers the enum's
// own number, so the order here must equal that of ImportMode. Index 1, for example, selects
// replaceExisting, whose number must then be 1 too.
constexpr ImportMode kModes[] = {ImportMode::skipDuplicates, ImportMode::replaceExisting, ImportMode::importAsNew};

} // namespace

ExportModalController::ExportModalController(const DialogServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

QCoro::Task<> ExportModalController::exportPrompts()
{
    if (m_exporting)
        co_return;
    m_exporting = true;
    Q_EMIT exportingChanged();
    // The dialog can be deleted during the await. The guarded pointer reveals that, and the local
    // copy of the services keeps the coroutine off the deleted object's members.
    QPointer<ExportModalController> self(this);
    const DialogServices services = m_services;
    ImportExportService service(services.database, services.filePicker, services.clock);
    const Result<ExportResult> result = co_await service.exportToFile();
    if (!self)
        co_return;
    m_exporting = false;
    Q_EMIT exportingChanged();
    if (result.isSuccess()) {
        services.toast.show(exportResultMessage(result.value()));
        Q_EMIT closeRequested();
        co_return;
    }
    // A cancelled picker arrives as a failure too and is told apart by its message alone, so no
    // real error may use that text.
    const QString &message = result.error().userMessage();
    if (message == ImportExportService::exportCancelled)
        co_return;
    services.toast.showError(message.isEmpty() ? QStringLiteral("Export failed") : message);
}

bool ExportModalController::handleKey(int key, Qt::KeyboardModifiers, bool isAutoRepeat)
{
    if (key != Qt::Key_Escape)
        return false;
    // Repeats of a held Escape are swallowed without asking to close again.
    if (!isAutoRepeat)
        Q_EMIT closeRequested();
    return true;
}

ImportModalController::ImportModalController(const DialogServices &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

QVariantList ImportModalController::modes()
{
    QVariantList list;
    for (ImportMode mode : kModes)
        list.append(QVariantMap{{QStringLiteral("label"), importModeLabel(mode)},
                                {QStringLiteral("description"), importModeDescription(mode)}});
    return list;
}

void ImportModalController::selectMode(int mode)
{
    if (mode < 0 || mode >= int(std::size(kModes)) || kModes[mode] == m_mode)
        return;
    m_mode = kModes[mode];
    Q_EMIT selectedModeChanged();
}

QCoro::Task<> ImportModalController::importPrompts()
{
    if (m_importing)
        co_return;
    m_importing = true;
    Q_EMIT importingChanged();
    // Clears the note of the previous run before a new attempt starts.
    setUnchangedOutcome({});
    QPointer<ImportModalController> self(this);
    const DialogServices services = m_services;
    // Fixed before the wait: another mode chosen while the import runs counts for the next one.
    const ImportMode mode = m_mode;
    ImportExportService service(services.database, services.filePicker, services.clock);
    const Result<ImportResult> result = co_await service.importFromFile(mode);
    if (!self)
        co_return;
    m_importing = false;
    Q_EMIT importingChanged();
    if (result.isSuccess() && result.value().changedNothing()) {
        // Not a success to flash by: the dialog stays, saying so, until the user closes it or
        // tries again (another file, another duplicate handling).
        setUnchangedOutcome(importResultMessage(result.value()));
        co_return;
    }
    if (result.isSuccess()) {
        // The prompt and folder lists follow the store and show the import once it has landed.
        services.toast.show(importResultMessage(result.value()));
        Q_EMIT closeRequested();
        co_return;
    }
    const QString &message = result.error().userMessage();
    if (message == ImportExportService::importCancelled)
        co_return;
    services.toast.showError(message.isEmpty() ? QStringLiteral("Import failed") : message);
}

void ImportModalController::setUnchangedOutcome(const QString &outcome)
{
    if (outcome == m_unchangedOutcome)
        return;
    m_unchangedOutcome = outcome;
    Q_EMIT unchangedOutcomeChanged();
}

bool ImportModalController::handleKey(int key, Qt::KeyboardModifiers, bool isAutoRepeat)
{
    if (key != Qt::Key_Escape)
        return false;
    if (!isAutoRepeat)
        Q_EMIT closeRequested();
    return true;
}

} // namespace quillon
