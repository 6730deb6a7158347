#pragma once

#include "core/library/prompt.h"
#include "presentation/palette/palettedialogstack.h"
#include "presentation/palette/paletterowmodel.h"
#include "presentation/tray/trayaction.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class AppContainer;
class ContextOverlay;
class EnhancementModalController;
class UpdateChecker;
class WindowControl;

/// Everything the command palette remembers and every rule it follows: which rows the list
/// shows, which one is highlighted, folder browsing, the keyboard model and what choosing a
/// prompt does; which dialog covers the list is its PaletteDialogStack's. The QML palette only
/// draws this state and forwards keys and clicks to it.
class PaletteController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quillon::PaletteRowModel *rows READ rows CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    /// "loading", "failed" or "ready".
    Q_PROPERTY(QString listStateName READ listStateName NOTIFY listStateChanged)
    Q_PROPERTY(QString listError READ listError NOTIFY listStateChanged)
    /// The drawn dialog's name ("save", "edit", ...), empty when the list shows.
    Q_PROPERTY(QString visibleDialogName READ visibleDialogName NOTIFY dialogsChanged)
    /// The enhancement dialog's controller while it is shown, else null.
    Q_PROPERTY(quillon::EnhancementModalController *enhancement READ enhancement NOTIFY dialogsChanged)
    Q_PROPERTY(bool enhancing READ isEnhancing NOTIFY dialogsChanged)
    Q_PROPERTY(bool browsingFolders READ isBrowsingFolders NOTIFY foldersViewChanged)
    Q_PROPERTY(bool hasActiveFolder READ hasActiveFolder NOTIFY foldersViewChanged)
    Q_PROPERTY(QString activeFolderTitle READ activeFolderTitle NOTIFY foldersViewChanged)
    Q_PROPERTY(bool activeFolderEditable READ isActiveFolderEditable NOTIFY foldersViewChanged)
    /// "rename", "delete_" or empty.
    Q_PROPERTY(QString folderDialogName READ folderDialogName NOTIFY folderDialogChanged)
    Q_PROPERTY(QString manualInputText READ manualInputText WRITE setManualInputText NOTIFY manualEnhanceChanged)
    Q_PROPERTY(QString manualInputError READ manualInputError NOTIFY manualEnhanceChanged)

public:
    using Dialog = PaletteDialogStack::Dialog;

    enum class ListState { loading, failed, ready };
    Q_ENUM(ListState)

    /// The small modal questions the folder banner asks.
    enum class FolderDialog { none, rename, delete_ };
    Q_ENUM(FolderDialog)

    /// A row counts as this many pixels when the list scrolls to the highlighted one.
    static constexpr int rowExtent = 72;
    /// Enter is ignored for this long after a selection, so one press reaching both the key
    /// handler and the field's submit pastes once.
    static constexpr std::chrono::milliseconds selectingGuard{300};
    static constexpr int copiedToastMs = 5000;

    /// Services the palette hands work to; each may be absent until its part of the program exists.
    struct Hooks
    {
        std::shared_ptr<UpdateChecker> updateChecker;
        /// Enhancing whatever is selected in the application in front (the tray's item).
        std::function<void()> triggerEnhancement;
        std::function<ContextOverlay *()> contextOverlay;
        /// The tray's overlay entry, told the overlay's new state after the settings changed it.
        std::function<void(bool enabled)> showOverlayInTray;
    };

    PaletteController(AppContainer &container, WindowControl &window, Hooks hooks = {}, QObject *parent = nullptr);
    ~PaletteController() override;

    [[nodiscard]] PaletteRowModel *rows() { return &m_rows; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] int rowCount() const { return m_rows.rowCount(); }
    /// Lead row, "All Folders" and folder rows: what precedes the first prompt.
    [[nodiscard]] int leadingRowCount() const { return int(m_rows.leadingRows().size()); }
    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    [[nodiscard]] ListState listState() const;
    [[nodiscard]] QString listError() const;
    [[nodiscard]] Dialog visibleDialog() const;
    [[nodiscard]] bool isOpen(Dialog dialog) const { return m_dialogs.isOpen(dialog); }
    [[nodiscard]] std::optional<Prompt> editedPrompt() const { return m_dialogs.prompt(Dialog::edit); }
    [[nodiscard]] std::optional<Prompt> promptToDelete() const { return m_dialogs.prompt(Dialog::deleteConfirmation); }
    [[nodiscard]] std::optional<Prompt> previewedPrompt() const { return m_dialogs.prompt(Dialog::preview); }
    [[nodiscard]] QString saveInitialContent() const { return m_dialogs.text(Dialog::save).value_or(QString()); }
    /// The text the enhancement dialog works on; empty while it is not shown.
    [[nodiscard]] QString enhancementText() const;
    [[nodiscard]] EnhancementModalController *enhancement() const { return m_enhancement; }
    /// True while the enhancement dialog is open or a dialog enhances its own text: the glow runs.
    [[nodiscard]] bool isEnhancing() const { return isOpen(Dialog::enhancement) || m_dialogEnhancing; }
    [[nodiscard]] bool isBrowsingFolders() const { return m_browsingFolders; }
    [[nodiscard]] bool hasActiveFolder() const;
    [[nodiscard]] QString activeFolderTitle() const;
    /// Real folders can be renamed and deleted; "Uncategorised" cannot.
    [[nodiscard]] bool isActiveFolderEditable() const;
    [[nodiscard]] FolderDialog folderDialog() const { return m_folderDialog; }
    [[nodiscard]] QString folderDialogName() const;
    [[nodiscard]] QString listStateName() const;
    [[nodiscard]] QString visibleDialogName() const;
    [[nodiscard]] const std::optional<QString> &selectedText() const { return m_selectedText; }
    /// Whether this build can send feedback (it has an account service).
    [[nodiscard]] bool hasFeedback() const;
    [[nodiscard]] bool isManualEnhanceRowShown() const { return m_manualEnhanceRowShown; }
    [[nodiscard]] bool isManualMode() const { return m_manualMode; }
    [[nodiscard]] const QString &manualInputText() const { return m_manualInputText; }
    [[nodiscard]] const QString &manualInputError() const { return m_manualInputError; }
    /// True for a moment after Enter chose something, while a second Enter is ignored.
    [[nodiscard]] bool isSelecting() const { return m_selecting; }
    /// The prompt on the highlighted row, if a prompt row is highlighted.
    [[nodiscard]] std::optional<Prompt> highlightedPrompt() const;

    /// Offset of the list's top edge that brings row index into a viewport of the given height
    /// whose top is at top, moving as little as possible.
    [[nodiscard]] Q_INVOKABLE static double scrollTopFor(int index, double top, double viewportHeight);

    // Keyboard.

    /// One key press in the search field or on the palette. Returns whether the palette took it;
    /// a key it takes never reaches the text field.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat);
    /// The search field's own submit (Enter that no key handler took).
    Q_INVOKABLE void submitSearch();

    // Operations other parts of the program call while the palette is mounted.

    /// What show() captured from the front application; blank counts as none.
    void setSelectedText(const std::optional<QString> &text);
    Q_INVOKABLE void showSaveModal(const QString &initialContent = QString());
    Q_INVOKABLE void showEnhancementModal(const QString &text);
    Q_INVOKABLE void showManualEnhanceEntry();
    /// The text Ctrl+Shift+E would enhance: the captured text on the lead row, else the
    /// highlighted prompt's content; none while a dialog is open.
    [[nodiscard]] std::optional<QString> selectedPromptContentForEnhancement() const;

    // Operations of the view.

    void setSearchText(const QString &text);
    Q_INVOKABLE void moveSelection(int delta);
    Q_INVOKABLE void selectCurrentPrompt();
    /// Uses a prompt: pastes it into the application the user came from and hides the window.
    QCoro::Task<void> selectPrompt(Prompt prompt);
    /// A click on a row.
    Q_INVOKABLE void activateRow(int index);
    Q_INVOKABLE void copyPromptToClipboard(const QString &text);
    Q_INVOKABLE void copyPromptAt(int index);
    Q_INVOKABLE void previewSelectedPrompt();
    Q_INVOKABLE void editSelectedPrompt();
    Q_INVOKABLE void deleteSelectedPrompt();
    void openFolder(qint64 folderId);
    Q_INVOKABLE void enterFolderBrowse();
    Q_INVOKABLE void exitFolderBrowse();
    Q_INVOKABLE void exitFolder();
    /// Escape: steps back one level, hiding the window when there is nothing left to close.
    Q_INVOKABLE void handleClose();
    /// The footer's "Close": hides at once, whatever is open.
    Q_INVOKABLE void hideWindow();
    Q_INVOKABLE void retryList();

    /// What the named dialog is opened with, as the initial properties of its view: "prompt"
    /// for edit, preview and delete, "initialContent" for save, "controller" for the
    /// enhancement, settings and about; empty for the others. Views must receive it before they complete, since
    /// they read it then.
    Q_INVOKABLE QVariantMap dialogInput(const QString &name) const;
    /// Opens a dialog that carries no record (feedback, import, export, local model, settings, about).
    Q_INVOKABLE void showDialog(quillon::PaletteDialogStack::Dialog dialog);
    /// Closes a dialog, forgets its record and hands focus back to the search field.
    Q_INVOKABLE void closeDialog(quillon::PaletteDialogStack::Dialog dialog);
    /// The same for views, which know dialogs by name.
    Q_INVOKABLE void showDialogNamed(const QString &name);
    Q_INVOKABLE void closeDialogNamed(const QString &name);
    /// The delete confirmation reports a successful delete.
    Q_INVOKABLE void onDeleted();
    /// The save and edit dialogs enhancing their own text: keeps the glow on under them.
    Q_INVOKABLE void setDialogEnhancing(bool enhancing);

    // The preview dialog's actions.
    Q_INVOKABLE void usePreviewedPrompt();
    Q_INVOKABLE void editPreviewedPrompt();
    Q_INVOKABLE void deletePreviewedPrompt();

    // Settings and about.
    Q_INVOKABLE void openImportFromSettings();
    Q_INVOKABLE void openExportFromSettings();
    Q_INVOKABLE void themeChosen(const QString &overlayTheme);
    QCoro::Task<void> checkForUpdatesManually();

    // Folder banner.
    Q_INVOKABLE void askRenameActiveFolder();
    Q_INVOKABLE void askDeleteActiveFolder();
    Q_INVOKABLE void dismissFolderDialog();
    QCoro::Task<void> renameActiveFolder(QString newName);
    QCoro::Task<void> deleteActiveFolder();
    Q_INVOKABLE void confirmRenameFolder(const QString &newName);
    Q_INVOKABLE void confirmDeleteFolder();
    /// The rename and delete questions' name of the active folder.
    Q_INVOKABLE QString activeFolderName() const;

    // The enhance-anything entry points.
    Q_INVOKABLE void enhanceFromCurrentSelection();
    Q_INVOKABLE void showManualEnhanceInput();
    Q_INVOKABLE void hideManualEnhanceInput();
    Q_INVOKABLE void submitManualEnhancement();
    void setManualInputText(const QString &text);
    /// The enhancement dialog's close: back to the manual entry view in manual mode, else to
    /// the list.
    Q_INVOKABLE void closeEnhancement();
    void resetAllManualEnhanceState();

    // What the enhancement dialog's accept and save do, by how it was started: on a selection
    // the result is pasted over it, on typed text it goes to the clipboard.
    QCoro::Task<void> handleEnhancementAccept(QString enhanced);
    void handleManualEnhancementAccept(const QString &enhanced);
    QCoro::Task<void> handleEnhancementAcceptAndSave(QString enhanced);
    void handleManualEnhancementAcceptAndSave(const QString &enhanced);
    void handleSaveEnhancedPrompt(const QString &enhanced);

public Q_SLOTS:
    /// A tray menu event.
    void onTrayAction(quillon::TrayAction action);
    /// A recent prompt chosen from the tray menu.
    void onTrayPromptContent(const QString &content);

Q_SIGNALS:
    void selectedIndexChanged();
    void searchTextChanged();
    void listStateChanged();
    void dialogsChanged();
    void foldersViewChanged();
    void folderDialogChanged();
    void manualEnhanceChanged();
    /// The view should put the keyboard focus back into the search field.
    void focusSearchRequested();
    /// The view should focus the manual entry field.
    void focusManualInputRequested();

private:
    void rebuildRows();
    [[nodiscard]] bool hasLeadRow() const;
    [[nodiscard]] bool hasAllFoldersEntry() const;
    [[nodiscard]] int defaultSelectedIndex() const;
    bool handleKeyDown(int key, Qt::KeyboardModifiers modifiers);
    bool handleShortcut(int key, Qt::KeyboardModifiers modifiers);
    void setSelectedIndex(int index);
    void setBrowsingFolders(bool browsing);
    void hideSaveModal();
    void setFolderDialog(FolderDialog dialog);
    QCoro::Task<void> insertTrayPrompt(QString content);
    enum class SettingsStart { top, model };
    void openSettings(SettingsStart start = SettingsStart::top);
    /// From an enhancement that found no model: the settings where one is picked or reinstalled.
    void openModelSettingsFromEnhancement();
    void openAbout();
    void overlayToggledInSettings();
    void openEnhancementView(const QString &text);
    /// Takes the enhancement dialog down; a round still running finishes unseen.
    void disposeEnhancementView();
    void hideEnhancementModal();
    void handleEnhancementCloseInManualMode();
    QCoro::Task<void> hideWindowTask();

    AppContainer &m_container;
    WindowControl &m_window;
    Hooks m_hooks;
    PaletteRowModel m_rows;

    QString m_searchText;
    int m_selectedIndex = 0;
    bool m_browsingFolders = false;
    std::optional<QString> m_selectedText;
    PaletteDialogStack m_dialogs;
    EnhancementModalController *m_enhancement = nullptr;
    bool m_dialogEnhancing = false;
    bool m_manualEnhanceRowShown = false;
    bool m_manualMode = false;
    QString m_manualInputText;
    QString m_manualInputError;
    FolderDialog m_folderDialog = FolderDialog::none;
    bool m_selecting = false;
    QTimer m_selectingTimer;
    bool m_libraryArrived = false;
};

} // namespace quillon
