#pragma once

#include "core/errors/detachedtask.h"
#include "presentation/dialogs/dialogkeyfilter.h"
#include "presentation/dialogs/dialogservices.h"

#include <QCoroTask>

#include <QObject>
#include <QVariantMap>

#include <memory>

namespace quillon {

class PromptFolderCell;

/// The read-only preview: its keys, and the name of the prompt's folder for the chip.
class PreviewPromptController final : public QObject, public DialogKeyHandler
{
    Q_OBJECT
    /// Empty while the prompt has no folder, while it is looked up and when that failed.
    Q_PROPERTY(QString folderName READ folderName NOTIFY folderNameChanged)

public:
    explicit PreviewPromptController(const DialogServices &services, QObject *parent = nullptr);
    ~PreviewPromptController() override;

    /// Starts following the folder of the prompt (a map as views receive it).
    Q_INVOKABLE void open(const QVariantMap &prompt);

    [[nodiscard]] QString folderName() const;

    /// Escape or Left closes, Enter copies, Ctrl+E edits, Ctrl+Backspace deletes.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat) override;

Q_SIGNALS:
    void folderNameChanged();
    void closeRequested();
    void copyRequested();
    void editRequested();
    void deleteRequested();

private:
    DialogServices m_services;
    std::unique_ptr<PromptFolderCell> m_folder;
};

/// The delete confirmation.
class DeleteConfirmationController final : public QObject, public DialogKeyHandler
{
    Q_OBJECT

public:
    explicit DeleteConfirmationController(const DialogServices &services, QObject *parent = nullptr);

    Q_INVOKABLE void open(const QVariantMap &prompt);

    QCoro::Task<> deletePrompt();
    Q_INVOKABLE void requestDelete() { startDetached(deletePrompt()); }

    /// Escape cancels, Enter deletes.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat) override;

Q_SIGNALS:
    void cancelled();
    void deleted();

private:
    DialogServices m_services;
    qint64 m_promptId = 0;
};

} // namespace quillon
