#pragma once

#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "presentation/dialogs/dialogkeyfilter.h"
#include "presentation/dialogs/dialogservices.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <optional>

namespace quillon {

/// The save and edit dialogs' shared form: title, content and folder, the title button, Copy
/// Prompt, the Enhance button and the dialog keys. Each dialog adds how it opens and saves.
///
/// Every asynchronous step checks that the controller still exists, since it dies with its
/// dialog, and a title answer counts only while it answers the latest request: a newer request
/// or a save makes it stale.
class PromptFormController : public QObject, public DialogKeyHandler
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    /// The folder name as the folder field last reported it, or null.
    Q_PROPERTY(QVariant folderName READ folderName WRITE setFolderName NOTIFY folderNameChanged)
    /// The names of all folders, for the folder field's suggestions.
    Q_PROPERTY(QStringList folderNames READ folderNames NOTIFY folderNamesChanged)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY hasContentChanged)
    Q_PROPERTY(bool generatingTitle READ isGeneratingTitle NOTIFY generatingTitleChanged)
    Q_PROPERTY(bool modelInstalled READ isModelInstalled NOTIFY modelInstalledChanged)
    Q_PROPERTY(bool enhancing READ isEnhancing NOTIFY enhancingChanged)
    /// A save is being written; Save does nothing until it ends.
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)
    /// The enhancement view's controller while enhancing, else null.
    Q_PROPERTY(quillon::EnhancementModalController *enhancement READ enhancement NOTIFY enhancingChanged)

public:
    ~PromptFormController() override;

    [[nodiscard]] const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    [[nodiscard]] const QString &content() const { return m_content; }
    void setContent(const QString &content);
    [[nodiscard]] QVariant folderName() const;
    void setFolderName(const QVariant &name);
    [[nodiscard]] QStringList folderNames() const;
    [[nodiscard]] bool hasContent() const { return m_hasContent; }
    [[nodiscard]] bool isGeneratingTitle() const { return m_generatingTitle; }
    [[nodiscard]] bool isModelInstalled() const;
    [[nodiscard]] bool isEnhancing() const { return m_enhancement != nullptr; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] EnhancementModalController *enhancement() const { return m_enhancement; }

    /// Asks the local model for a title of the trimmed content and puts it into the title field.
    QCoro::Task<> generateTitle(bool showErrorToast);
    /// The title button; its failures always show a toast.
    Q_INVOKABLE void requestTitle() { startDetached(generateTitle(true)); }

    /// The dialog's save; a failure leaves the dialog open with its text. A save runs once at a
    /// time (a double click saves once), and one that started completes even when the dialog
    /// is closed meanwhile: what the user saved is never half written.
    QCoro::Task<> save();
    Q_INVOKABLE void requestSave() { startDetached(save()); }

    /// Copy Prompt: the untrimmed content to the clipboard, when it is not blank.
    Q_INVOKABLE void copyPrompt();

    /// The Enhance button: the enhancement view takes the form's place on the trimmed content.
    Q_INVOKABLE void enhance();
    /// The enhancement view's handlers.
    void closeEnhancement();
    void acceptEnhancement(const QString &enhanced);
    QCoro::Task<> saveEnhancementToLibrary(QString enhanced);

    /// Escape closes, Ctrl+Enter saves.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool isAutoRepeat) override;

Q_SIGNALS:
    void titleChanged();
    void contentChanged();
    void folderNameChanged();
    void folderNamesChanged();
    void hasContentChanged();
    void generatingTitleChanged();
    void modelInstalledChanged();
    void enhancingChanged();
    void savingChanged();
    void closeRequested();
    void enhancementModeChanged(bool enhancing);

protected:
    explicit PromptFormController(const DialogServices &services, QObject *parent = nullptr);

    /// What a save writes, taken from the form when the save starts.
    struct FormInput
    {
        QString title;   // trimmed
        QString content; // trimmed, never empty
        QString folderName; // trimmed, empty for none
    };
    /// Writes the form and tells the user how it went; true when it was written. It may outlive
    /// the controller: past its first suspension it must not touch `this`, only what it
    /// copied before (services live as long as the program).
    virtual QCoro::Task<bool> write(FormInput input) = 0;

    /// The id of the folder of that name, created when missing; none for a blank name. Fails
    /// with the store's exceptions.
    static QCoro::Task<std::optional<qint64>> resolveFolder(AppDatabase &database, QString name);
    /// The failure's message for the user, or the fallback when it has none.
    static void showFailure(Toast &toast, const AppException &error, const QString &fallback);

    DialogServices m_services;

private:
    /// Drops any pending title answer; every save starts with it.
    void abandonTitleRequest();
    void setGeneratingTitle(bool generating);
    void setSaving(bool saving);
    void endEnhancement();

    QString m_title;
    QString m_content;
    std::optional<QString> m_folderName;
    bool m_hasContent = false;
    bool m_generatingTitle = false;
    bool m_saving = false;
    EnhancementModalController *m_enhancement = nullptr;
    quint64 m_titleRequest = 0;
};

/// What a failed title request tells the user.
[[nodiscard]] QString titleFailureMessage(const std::exception_ptr &error);

} // namespace quillon
