#pragma once

#include "core/importexport/importformat.h"
#include "presentation/dialogs/dialogkeyfilter.h"
#include "presentation/dialogs/dialogservices.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>

namespace quillon {

/// The export dialog: one export at a time; success closes it with a toast, a cancelled
/// picker says nothing, a failure stays with an error toast.
class ExportModalController final : public QObject, public DialogKeyHandler
{
    Q_OBJECT
    Q_PROPERTY(bool exporting READ isExporting NOTIFY exportingChanged)

public:
    explicit ExportModalController(const DialogServices &services, QObject *parent = nullptr);

    [[nodiscard]] bool isExporting() const { return m_exporting; }

    QCoro::Task<> exportPrompts();
    Q_INVOKABLE void requestExport() { exportPrompts(); }

    /// Escape closes.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat) override;

Q_SIGNALS:
    void exportingChanged();
    void closeRequested();

private:
    DialogServices m_services;
    bool m_exporting = false;
};

/// The import dialog: the chosen duplicate handling, one import at a time; success toasts what
/// changed and closes, an import that changed nothing stays and says so, a cancelled picker says
/// nothing, a failure stays with an error toast.
class ImportModalController final : public QObject, public DialogKeyHandler
{
    Q_OBJECT
    Q_PROPERTY(bool importing READ isImporting NOTIFY importingChanged)
    /// Each mode as {label, description}, in the order of ImportMode.
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    Q_PROPERTY(int selectedMode READ selectedMode WRITE selectMode NOTIFY selectedModeChanged)
    /// What the last import read, when it changed nothing ("Nothing imported from x.md; ..."); else empty.
    Q_PROPERTY(QString unchangedOutcome READ unchangedOutcome NOTIFY unchangedOutcomeChanged)

public:
    explicit ImportModalController(const DialogServices &services, QObject *parent = nullptr);

    [[nodiscard]] bool isImporting() const { return m_importing; }
    [[nodiscard]] static QVariantList modes();
    [[nodiscard]] int selectedMode() const { return int(m_mode); }
    void selectMode(int mode);
    [[nodiscard]] const QString &unchangedOutcome() const { return m_unchangedOutcome; }

    QCoro::Task<> importPrompts();
    Q_INVOKABLE void requestImport() { importPrompts(); }

    /// Escape closes.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat) override;

Q_SIGNALS:
    void importingChanged();
    void selectedModeChanged();
    void unchangedOutcomeChanged();
    void closeRequested();

private:
    void setUnchangedOutcome(const QString &outcome);

    DialogServices m_services;
    bool m_importing = false;
    QString m_unchangedOutcome;
    ImportMode m_mode = ImportMode::skipDuplicates;
};

} // namespace quillon
