#pragma once

#include "core/library/prompt.h"
#include "presentation/dialogs/promptformcontroller.h"

#include <QVariantMap>

namespace quillon {

/// The save dialog: a new prompt, possibly starting from text the user brought along.
class SavePromptController final : public PromptFormController
{
    Q_OBJECT

public:
    explicit SavePromptController(const DialogServices &services, QObject *parent = nullptr);

    /// Takes the initial content (empty for none). With content that is not blank and an
    /// installed model, a title is asked for at once, quietly: the user did not ask for it.
    Q_INVOKABLE void open(const QString &initialContent);

protected:
    QCoro::Task<bool> write(FormInput input) override;
};

/// The edit dialog: an existing prompt, whose folder is looked up before the folder field shows.
class EditPromptController final : public PromptFormController
{
    Q_OBJECT
    /// The prompt's folder has been looked up; the folder field waits for it.
    Q_PROPERTY(bool folderLoaded READ isFolderLoaded NOTIFY folderLoadedChanged)

public:
    explicit EditPromptController(const DialogServices &services, QObject *parent = nullptr);

    /// Takes the prompt (a map as views receive it) and starts looking up its folder.
    Q_INVOKABLE void open(const QVariantMap &prompt);
    QCoro::Task<> loadFolder();

    [[nodiscard]] bool isFolderLoaded() const { return m_folderLoaded; }

Q_SIGNALS:
    void folderLoadedChanged();

protected:
    QCoro::Task<bool> write(FormInput input) override;

private:
    Prompt m_prompt;
    bool m_folderLoaded = false;
    // Set when the folder could not be read: the field stays hidden, and saving must not take
    // the prompt out of a folder the user never saw.
    bool m_keepsFolder = false;
};

/// The inverse of toVariantMap, for prompts that come back from a view.
[[nodiscard]] Prompt promptFromVariantMap(const QVariantMap &map);

} // namespace quillon
