/*
 * Runs the prompt palette: it turns the library's state into a list of rows, moves a highlight
 * through them and carries out what a key, a row or a tray action asks for. Library signals and
 * the local flags (selected text, manual row, folder browsing) feed rebuildRows, so code that
 * changes such a flag has to have the rows rebuilt. One index covers leading rows and prompts
 * alike. Dialogs live on a stack whose traits decide which actions they block. Enhancement works
 * on existing text or on typed text, and that mode must be set before its view opens. Work that
 * waits runs as detached coroutines, which check a QPointer before touching the controller again.
 */
#include "presentation/palette/palettecontroller.h"

#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/clipboardservice.h"
#include "core/services/contextoverlaynotifier.h"
#include "core/services/textinsertionservice.h"
#include "core/telemetry/telemetrysink.h"
#include "core/updates/appversion.h"
#include "data/database/appdatabase.h"
#include "data/database/databaseerrors.h"
#include "data/repositories/promptrepository.h"
#include "presentation/about/aboutscreencontroller.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/enhancement/enhancementmodals.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/providers/promptlibrarystate.h"
#include "presentation/providers/promptvariant.h"
#include "presentation/root/approotstate.h"
#include "presentation/settings/settingsscreencontroller.h"
#include "presentation/startup/startupservices.h"
#include "presentation/toast/toast.h"
#include "presentation/updates/updateavailablenotifier.h"
#include "presentation/window/windowcontrol.h"

#include <QCoroTimer>
#include <QDebug>
#include <QMetaEnum>
#include <QPointer>

#include <algorithm>

namespace quillon {

namespace {

using Dialog = PaletteController::Dialog;

// The pause between asking for the window and opening the feedback dialog when feedback is chosen
// in the tray.
constexpr std::chrono::milliseconds feedbackAfterShow{100};

// Shared by the browse row and the folder title, so the unfiled group carries the same name in
// both places.
const QString uncategorisedName = QStringLiteral("Uncategorised");

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Either modifier is enough, and extra ones are tolerated; handleShortcut compares modifiers
// exactly instead.
bool hasCommandOrControl(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

// Qt reports the main key as Key_Return and the keypad's as Key_Enter.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

PaletteController::PaletteController(AppContainer &container, WindowControl &window, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_container(container)
    , m_window(window)
    , m_hooks(std::move(hooks))
{
    connect(&m_dialogs, &PaletteDialogStack::changed, this, &PaletteController::dialogsChanged);
    // The timer alone releases m_selecting, so selectCurrentPrompt accepts one call per
    // selectingGuard interval however fast the selected action finishes.
    m_selectingTimer.setSingleShot(true);
    m_selectingTimer.setInterval(selectingGuard);
    connect(&m_selectingTimer, &QTimer::timeout, this, [this] { m_selecting = false; });

    PromptLibraryState &library = m_container.library();
    // The library may already hold a query; taking it over keeps the field and the filtered rows
    // in agreement from the start.
    m_searchText = library.searchQuery();
    // Each of these can change which rows exist or what they show. The braced list compiles
    // because all the signals have the same pointer type.
    for (auto signal : {&PromptLibraryState::filteredPromptsChanged, &PromptLibraryState::foldersChanged,
                        &PromptLibraryState::folderSearchResultsChanged, &PromptLibraryState::folderCountsChanged,
                        &PromptLibraryState::activeFolderChanged, &PromptLibraryState::searchQueryChanged})
        connect(&library, signal, this, &PaletteController::rebuildRows);
    // Connected after rebuildRows on the same signal; Qt calls slots in connection order, so
    // listeners to listStateChanged find the rows already rebuilt.
    connect(&library, &PromptLibraryState::filteredPromptsChanged, this, &PaletteController::listStateChanged);
    for (auto signal : {&PromptLibraryState::foldersChanged, &PromptLibraryState::activeFolderChanged})
        connect(&library, signal, this, &PaletteController::foldersViewChanged);
    rebuildRows();
    // Assigned directly, without a signal, since nobody can be connected to this object while it
    // is still being constructed.
    m_selectedIndex = defaultSelectedIndex();
}

PaletteController::~PaletteController() = default;

// Rows.

bool PaletteController::hasLeadRow() const
{
    // The selection and the manual row share one slot at index 0. The manual row steps aside while
    // its own input dialog is open, which is why opening or closing that dialog must be followed
    // by rebuildRows.
    return m_selectedText || (m_manualEnhanceRowShown && !isOpen(Dialog::manualEnhanceInput));
}

// Mirrors the last branch in rebuildRows but does not look at the lead row, so a caller has to
// rule that out first, as defaultSelectedIndex does. Folders that are still loading or have failed
// count as none.
bool PaletteController::hasAllFoldersEntry() const
{
    const PromptLibraryState &library = m_container.library();
    return !m_browsingFolders && library.searchQuery().trimmed().isEmpty() && !library.activeFolder()
        && !library.folders().valueOr({}).isEmpty();
}

// A lead row is highlighted itself, while the all-folders entry is skipped in favour of the first
// prompt. With folders present and no query the rows are all folders, prompt 0, prompt 1, so the
// answer is 1.
int PaletteController::defaultSelectedIndex() const
{
    if (m_selectedText || (m_manualEnhanceRowShown && !isOpen(Dialog::manualEnhanceInput)))
        return 0;
    return hasAllFoldersEntry() ? 1 : 0;
}

// Builds the whole list afresh from the library and the local flags, then repairs the highlight.
// It may run several times for one user action, because the library's signals lead here as well as
// the direct calls.
void PaletteController::rebuildRows()
{
    PromptLibraryState &library = m_container.library();
    const QList<Folder> folders = library.folders().valueOr({});
    const QHash<qint64, int> counts = library.folderCounts().valueOr({});
    auto folderRow = [&](const Folder &folder) {
        PaletteLeadingRow row{PaletteLeadingRow::Kind::folder, folder.name, folder.id, std::nullopt};
        // A folder missing from the counts keeps an empty promptCount, which stays distinguishable
        // from a count of zero.
        if (const auto count = counts.constFind(folder.id); count != counts.cend())
            row.promptCount = *count;
        return row;
    };

    QList<PaletteLeadingRow> leading;
    // Selected text wins over the manual row. selectCurrentPrompt tests the two in the same order
    // and has to keep doing so, or index 0 would act on a row other than the one shown.
    if (m_selectedText)
        leading.append({PaletteLeadingRow::Kind::selection, *m_selectedText, 0, std::nullopt});
    else if (m_manualEnhanceRowShown && !isOpen(Dialog::manualEnhanceInput))
        leading.append({PaletteLeadingRow::Kind::manualEnhance, QString(), 0, std::nullopt});

    // Folder rows appear without a lead row and outside an open folder. A query lists the matching
    // folders, browsing lists all of them, and otherwise a single entry leads into browsing.
    if (leading.isEmpty() && !library.activeFolder()) {
        if (!library.searchQuery().trimmed().isEmpty()) {
            for (const Folder &folder : library.folderSearchResults())
                leading.append(folderRow(folder));
        } else if (m_browsingFolders && !folders.isEmpty()) {
            for (const Folder &folder : folders)
                leading.append(folderRow(folder));
            // The unfiled group has no record in the store; its reserved id goes through
            // openFolder like any other, and it is shown without a count.
            leading.append({PaletteLeadingRow::Kind::folder, uncategorisedName, PromptLibraryState::unfiledFolder,
                            std::nullopt});
        } else if (!folders.isEmpty()) {
            leading.append({PaletteLeadingRow::Kind::allFolders, QString(), 0, std::nullopt});
        }
    }

    // Browsing leaves the prompts out entirely. A library that is loading or has failed gives an
    // empty list here, and listState tells those cases apart.
    RankedPrompts prompts = m_browsingFolders ? RankedPrompts() : library.filteredPrompts().valueOr({});
    QHash<qint64, QString> folderNames;
    for (const Folder &folder : folders)
        folderNames.insert(folder.id, folder.name);
    m_rows.setRows(std::move(leading), std::move(prompts), std::move(folderNames));

    // The store answers after the palette exists: once it first has, highlight what a freshly
    // shown palette would.
    if (!m_libraryArrived && library.filteredPrompts().hasValue() && library.folders().hasValue()) {
        // Set before the highlight moves, so this happens on the first arrival alone. Later
        // refreshes leave the user's highlight in place, apart from the limit below.
        m_libraryArrived = true;
        setSelectedIndex(defaultSelectedIndex());
    }
    // Pulls the highlight back when the list shrinks: index 4 with three rows left becomes 2. An
    // empty list leaves the index alone, so readers such as highlightedPrompt check the range
    // themselves.
    if (m_selectedIndex >= rowCount() && rowCount() > 0)
        setSelectedIndex(rowCount() - 1);
}

// An error is tested before loading, so a library that reports both is shown as failed.
PaletteController::ListState PaletteController::listState() const
{
    const auto &filtered = m_container.library().filteredPrompts();
    if (filtered.hasError())
        return ListState::failed;
    return filtered.isLoading() ? ListState::loading : ListState::ready;
}

QString PaletteController::listError() const
{
    const auto &filtered = m_container.library().filteredPrompts();
    return filtered.hasError() ? filtered.error() : QString();
}

// Translates the highlight into a prompt position: with two leading rows, index 3 is prompt 1 and
// index 1 gives -1, meaning a leading row. The result is a copy, which callers may move from.
std::optional<Prompt> PaletteController::highlightedPrompt() const
{
    const int position = m_selectedIndex - leadingRowCount();
    if (position < 0 || position >= m_rows.prompts().size())
        return std::nullopt;
    return m_rows.prompts().at(position);
}

// Returns the smallest scroll change that brings a row fully into view. If rowExtent were 40, row
// 5 would span 200 to 240; with top 0 and a viewport of 200 the result is 240 - 200 = 40. A row
// already in view leaves top unchanged.
double PaletteController::scrollTopFor(int index, double top, double viewportHeight)
{
    const double rowTop = double(index) * rowExtent;
    const double rowBottom = rowTop + rowExtent;
    if (rowBottom > top + viewportHeight)
        return rowBottom - viewportHeight;
    if (rowTop < top)
        return rowTop;
    return top;
}

// Does no range check; callers pass a valid index or rely on the limit in rebuildRows. An
// unchanged index sends no signal.
void PaletteController::setSelectedIndex(int index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    Q_EMIT selectedIndexChanged();
}

// Dialogs.

Dialog PaletteController::visibleDialog() const
{
    return m_dialogs.visible();
}

namespace {

// Works for enums registered with Qt's meta-object system. A value without a key makes valueToKey
// return null, which becomes an empty string.
template<typename E>
QString nameOf(E value)
{
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

} // namespace

QString PaletteController::visibleDialogName() const
{
    return PaletteDialogStack::nameOf(visibleDialog());
}

QString PaletteController::listStateName() const
{
    return nameOf(listState());
}

// The none state is given as an empty string rather than as the enumerator's name.
QString PaletteController::folderDialogName() const
{
    return m_folderDialog == FolderDialog::none ? QString() : nameOf(m_folderDialog);
}

// A name that maps to no dialog is ignored; the rest is up to showDialog, including its refusal of
// dialogs that need a record.
void PaletteController::showDialogNamed(const QString &name)
{
    if (const Dialog dialog = PaletteDialogStack::fromName(name); dialog != Dialog::none)
        showDialog(dialog);
}

void PaletteController::closeDialogNamed(const QString &name)
{
    if (const Dialog dialog = PaletteDialogStack::fromName(name); dialog != Dialog::none)
        closeDialog(dialog);
}

bool PaletteController::hasFeedback() const
{
    return m_container.feedbackService() != nullptr;
}

// Opens the dialogs that need nothing from the caller. Settings and about first need a controller
// built for them, and the others carry a prompt or text and must be opened through their own
// methods, so they end in the warning.
void PaletteController::showDialog(Dialog dialog)
{
    switch (dialog) {
    case Dialog::feedback:
        if (hasFeedback())
            m_dialogs.open(dialog);
        break;
    case Dialog::import:
    case Dialog::export_:
    case Dialog::localModel:
        m_dialogs.open(dialog);
        break;
    case Dialog::settings:
        openSettings();
        break;
    case Dialog::about:
        openAbout();
        break;
    default:
        qWarning() << "A dialog with a record cannot open without it:" << dialog;
    }
}

// Dialogs with state of their own go to their own closing methods. These also place the focus, so
// returning early keeps the search field from being asked for a second time, or in place of the
// manual input.
void PaletteController::closeDialog(Dialog dialog)
{
    switch (dialog) {
    case Dialog::enhancement:
        closeEnhancement();
        return;
    case Dialog::manualEnhanceInput:
        hideManualEnhanceInput();
        return;
    case Dialog::save:
        hideSaveModal();
        return;
    default:
        break;
    }
    m_dialogs.close(dialog);
    Q_EMIT focusSearchRequested();
}

void PaletteController::showSaveModal(const QString &initialContent)
{
    m_dialogs.open(Dialog::save, initialContent);
}

// Also drops the selected text, so the selection row is gone once the save dialog closes; the rows
// are rebuilt for that reason.
void PaletteController::hideSaveModal()
{
    m_dialogEnhancing = false;
    m_selectedText.reset();
    rebuildRows();
    // m_dialogEnhancing was reset above without a signal. A stack change is announced through the
    // constructor's connection, so the signal is sent by hand when close returns false.
    if (!m_dialogs.close(Dialog::save))
        Q_EMIT dialogsChanged();
    Q_EMIT focusSearchRequested();
}

// Puts the highlight back at its default instead of on whichever row moved into the deleted one's
// place. The rows themselves follow from the library's signals.
void PaletteController::onDeleted()
{
    m_dialogs.close(Dialog::deleteConfirmation);
    setSelectedIndex(defaultSelectedIndex());
    Q_EMIT focusSearchRequested();
}

// Shares dialogsChanged with the stack, so listeners to that one signal learn of both.
void PaletteController::setDialogEnhancing(bool enhancing)
{
    if (enhancing == m_dialogEnhancing)
        return;
    m_dialogEnhancing = enhancing;
    Q_EMIT dialogsChanged();
}

QVariantMap PaletteController::dialogInput(const QString &name) const
{
    return m_dialogs.input(PaletteDialogStack::fromName(name));
}

// Does nothing on a leading row, where highlightedPrompt has no prompt to give.
void PaletteController::previewSelectedPrompt()
{
    if (m_dialogs.anyOpen(&PaletteDialogStack::Traits::blocksPreview))
        return;
    if (auto prompt = highlightedPrompt())
        m_dialogs.open(Dialog::preview, std::move(*prompt));
}

// The check belongs here because handleShortcut passes Ctrl+E on even while a dialog is open. The
// prompt travels with the dialog as a copy, so a later change of highlight does not affect it.
void PaletteController::editSelectedPrompt()
{
    if (m_dialogs.anyOpen(&PaletteDialogStack::Traits::blocksPromptChanges))
        return;
    if (auto prompt = highlightedPrompt())
        m_dialogs.open(Dialog::edit, std::move(*prompt));
}

// Opens the confirmation without deleting anything. Like editing, it checks for blocking dialogs
// itself because the shortcut table does not.
void PaletteController::deleteSelectedPrompt()
{
    if (m_dialogs.anyOpen(&PaletteDialogStack::Traits::blocksPromptChanges))
        return;
    if (auto prompt = highlightedPrompt())
        m_dialogs.open(Dialog::deleteConfirmation, std::move(*prompt));
}

// The coroutine takes the prompt by value and so does not depend on the preview staying open.
void PaletteController::usePreviewedPrompt()
{
    if (const auto prompt = previewedPrompt())
        startDetached(selectPrompt(*prompt));
}

// The prompt is copied before the preview closes. The editor opens from a queued call with this
// object as its context, so Qt drops the call if the controller is destroyed first.
void PaletteController::editPreviewedPrompt()
{
    const auto prompt = previewedPrompt();
    if (!prompt)
        return;
    closeDialog(Dialog::preview);
    // The preview goes first, so its focus hand-back does not land on top of the editor.
    QMetaObject::invokeMethod(this, [this, prompt = *prompt] { m_dialogs.open(Dialog::edit, prompt); },
                              Qt::QueuedConnection);
}

void PaletteController::deletePreviewedPrompt()
{
    const auto prompt = previewedPrompt();
    if (!prompt)
        return;
    // Closing emits focusSearchRequested; the confirmation is queued to open after that, in the
    // same order as for editing.
    closeDialog(Dialog::preview);
    QMetaObject::invokeMethod(this, [this, prompt = *prompt] { m_dialogs.open(Dialog::deleteConfirmation, prompt); },
                              Qt::QueuedConnection);
}

// Closes settings on the stack itself rather than through closeDialog, so the search field is not
// asked to take the focus between the two dialogs.
void PaletteController::openImportFromSettings()
{
    m_dialogs.close(Dialog::settings);
    m_dialogs.open(Dialog::import);
}

void PaletteController::openExportFromSettings()
{
    m_dialogs.close(Dialog::settings);
    m_dialogs.open(Dialog::export_);
}

// Builds a fresh controller for each opening. If settings are already open the call is ignored,
// along with the requested start section.
void PaletteController::openSettings(SettingsStart start)
{
    if (isOpen(Dialog::settings))
        return;
    SettingsScreenController::Actions actions;
    actions.close = [this] { closeDialog(Dialog::settings); };
    actions.importPrompts = [this] { openImportFromSettings(); };
    actions.exportPrompts = [this] { openExportFromSettings(); };
    // Without a release feed there is nothing to ask, so the action stays unset.
    if (m_container.environment().endpoints.hasReleaseFeed())
        actions.checkForUpdates = [this] { startDetached(checkForUpdatesManually()); };
    actions.themeChanged = [this](const AppThemeOption &option) { themeChosen(option.overlayTheme()); };
    actions.overlayToggled = [this] { overlayToggledInSettings(); };
    auto *settings = new SettingsScreenController(SettingsScreenController::Cells::fromContainer(m_container),
                                                  std::move(actions), this);
    // The section is chosen before the dialog goes on the stack.
    if (start == SettingsStart::model)
        settings->openAtModel();
    // The QPointer reads null once the settings controller is gone; until then this object owns it
    // as its parent.
    m_dialogs.open(Dialog::settings, QPointer<QObject>(settings));
}

// Leaves an enhancement for the model section of the settings. The view goes first, then its
// dialog and all manual state, and only then do the settings open.
void PaletteController::openModelSettingsFromEnhancement()
{
    disposeEnhancementView();
    auto batch = m_dialogs.batch();
    m_dialogs.close(Dialog::enhancement);
    // The enhancement is over: closing the settings leads to the list, not back to a typed text.
    resetAllManualEnhanceState();
    openSettings(SettingsStart::model);
}

// Follows the pattern of openSettings: one instance at a time, with the update and feedback
// actions set when the feed or the service exists.
void PaletteController::openAbout()
{
    if (isOpen(Dialog::about))
        return;
    AboutScreenController::Actions actions;
    actions.close = [this] { closeDialog(Dialog::about); };
    if (m_container.environment().endpoints.hasReleaseFeed())
        actions.checkForUpdates = [this] { startDetached(checkForUpdatesManually()); };
    if (hasFeedback())
        actions.sendFeedback = [this] { showDialog(Dialog::feedback); };
    m_dialogs.open(Dialog::about, QPointer<QObject>(new AboutScreenController(m_container.environment().endpoints.website,
                                                                              std::move(actions), this)));
}

// The hook may be unset or may return null, and either way the overlay is skipped. The notifier is
// read here but not toggled, unlike in the tray action, where this class toggles it.
void PaletteController::overlayToggledInSettings()
{
    if (ContextOverlay *overlay = m_hooks.contextOverlay ? m_hooks.contextOverlay() : nullptr)
        startDetached(overlay->toggle());
    if (m_hooks.showOverlayInTray)
        m_hooks.showOverlayInTray(m_container.contextOverlayNotifier().isEnabled());
}

void PaletteController::themeChosen(const QString &overlayTheme)
{
    if (ContextOverlay *overlay = m_hooks.contextOverlay ? m_hooks.contextOverlay() : nullptr)
        startDetached(overlay->setTheme(overlayTheme));
}

// Reports each outcome of a check the user asked for, including failure and being up to date.
QCoro::Task<void> PaletteController::checkForUpdatesManually()
{
    QPointer<PaletteController> self(this);
    Toast &toast = m_container.toast();
    if (!m_hooks.updateChecker) {
        toast.showError(QStringLiteral("Unable to check for updates right now"));
        co_return;
    }
    const UpdateCheck result = co_await m_hooks.updateChecker->check();
    // The controller may have been destroyed while the check ran, so its members must not be used
    // before this test.
    if (!self)
        co_return;
    switch (result.outcome) {
    case UpdateCheck::Outcome::failed:
        toast.showError(QStringLiteral("Unable to check for updates right now"));
        break;
    case UpdateCheck::Outcome::updateRequired:
        // A required update changes the root state of the application instead of showing a toast.
        m_container.appRootState().setUpdateRequired(result.required);
        break;
    case UpdateCheck::Outcome::updateAvailable:
        m_container.updateAvailable().showUpdateAvailable(result.downloadUrl, result.latestVersion);
        toast.showInfo(QStringLiteral("Update available: ") + result.latestVersion);
        break;
    case UpdateCheck::Outcome::upToDate:
        toast.showInfo(QStringLiteral("You are on the latest version (%1)").arg(appVersion));
        break;
    }
}

// Keyboard.

bool PaletteController::handleKey(int key, int modifiers, bool autoRepeat)
{
    // A key that reaches a window the user cannot see was meant for another application.
    if (!m_window.isOnScreen())
        return true;
    // A folder question holds the keyboard until it is answered or dismissed; it answers its
    // own Enter, the rest must not reach the list or the shortcuts underneath.
    if (m_folderDialog != FolderDialog::none) {
        // A fresh Escape press dismisses the question; auto-repeats of it are swallowed like every
        // other key.
        if (key == Qt::Key_Escape && !autoRepeat)
            dismissFolderDialog();
        return true;
    }
    // Qt marks keypad keys with a modifier of their own. Without removing it, keypad Enter would
    // fail the exact comparison with NoModifier in handleShortcut.
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    // The first layer sees only real presses; holding a key is served by the shortcut table.
    if (!autoRepeat && handleKeyDown(key, mods))
        return true;
    return handleShortcut(key, mods);
}

// The first layer, for fresh presses. Returning false does not drop the key: handleKey then offers
// it to handleShortcut.
bool PaletteController::handleKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    // Tested before the dialog check so that Escape can also close a dialog that takes keys.
    if (key == Qt::Key_Escape) {
        handleClose();
        return true;
    }
    if (m_dialogs.anyOpen(&PaletteDialogStack::Traits::takesKeys))
        return false;
    if (key == Qt::Key_Up) {
        moveSelection(-1);
    } else if (key == Qt::Key_Down) {
        moveSelection(+1);
    } else if (isEnter(key)) {
        selectCurrentPrompt();
    } else if (key == Qt::Key_E && hasCommandOrControl(modifiers) && (modifiers & Qt::ShiftModifier)) {
        // Has to come before plain Ctrl+E, whose condition also holds with Shift pressed and would
        // otherwise open the editor.
        enhanceFromCurrentSelection();
    } else if (key == Qt::Key_E && hasCommandOrControl(modifiers)) {
        editSelectedPrompt();
    } else if (key == Qt::Key_Backspace && hasCommandOrControl(modifiers)) {
        deleteSelectedPrompt();
    } else if (key == Qt::Key_Right) {
        previewSelectedPrompt();
    } else {
        return false;
    }
    return true;
}

// The second layer, which also serves auto-repeats. Modifiers must match exactly, so Ctrl+Shift+E
// does not count as Ctrl+E and the order of those branches is free.
bool PaletteController::handleShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    const bool plain = modifiers == Qt::NoModifier;
    // Ctrl and Meta together match neither alternative.
    const bool command = modifiers == Qt::ControlModifier || modifiers == Qt::MetaModifier;
    const bool commandShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier)
        || modifiers == (Qt::MetaModifier | Qt::ShiftModifier);
    const bool noDialog = m_dialogs.isEmpty();

    if (plain && noDialog && key == Qt::Key_Up) {
        moveSelection(-1);
    } else if (plain && noDialog && key == Qt::Key_Down) {
        moveSelection(+1);
    } else if (plain && noDialog && isEnter(key)) {
        selectCurrentPrompt();
    } else if (plain && noDialog && key == Qt::Key_Right) {
        previewSelectedPrompt();
    } else if (plain && key == Qt::Key_Escape) {
        // Runs on repeats too, so a held Escape keeps stepping out one level at a time.
        handleClose();
    } else if (command && key == Qt::Key_E) {
        // No noDialog test here: editing and deleting check the open dialogs' traits themselves.
        editSelectedPrompt();
    } else if (command && key == Qt::Key_Backspace) {
        deleteSelectedPrompt();
    } else if (command && key == Qt::Key_N) {
        // With a dialog open the key does nothing but still counts as handled.
        if (noDialog)
            showSaveModal();
    } else if (commandShift && key == Qt::Key_E) {
        if (noDialog)
            enhanceFromCurrentSelection();
    } else {
        return false;
    }
    return true;
}

// This entry does not pass through handleKey, so it repeats the tests for a visible window and an
// open folder question. If one Enter arrives by both ways, m_selecting stops the second.
void PaletteController::submitSearch()
{
    if (!m_window.isOnScreen() || m_folderDialog != FolderDialog::none)
        return;
    if (!m_dialogs.anyOpen(&PaletteDialogStack::Traits::blocksSearchSubmit))
        selectCurrentPrompt();
    Q_EMIT focusSearchRequested();
}

void PaletteController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    // Typing a query replaces the selection, the manual row and folder browsing with search
    // results. Clearing the field does not bring them back.
    if (!text.isEmpty()) {
        m_selectedText.reset();
        m_manualEnhanceRowShown = false;
        setBrowsingFolders(false);
    }
    // Announced once the rows follow the new query, so views never see an index into old rows.
    const int before = m_selectedIndex;
    // Written directly so that no signal goes out yet; a move from 3 to 0 is announced once, at
    // the end.
    m_selectedIndex = 0;
    m_container.library().setSearchQuery(text);
    // Needed even if the library sends no signal, because the flags cleared above change the rows
    // too.
    rebuildRows();
    if (m_selectedIndex != before)
        Q_EMIT selectedIndexChanged();
}

// Stops at both ends instead of wrapping: with four rows, moving down from 3 stays at 3. The
// highlight does not move while the list is loading or has failed.
void PaletteController::moveSelection(int delta)
{
    if (listState() != ListState::ready)
        return;
    const int total = rowCount();
    if (total > 0)
        setSelectedIndex(std::clamp(m_selectedIndex + delta, 0, total - 1));
}

// Acts on the highlighted row, trying the kinds in the order in which rebuildRows lays them out. A
// second call within the guard interval is ignored, which also covers a held Enter and an Enter
// delivered twice.
void PaletteController::selectCurrentPrompt()
{
    if (m_selecting)
        return;
    m_selecting = true;
    m_selectingTimer.start();

    const int index = m_selectedIndex;
    if (m_selectedText && index == 0) {
        showEnhancementModal(*m_selectedText);
        return;
    }
    if (m_manualEnhanceRowShown && !isOpen(Dialog::manualEnhanceInput) && index == 0) {
        showManualEnhanceInput();
        return;
    }
    const QList<PaletteLeadingRow> &leading = m_rows.leadingRows();
    // rebuildRows adds the all-folders entry when no lead row exists, so the entry is found at
    // index 0.
    const int lead = hasLeadRow() ? 1 : 0;
    const bool allFolders = std::any_of(leading.cbegin(), leading.cend(), [](const PaletteLeadingRow &row) {
        return row.kind == PaletteLeadingRow::Kind::allFolders;
    });
    if (allFolders && index == lead) {
        enterFolderBrowse();
        return;
    }
    if (index >= 0 && index < leading.size() && leading.at(index).kind == PaletteLeadingRow::Kind::folder) {
        openFolder(leading.at(index).folderId);
        return;
    }
    // Prompts are used in the ready state alone, while folder rows above respond in any state.
    if (listState() == ListState::ready) {
        if (auto prompt = highlightedPrompt())
            startDetached(selectPrompt(*prompt));
    }
}

// Takes the prompt by value because the coroutine outlives its caller's copy. The steps run in
// order: count the use, record it, paste, hide.
QCoro::Task<void> PaletteController::selectPrompt(Prompt prompt)
{
    QPointer<PaletteController> self(this);
    TextInsertionService &insertion = m_container.textInsertion();
    // Pasting goes through XTest, which needs no permission: a desktop whose accessibility bus
    // is off still gets its prompt, so the accessibility answer is not asked here.
    // A usage count that could not be written must not cost the user their paste.
    co_await m_container.promptRepository().incrementUsage(prompt.id);
    if (!self)
        co_return;
    m_container.telemetry().track(PromptCopied());
    // The result is not looked at, so the window hides whether or not the paste could be posted.
    co_await insertion.insertText(prompt.content);
    if (!self)
        co_return;
    co_await m_window.hide();
}

// Acts on a row by its index without moving the highlight and without the m_selecting guard. It
// dispatches on the row's kind rather than on the flags.
void PaletteController::activateRow(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    if (index < leadingRowCount()) {
        const PaletteLeadingRow &row = m_rows.leadingRows().at(index);
        switch (row.kind) {
        case PaletteLeadingRow::Kind::selection:
            // The text is an optional that may have been cleared since the rows were built, so it
            // is tested before use.
            if (m_selectedText)
                showEnhancementModal(*m_selectedText);
            break;
        case PaletteLeadingRow::Kind::manualEnhance:
            showManualEnhanceInput();
            break;
        case PaletteLeadingRow::Kind::allFolders:
            enterFolderBrowse();
            break;
        case PaletteLeadingRow::Kind::folder:
            openFolder(row.folderId);
            break;
        }
        return;
    }
    // Past the leading rows the offset gives the prompt: with two leading rows, index 2 is prompt
    // 0.
    startDetached(selectPrompt(m_rows.prompts().at(index - leadingRowCount())));
}

// Blank text leaves the clipboard as it was and shows no toast.
void PaletteController::copyPromptToClipboard(const QString &text)
{
    if (isBlank(text))
        return;
    m_container.clipboard().copyToClipboard(text);
    m_container.toast().showInfo(QStringLiteral("Prompt is available on the clipboard"), copiedToastMs);
}

void PaletteController::copyPromptAt(int index)
{
    // Negative for a leading row, which the range check below rejects together with indexes past
    // the end.
    const int position = index - leadingRowCount();
    if (position >= 0 && position < m_rows.prompts().size())
        copyPromptToClipboard(m_rows.prompts().at(position).content);
}

// Folders.

void PaletteController::setBrowsingFolders(bool browsing)
{
    // Announces real changes only and does not rebuild the rows; callers do that once their other
    // state is in place.
    if (browsing == m_browsingFolders)
        return;
    m_browsingFolders = browsing;
    Q_EMIT foldersViewChanged();
}

// Asks whether the active folder can be named, not whether one is set. If folder 7 is active but
// no longer in the list, this is false although the library still has an active folder, which is
// what handleClose tests.
bool PaletteController::hasActiveFolder() const
{
    return !activeFolderTitle().isEmpty();
}

// Empty when no folder is active, when the folders have not loaded and when the id is not among
// them.
QString PaletteController::activeFolderName() const
{
    const auto active = m_container.library().activeFolder();
    if (!active)
        return {};
    if (*active == PromptLibraryState::unfiledFolder)
        return uncategorisedName;
    for (const Folder &folder : m_container.library().folders().valueOr({})) {
        if (folder.id == *active)
            return folder.name;
    }
    return {};
}

QString PaletteController::activeFolderTitle() const
{
    // A folder that a rename merged away has no banner; Escape still leaves it.
    return activeFolderName();
}

// The unfiled group has a name but no record to rename or delete, and a folder that has vanished
// from the list is excluded through hasActiveFolder.
bool PaletteController::isActiveFolderEditable() const
{
    const auto active = m_container.library().activeFolder();
    return active && *active != PromptLibraryState::unfiledFolder && hasActiveFolder();
}

// Leaves browsing and clears the query, so the folder opens unfiltered. The text is cleared here
// rather than through setSearchText, and the library's query has to be cleared separately to
// match.
void PaletteController::openFolder(qint64 folderId)
{
    m_container.library().setActiveFolder(folderId);
    setBrowsingFolders(false);
    m_searchText.clear();
    Q_EMIT searchTextChanged();
    m_container.library().setSearchQuery(QString());
    // Run after the folder, the browse flag and the query are all in place; rebuilds set off by
    // the library's signals may have seen a mixture.
    rebuildRows();
    setSelectedIndex(0);
    Q_EMIT focusSearchRequested();
}

void PaletteController::enterFolderBrowse()
{
    setBrowsingFolders(true);
    rebuildRows();
    setSelectedIndex(0);
}

// Returns to the default highlight, which skips the all-folders entry and lands on the first
// prompt.
void PaletteController::exitFolderBrowse()
{
    setBrowsingFolders(false);
    rebuildRows();
    setSelectedIndex(defaultSelectedIndex());
    Q_EMIT focusSearchRequested();
}

// Goes straight back to the top list, even if the folder was reached by browsing.
void PaletteController::exitFolder()
{
    m_container.library().setActiveFolder(std::nullopt);
    exitFolderBrowse();
}

void PaletteController::setFolderDialog(FolderDialog dialog)
{
    if (dialog == m_folderDialog)
        return;
    m_folderDialog = dialog;
    Q_EMIT folderDialogChanged();
}

// Does nothing for the unfiled group or a folder that can no longer be found.
void PaletteController::askRenameActiveFolder()
{
    if (isActiveFolderEditable())
        setFolderDialog(FolderDialog::rename);
}

void PaletteController::askDeleteActiveFolder()
{
    if (isActiveFolderEditable())
        setFolderDialog(FolderDialog::delete_);
}

void PaletteController::dismissFolderDialog()
{
    setFolderDialog(FolderDialog::none);
    Q_EMIT focusSearchRequested();
}

// The question closes without waiting for the store; the outcome is reported by a toast.
void PaletteController::confirmRenameFolder(const QString &newName)
{
    setFolderDialog(FolderDialog::none);
    startDetached(renameActiveFolder(newName));
    Q_EMIT focusSearchRequested();
}

void PaletteController::confirmDeleteFolder()
{
    setFolderDialog(FolderDialog::none);
    startDetached(deleteActiveFolder());
    Q_EMIT focusSearchRequested();
}

QCoro::Task<void> PaletteController::renameActiveFolder(QString newName)
{
    QPointer<PaletteController> self(this);
    const auto active = m_container.library().activeFolder();
    // Checked again because the active folder may have changed since the question was asked.
    if (!active || !isActiveFolderEditable())
        co_return;
    // The trimmed name is what counts: for a folder called Work, entering Work with a trailing
    // space ends here without a write or a toast.
    const QString name = newName.trimmed();
    if (name.isEmpty() || name == activeFolderName())
        co_return;
    Toast &toast = m_container.toast();
    try {
        // The id and name are held in the coroutine, so a change of active folder during the write
        // does not redirect it.
        co_await m_container.database().renameFolder(*active, name);
    } catch (...) {
        qDebug().noquote() << "Failed to rename folder:" << describeError(std::current_exception());
        toast.showError(withStoreFailureCause(QStringLiteral("Failed to rename folder"), std::current_exception()));
        co_return;
    }
    toast.show(QStringLiteral("Folder renamed"));
}

// The store deletes first and the palette leaves the folder afterwards, so a failure keeps the
// user where they were.
QCoro::Task<void> PaletteController::deleteActiveFolder()
{
    QPointer<PaletteController> self(this);
    const auto active = m_container.library().activeFolder();
    if (!active || !isActiveFolderEditable())
        co_return;
    Toast &toast = m_container.toast();
    try {
        co_await m_container.database().deleteFolder(*active);
    } catch (...) {
        qDebug().noquote() << "Failed to delete folder:" << describeError(std::current_exception());
        toast.showError(withStoreFailureCause(QStringLiteral("Failed to delete folder"), std::current_exception()));
        co_return;
    }
    // Leaving the folder needs the controller; the toast belongs to the container and is shown
    // either way.
    if (self)
        exitFolder();
    toast.show(QStringLiteral("Folder deleted"));
}

// Closing and hiding.

void PaletteController::handleClose()
{
    // Each call undoes one level: the visible dialog, then the open folder, then browsing, and
    // finally the window. The folder comes before browsing because exitFolder ends both.
    if (const Dialog dialog = visibleDialog(); dialog != Dialog::none) {
        closeDialog(dialog);
        return;
    }
    if (m_container.library().activeFolder()) {
        exitFolder();
        return;
    }
    if (m_browsingFolders) {
        exitFolderBrowse();
        return;
    }
    // Cleared before hiding, so the typed text and the manual row are gone when the palette is
    // next shown.
    resetAllManualEnhanceState();
    hideWindow();
}

void PaletteController::hideWindow()
{
    startDetached(hideWindowTask());
}

QCoro::Task<void> PaletteController::hideWindowTask()
{
    co_await m_window.hide();
}

void PaletteController::retryList()
{
    m_container.library().reload();
}

// Operations from the rest of the program.

void PaletteController::setSelectedText(const std::optional<QString> &text)
{
    // Blank text counts as no selection, so it gets no row and the default highlight falls back to
    // the ordinary list.
    m_selectedText = text && !isBlank(*text) ? text : std::nullopt;
    rebuildRows();
    setSelectedIndex(defaultSelectedIndex());
    Q_EMIT focusSearchRequested();
}

// Enhancement entry points.

void PaletteController::showEnhancementModal(const QString &text)
{
    // Opens the enhancement view for a text, replacing one that is already open. m_manualMode
    // decides whether the typed input is thrown away or kept so that closing can return to it.
    if (m_enhancement) {
        // A new text replaces the dialog; the view is rebuilt for it.
        disposeEnhancementView();
        m_dialogs.close(Dialog::enhancement);
    }
    auto batch = m_dialogs.batch();
    // Must precede opening the dialog, since it creates the m_enhancement that the dialog
    // receives.
    openEnhancementView(text);
    if (!m_manualMode) {
        m_dialogs.close(Dialog::manualEnhanceInput);
        m_manualEnhanceRowShown = false;
        m_manualInputText.clear();
        m_manualInputError.clear();
        Q_EMIT manualEnhanceChanged();
    }
    m_dialogs.open(Dialog::enhancement, QPointer<QObject>(m_enhancement));
    // Opening or closing the manual input and clearing its flag both affect the lead row.
    rebuildRows();
}

// Offers the manual row and highlights it. If its input is already open, the row stays hidden, the
// error is kept and the focus goes to the input.
void PaletteController::showManualEnhanceEntry()
{
    m_manualEnhanceRowShown = true;
    m_manualMode = false;
    if (!isOpen(Dialog::manualEnhanceInput))
        m_manualInputError.clear();
    Q_EMIT manualEnhanceChanged();
    rebuildRows();
    setSelectedIndex(0);
    if (isOpen(Dialog::manualEnhanceInput))
        Q_EMIT focusManualInputRequested();
    else
        Q_EMIT focusSearchRequested();
}

// Returns no text while any dialog is open or when the highlight is on the manual row or a folder
// entry. The caller takes that as a request for the manual entry.
std::optional<QString> PaletteController::selectedPromptContentForEnhancement() const
{
    if (!m_dialogs.isEmpty())
        return std::nullopt;
    if (m_selectedText && m_selectedIndex == 0)
        return m_selectedText;
    if (m_manualEnhanceRowShown && !m_selectedText && m_selectedIndex == 0)
        return std::nullopt;
    if (const auto prompt = highlightedPrompt())
        return prompt->content;
    return std::nullopt;
}

// On a prompt or the selection row this enhances its text; on the all-folders entry, for instance,
// it offers the manual row instead.
void PaletteController::enhanceFromCurrentSelection()
{
    const auto text = selectedPromptContentForEnhancement();
    if (text && !isBlank(*text))
        showEnhancementModal(*text);
    else
        showManualEnhanceEntry();
}

// The dialog opens before the rows are rebuilt, because the manual row is hidden based on isOpen.
// The focus request waits until the batch guard has left its scope.
void PaletteController::showManualEnhanceInput()
{
    {
        auto batch = m_dialogs.batch();
        m_dialogs.open(Dialog::manualEnhanceInput);
        m_manualInputError.clear();
        Q_EMIT manualEnhanceChanged();
        rebuildRows();
    }
    Q_EMIT focusManualInputRequested();
}

// Clears the complaint but keeps the typed text, so reopening the input shows it again. The
// rebuild brings the manual row back.
void PaletteController::hideManualEnhanceInput()
{
    {
        auto batch = m_dialogs.batch();
        m_dialogs.close(Dialog::manualEnhanceInput);
        m_manualInputError.clear();
        Q_EMIT manualEnhanceChanged();
        rebuildRows();
    }
    Q_EMIT focusSearchRequested();
}

void PaletteController::setManualInputText(const QString &text)
{
    if (text == m_manualInputText)
        return;
    m_manualInputText = text;
    // The complaint is about the empty field; once the user types, it no longer holds.
    m_manualInputError.clear();
    Q_EMIT manualEnhanceChanged();
}

// Whitespace alone counts as empty and leaves the input open with a message. The enhancement
// receives the trimmed text while m_manualInputText stays as typed.
void PaletteController::submitManualEnhancement()
{
    const QString text = m_manualInputText.trimmed();
    if (text.isEmpty()) {
        m_manualInputError = QStringLiteral("Please enter a prompt to enhance");
        Q_EMIT manualEnhanceChanged();
        return;
    }
    auto batch = m_dialogs.batch();
    // Set before showEnhancementModal, which keeps the typed text in this mode and whose handlers
    // copy the flag.
    m_manualMode = true;
    m_dialogs.close(Dialog::manualEnhanceInput);
    m_manualInputError.clear();
    Q_EMIT manualEnhanceChanged();
    showEnhancementModal(text);
}

// Empty as soon as the view has been disposed of, so anyone who needs the original must read it
// first.
QString PaletteController::enhancementText() const
{
    return m_enhancement ? m_enhancement->conversation().originalPrompt() : QString();
}

void PaletteController::openEnhancementView(const QString &text)
{
    QPointer<PaletteController> self(this);
    // Copied so that accepting follows the mode the view was opened in, even if m_manualMode
    // changes later. Closing reads the member at the time of the call.
    const bool manual = m_manualMode;
    EnhancementModalController::Handlers handlers;
    // The handlers hold a QPointer instead of this, so a call that arrives after the controller is
    // gone does nothing.
    handlers.close = [self] {
        if (self)
            self->closeEnhancement();
    };
    handlers.accept = [self, manual](const QString &enhanced) {
        if (!self)
            return;
        if (manual)
            self->handleManualEnhancementAccept(enhanced);
        else
            startDetached(self->handleEnhancementAccept(enhanced));
    };
    handlers.acceptAndSave = [self, manual](const QString &enhanced) {
        if (!self)
            return;
        if (manual)
            self->handleManualEnhancementAcceptAndSave(enhanced);
        else
            startDetached(self->handleEnhancementAcceptAndSave(enhanced));
    };
    handlers.saveToLibrary = [self](const QString &enhanced) {
        if (self)
            self->handleSaveEnhancedPrompt(enhanced);
    };
    handlers.openModelSettings = [self] {
        if (self)
            self->openModelSettingsFromEnhancement();
    };
    m_enhancement = m_container.enhancementModals().open(text, std::move(handlers), this);
}

// Can be called repeatedly. Once the pointer is null, enhancementText is empty and
// showEnhancementModal sees no view to replace.
void PaletteController::disposeEnhancementView()
{
    if (!m_enhancement)
        return;
    // The view's own button may be what called; the controller goes once that call returns.
    m_enhancement->markClosed();
    m_enhancement->deleteLater();
    m_enhancement = nullptr;
}

void PaletteController::closeEnhancement()
{
    if (m_manualMode)
        handleEnhancementCloseInManualMode();
    else
        hideEnhancementModal();
}

void PaletteController::hideEnhancementModal()
{
    disposeEnhancementView();
    m_dialogs.close(Dialog::enhancement);
    Q_EMIT focusSearchRequested();
}

// The typed text was never cleared in manual mode, so the reopened input still holds it. The
// rebuild hides the manual row again.
void PaletteController::handleEnhancementCloseInManualMode()
{
    disposeEnhancementView();
    {
        auto batch = m_dialogs.batch();
        m_dialogs.close(Dialog::enhancement);
        // Back at the typed text, so the user can change it and try again.
        m_dialogs.open(Dialog::manualEnhanceInput);
        rebuildRows();
    }
    Q_EMIT focusManualInputRequested();
}

QCoro::Task<void> PaletteController::handleEnhancementAccept(QString enhanced)
{
    QPointer<PaletteController> self(this);
    // Read before the view is disposed of; after hideEnhancementModal it would be empty.
    const QString original = enhancementText();
    hideEnhancementModal();
    // The selection is still selected over there, so the paste replaces it.
    co_await m_container.textInsertion().replaceSelection(enhanced, original);
    if (self)
        co_await m_window.hide();
}

// Typed text has no selection in another application to replace, so the result goes to the
// clipboard and the palette closes.
void PaletteController::handleManualEnhancementAccept(const QString &enhanced)
{
    hideEnhancementModal();
    m_container.clipboard().copyToClipboard(enhanced);
    m_container.toast().showInfo(QStringLiteral("Copied to clipboard"));
    resetAllManualEnhanceState();
    hideWindow();
}

// Pastes while the enhancement is still open, then moves on to the save dialog. The window stays
// up because the user still has to save.
QCoro::Task<void> PaletteController::handleEnhancementAcceptAndSave(QString enhanced)
{
    QPointer<PaletteController> self(this);
    co_await m_container.textInsertion().replaceSelection(enhanced, enhancementText());
    if (!self)
        co_return;
    hideEnhancementModal();
    showSaveModal(enhanced);
}

void PaletteController::handleManualEnhancementAcceptAndSave(const QString &enhanced)
{
    m_container.clipboard().copyToClipboard(enhanced);
    m_container.toast().showInfo(QStringLiteral("Copied to clipboard"));
    disposeEnhancementView();
    auto batch = m_dialogs.batch();
    m_dialogs.close(Dialog::enhancement);
    // The manual run ends here, so closing a later enhancement does not lead back to the typed
    // text.
    m_manualMode = false;
    showSaveModal(enhanced);
}

// Goes to the save dialog without pasting or copying the text.
void PaletteController::handleSaveEnhancedPrompt(const QString &enhanced)
{
    hideEnhancementModal();
    showSaveModal(enhanced);
}

// Forgets the typed text, the mode and the row, and closes the input. It leaves the enhancement
// dialog alone, so callers close that first.
void PaletteController::resetAllManualEnhanceState()
{
    auto batch = m_dialogs.batch();
    m_dialogs.close(Dialog::manualEnhanceInput);
    m_manualMode = false;
    m_manualEnhanceRowShown = false;
    m_manualInputText.clear();
    m_manualInputError.clear();
    Q_EMIT manualEnhanceChanged();
    rebuildRows();
}

// Tray.

void PaletteController::onTrayAction(TrayAction action)
{
    // The hook is optional; without it the action does nothing.
    if (action == TrayAction::enhanceText) {
        if (m_hooks.triggerEnhancement)
            m_hooks.triggerEnhancement();
    } else if (action == TrayAction::toggleContextOverlay) {
        if (ContextOverlay *overlay = m_hooks.contextOverlay ? m_hooks.contextOverlay() : nullptr)
            startDetached(overlay->toggle());
        // The notifier is toggled even when there is no overlay to act on.
        m_container.contextOverlayNotifier().toggle();
    } else if (action == TrayAction::showSettings) {
        showDialog(Dialog::settings);
    } else if (action == TrayAction::showAbout) {
        showDialog(Dialog::about);
    } else if (action == TrayAction::replayOnboarding) {
        m_container.onboardingNotifier().startOnboarding();
        startDetached(m_window.show());
    } else if (action == TrayAction::sendFeedback) {
        // Tested before the window is shown, so it does not come up with no dialog to offer.
        if (!hasFeedback())
            return;
        // The controller and window are passed as arguments, not captured: arguments live in the
        // coroutine's frame, while captures would vanish with this temporary lambda at its first
        // suspension. The window is held by reference and must outlive the pause.
        startDetached([](QPointer<PaletteController> self, WindowControl &window) -> QCoro::Task<void> {
            // Not awaited, so the pause runs alongside the showing of the window rather than after
            // it.
            startDetached(window.show());
            co_await QCoro::sleepFor(feedbackAfterShow);
            if (self)
                self->showDialog(Dialog::feedback);
        }(this, m_window));
    }
}

// Sends a prompt picked in the tray to the manual input if that is open, opens the input if its
// row is shown, and otherwise pastes into the other application.
void PaletteController::onTrayPromptContent(const QString &content)
{
    if (isOpen(Dialog::manualEnhanceInput)) {
        setManualInputText(content);
        // setManualInputText returns early when the text is unchanged, so the complaint is cleared
        // here for that case too.
        m_manualInputError.clear();
        Q_EMIT manualEnhanceChanged();
    } else if (m_manualEnhanceRowShown) {
        // Opening comes first and the text second; opening clears the old complaint but not the
        // old text, which the next line replaces.
        showManualEnhanceInput();
        setManualInputText(content);
    } else {
        startDetached(insertTrayPrompt(content));
    }
}

// Takes the content by value because the detached task may outlive the caller's string. A failed
// paste is logged and the user is not told.
QCoro::Task<void> PaletteController::insertTrayPrompt(QString content)
{
    if (!co_await m_container.textInsertion().insertText(content))
        qDebug().noquote() << "Failed to insert tray prompt into previous app: the paste could not be posted";
}

} // namespace quillon
