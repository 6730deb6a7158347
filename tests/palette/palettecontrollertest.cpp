/*
 * Drives PaletteController without any interface, by calling its methods as keys, the tray or a
 * dialog would, and checks rows, highlight, visible dialog and effects on clipboard, host and
 * window. The fixture fills a fresh store, waits for the library to show it and then builds the
 * palette, so most tests start from a known list. RecordingWindow counts shows and hides, and
 * app.host logs the calls that would reach the desktop. Work that finishes later is awaited with
 * test::await or polled with qWaitFor before its result is read.
 */
#include "palettefixture.h"

#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/root/approotstate.h"
#include "presentation/toast/toast.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace quillon;
using test::AppFixture;
using Dialog = PaletteController::Dialog;

namespace {

/// A library with two folders (one holding two prompts, one empty) and three more prompts,
/// two unfiled and one in "Code". Without a query the rows read:
/// 0 All Folders, 1 Regex helper, 2 Standup notes, 3 Refactor plan, 4 Blog outline, 5 Essay feedback.
struct PaletteTest : ::testing::Test
{
    // Members are destroyed in reverse order, so the palette goes before the window and the
    // container it was built on.
    AppFixture app;
    test::RecordingWindow window;
    std::unique_ptr<PaletteController> palette;
    qint64 writing = 0;
    qint64 code = 0;
    qint64 empty = 0;

    void SetUp() override
    {
        writing = app.addFolder(QStringLiteral("Writing"));
        code = app.addFolder(QStringLiteral("Code"));
        empty = app.addFolder(QStringLiteral("Drafts"));
        // Each addPrompt moves the fake clock on a minute, and the latest comes first in the list.
        // Essay feedback, added first, therefore ends at row 5, and Regex helper, added last, is
        // row 1. Reordering these calls shifts the indices the tests below rely on.
        app.addPrompt(QStringLiteral("Essay feedback"), QStringLiteral("Give feedback on this essay"), writing);
        app.addPrompt(QStringLiteral("Blog outline"), QStringLiteral("Outline a blog post about"), writing);
        app.addPrompt(QStringLiteral("Refactor plan"), QStringLiteral("Plan a refactor of"), code);
        app.addPrompt(QStringLiteral("Standup notes"), QStringLiteral("Summarise my standup"));
        app.addPrompt(QStringLiteral("Regex helper"), QStringLiteral("Write a regex that matches"));
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // with a null palette.
        ASSERT_TRUE(app.settle());
        // Built after settle, so the rows are there at once and tests need not wait for the first
        // load.
        palette = std::make_unique<PaletteController>(*app.container, window);
    }

    // Reads the rows through the model's roles, as a view would. Folder rows get brackets, so a
    // folder cannot be mistaken for a prompt of the same name. Any other kind falls through to its
    // bare title, which makes the captured-text row an empty string.
    [[nodiscard]] QStringList titles() const
    {
        QStringList out;
        PaletteRowModel &rows = *palette->rows();
        for (int i = 0; i < rows.rowCount(); ++i) {
            const QModelIndex index = rows.index(i);
            const QString kind = rows.data(index, PaletteRowModel::KindRole).toString();
            out.append(kind == QLatin1String("allFolders") ? QStringLiteral("[All Folders]")
                       : kind == QLatin1String("folder")
                           ? QLatin1Char('[') + rows.data(index, PaletteRowModel::TitleRole).toString() + QLatin1Char(']')
                           : rows.data(index, PaletteRowModel::TitleRole).toString());
        }
        return out;
    }
};

// One press with the three values handleKey takes; autoRepeat marks a press that comes from
// holding the key down.
struct Key
{
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool autoRepeat = false;
};

const Key up{Qt::Key_Up};
const Key down{Qt::Key_Down};
const Key heldDown{Qt::Key_Down, Qt::NoModifier, true};
const Key enter{Qt::Key_Return};
const Key escape{Qt::Key_Escape};
const Key right{Qt::Key_Right};
const Key ctrlE{Qt::Key_E, Qt::ControlModifier};
const Key ctrlN{Qt::Key_N, Qt::ControlModifier};
const Key ctrlBackspace{Qt::Key_Backspace, Qt::ControlModifier};
/// Not a key: lets the guard against a double Enter run out.
const Key pause{0};

// A key sequence and the state expected after its last key. The defaults stand for the plain list:
// no dialog, not browsing, no open folder, window not hidden. Cases fill the fields by position,
// so a new field belongs at the end.
struct KeyCase
{
    // Becomes part of the gtest name, so it must be unique and hold letters, digits or
    // underscores, without spaces.
    const char *name;
    std::vector<Key> keys;
    int selectedIndex;
    QString dialog = {};
    bool browsing = false;
    QString folderTitle = {};
    int hides = 0;
};

// gtest finds this by argument-dependent lookup and prints the case name on failure; without it
// the struct would be shown as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

// Takes SetUp from PaletteTest, so every case starts on its own fresh library with row 1
// highlighted.
struct KeySequences : PaletteTest, ::testing::WithParamInterface<KeyCase>
{
};

// Plays the keys in order, then compares five parts of the state at once, so a case also fails
// when a key has a side effect it does not list.
TEST_P(KeySequences, LeaveThePaletteInTheExpectedState)
{
    const KeyCase &c = GetParam();
    for (const Key &key : c.keys) {
        // Code 0 is never sent to the palette. It waits up to two seconds for isSelecting to turn
        // false, after which the next Enter counts again.
        if (key.key == pause.key)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !palette->isSelecting(); }, 2000));
        else
            palette->handleKey(key.key, int(key.modifiers), key.autoRepeat);
    }
    // Some results arrive on a later turn, such as the edit dialog opened from a preview, so
    // pending events run before the state is read.
    QCoreApplication::processEvents();

    EXPECT_EQ(palette->selectedIndex(), c.selectedIndex);
    EXPECT_EQ(palette->visibleDialogName(), c.dialog);
    EXPECT_EQ(palette->isBrowsingFolders(), c.browsing);
    EXPECT_EQ(palette->activeFolderTitle(), c.folderTitle);
    EXPECT_EQ(window.hides, c.hides);
}

// Cases count from row 1. HeldDownRepeats goes 1, 2, 3, 4; seven downs would reach 8 but stop at
// 5, the last row. In EnterOnAFolderOpensIt, up reaches row 0, Enter lists the folders from Code
// at 0, the pause ends the guard, down reaches Drafts at 1 and Enter opens it with the highlight
// back at 0. ASecondQuickEnterIsIgnored has no pause, so its last Enter does nothing and browsing
// stays on at row 1. Escape undoes one level at a time: top dialog, then folder or browsing, then
// the window.
INSTANTIATE_TEST_SUITE_P(
    Palette, KeySequences,
    ::testing::Values(
        KeyCase{"OpensOnTheFirstPromptUnderAllFolders", {}, 1, {}},
        KeyCase{"UpReachesAllFolders", {up}, 0, {}},
        KeyCase{"UpStopsAtTheTop", {up, up, up}, 0, {}},
        KeyCase{"EnterOnAllFoldersBrowses", {up, enter}, 0, {}, true},
        KeyCase{"ASecondQuickEnterIsIgnored", {up, enter, down, enter}, 1, {}, true},
        KeyCase{"EscapeLeavesBrowsingForTheDefaultRow", {up, enter, escape}, 1, {}},
        KeyCase{"EnterOnAFolderOpensIt", {up, enter, pause, down, enter}, 0, {}, false, QStringLiteral("Drafts")},
        KeyCase{"EnterOnUncategorisedOpensIt", {up, enter, pause, down, down, down, enter}, 0, {}, false,
                QStringLiteral("Uncategorised")},
        KeyCase{"EscapeInAFolderReturnsToTheTop", {up, enter, pause, down, enter, escape}, 1, {}},
        KeyCase{"SecondEscapeHides", {up, enter, pause, down, enter, escape, escape}, 1, {}, false, {}, 1},
        KeyCase{"HeldDownRepeats", {down, heldDown, heldDown}, 4, {}},
        KeyCase{"DownStopsAtTheLastRow", {down, down, down, down, down, down, down}, 5, {}},
        KeyCase{"CtrlBackspaceAsksToDelete", {down, ctrlBackspace}, 2, QStringLiteral("deleteConfirmation")},
        KeyCase{"CtrlEEdits", {ctrlE}, 1, QStringLiteral("edit")},
        KeyCase{"CtrlNOpensSave", {ctrlN}, 1, QStringLiteral("save")},
        KeyCase{"RightPreviews", {right}, 1, QStringLiteral("preview")},
        KeyCase{"RightOnAllFoldersPreviewsNothing", {up, right}, 0, {}},
        KeyCase{"EditOpensOverThePreview", {right, ctrlE}, 1, QStringLiteral("edit")},
        KeyCase{"EscapeClosesTheTopDialogFirst", {right, ctrlE, escape}, 1, QStringLiteral("preview")},
        KeyCase{"EscapeStepsBackToTheList", {right, ctrlE, escape, escape}, 1, {}},
        KeyCase{"ArrowsWaitWhileSaveIsOpen", {ctrlN, down, down}, 1, QStringLiteral("save")},
        KeyCase{"ArrowsStillMoveUnderThePreview", {right, down}, 2, QStringLiteral("preview")},
        KeyCase{"HeldArrowsWaitUnderThePreview", {right, heldDown}, 1, QStringLiteral("preview")},
        KeyCase{"HeldEscapeStillCloses", {ctrlN, Key{Qt::Key_Escape, Qt::NoModifier, true}}, 1, {}},
        KeyCase{"CtrlShiftEEnhancesTheHighlightedPrompt",
                {Key{Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier}}, 1, QStringLiteral("enhancement")},
        KeyCase{"EscapeAtTheTopHides", {escape}, 1, {}, false, {}, 1}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// handleKey returns true when the palette has used the key and false when the focused text field
// should still get it.
TEST_F(PaletteTest, KeysTheListTakesNeverReachTheSearchField)
{
    EXPECT_TRUE(palette->handleKey(Qt::Key_Backspace, Qt::ControlModifier, false));
    // Ctrl+Backspace opened this confirmation. It is closed so that the next keys meet the plain
    // list and not a dialog.
    palette->closeDialog(Dialog::deleteConfirmation);
    // Without Ctrl, Backspace edits the query, so it is left to the field just like a letter.
    EXPECT_FALSE(palette->handleKey(Qt::Key_Backspace, Qt::NoModifier, false));
    EXPECT_FALSE(palette->handleKey(Qt::Key_A, Qt::NoModifier, false));
    palette->showSaveModal();
    // A dialog's own field keeps its arrows; Escape still belongs to the palette.
    EXPECT_FALSE(palette->handleKey(Qt::Key_Down, Qt::NoModifier, false));
    EXPECT_TRUE(palette->handleKey(Qt::Key_Escape, Qt::NoModifier, false));
}

// Uses no fixture, because PaletteTest builds its palette after the library has settled and this
// case needs the opposite order.
TEST(PaletteStart, HighlightsTheFirstPromptOnceTheLibraryArrives)
{
    AppFixture app;
    app.addFolder(QStringLiteral("Writing"));
    app.addPrompt(QStringLiteral("Only prompt"), QStringLiteral("Hello"));
    test::RecordingWindow window;
    PaletteController palette(*app.container, window); // before the store has answered
    ASSERT_TRUE(app.settle());
    // settle watches the library and not the palette, so the rows are polled as well. Two are
    // expected: All Folders and the one prompt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette.rowCount() == 2; }, 5000));
    // The highlight must land on the prompt at row 1 when the rows arrive, not stay on All Folders
    // at row 0.
    EXPECT_EQ(palette.selectedIndex(), 1);
}

TEST_F(PaletteTest, RowsFollowFolderBrowsingAndTyping)
{
    EXPECT_EQ(titles(), (QStringList{"[All Folders]", "Regex helper", "Standup notes", "Refactor plan", "Blog outline",
                                     "Essay feedback"}));
    EXPECT_EQ(palette->leadingRowCount(), 1);

    palette->enterFolderBrowse();
    // Folders are expected by name and not in the order SetUp made them (Writing, Code, Drafts),
    // with Uncategorised after them.
    EXPECT_EQ(titles(), (QStringList{"[Code]", "[Drafts]", "[Writing]", "[Uncategorised]"}));
    // Counts are shown only for folders that hold prompts, and never for "Uncategorised".
    PaletteRowModel &rows = *palette->rows();
    // Row 2 is Writing with its two prompts. Row 1, Drafts, is empty and gives an invalid value
    // rather than 0; row 3 gives one too, though two prompts are unfiled.
    EXPECT_EQ(rows.data(rows.index(2), PaletteRowModel::PromptCountRole), QVariant(2));
    EXPECT_FALSE(rows.data(rows.index(1), PaletteRowModel::PromptCountRole).isValid());
    EXPECT_FALSE(rows.data(rows.index(3), PaletteRowModel::PromptCountRole).isValid());

    // Typing leaves browsing and lists matching folders above matching prompts.
    palette->setSearchText(QStringLiteral("writ"));
    EXPECT_FALSE(palette->isBrowsingFolders());
    // first() on an empty list is not allowed, so the test stops here if nothing matched.
    ASSERT_FALSE(titles().isEmpty());
    EXPECT_EQ(titles().first(), QStringLiteral("[Writing]"));
    // This prompt has no "writ" in its title; it matches through its content, "Write a regex that
    // matches".
    EXPECT_TRUE(titles().contains(QStringLiteral("Regex helper")));
    // With a query the highlight starts on row 0, even when that row is a folder.
    EXPECT_EQ(palette->selectedIndex(), 0);
}

// Sends three submits by two routes, Enter and the search field, before the event loop runs. The
// first must block the other two, whichever route they take.
TEST_F(PaletteTest, EnterTwiceQuicklyPastesOnce)
{
    palette->handleKey(Qt::Key_Return, Qt::NoModifier, false);
    palette->submitSearch();
    palette->handleKey(Qt::Key_Return, Qt::NoModifier, false);

    ASSERT_TRUE(QTest::qWaitFor([&] { return window.hides == 1; }, 5000));
    // One more pass through the event loop gives a late second paste the chance to show up before
    // the calls are counted.
    QTest::qWait(0);
    EXPECT_EQ(app.host.count(QStringLiteral("simulatePaste")), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Write a regex that matches"));
    EXPECT_EQ(app.telemetry->count(QStringLiteral("prompt_copied")), 1);
    // Read back from the store rather than the library state, so the count proves that the use was
    // written, and written once.
    const auto used = test::await(app.database().getAllPrompts());
    const auto regex = std::find_if(used.cbegin(), used.cend(), [](const Prompt &p) { return p.title == "Regex helper"; });
    EXPECT_EQ(regex->usageCount, 1);
}

// Pasting must not depend on the accessibility permission: with it denied the paste call still
// goes out, and the host is neither asked for the state nor told to request it.
TEST_F(PaletteTest, WithTheAccessibilityBusOffEnterStillPastes)
{
    app.host.accessibilityGranted = false;
    palette->selectCurrentPrompt();

    ASSERT_TRUE(QTest::qWaitFor([&] { return window.hides == 1; }, 5000));
    EXPECT_EQ(app.host.count(QStringLiteral("simulatePaste")), 1);
    EXPECT_EQ(app.host.count(QStringLiteral("checkAccessibility")), 0);
    EXPECT_EQ(app.host.count(QStringLiteral("requestAccessibility")), 0);
}

// Closing with no dialog or folder open hides the window and clears nothing, so the next show
// continues where the user left off.
TEST_F(PaletteTest, EscapeAtTheTopKeepsTheQueryAndCapturedTextForTheNextShow)
{
    palette->setSearchText(QStringLiteral("re"));
    palette->setSelectedText(QStringLiteral("selected words"));
    palette->handleClose();

    EXPECT_EQ(window.hides, 1);
    EXPECT_EQ(palette->searchText(), QStringLiteral("re"));
    // The query is held by the library as well as the palette, and the two have to agree after
    // closing.
    EXPECT_EQ(app.library().searchQuery(), QStringLiteral("re"));
    EXPECT_EQ(palette->selectedText(), QStringLiteral("selected words"));
}

TEST_F(PaletteTest, CapturedTextLeadsTheListAndEnterEnhancesIt)
{
    // Text of nothing but spaces counts as no selection: no row is added and the highlight stays
    // on the first prompt.
    palette->setSelectedText(QStringLiteral("   "));
    EXPECT_FALSE(palette->selectedText());
    EXPECT_EQ(palette->selectedIndex(), 1);

    palette->setSelectedText(QStringLiteral("fix my grammar"));
    EXPECT_EQ(titles().first(), QString()); // the selection row, no folder rows under it
    // Still one leading row: the captured text takes the place of All Folders instead of being
    // added above it.
    EXPECT_EQ(palette->leadingRowCount(), 1);
    EXPECT_EQ(palette->selectedIndex(), 0);

    // The same call that pastes a prompt starts an enhancement here, because the highlighted row
    // decides what is done.
    palette->selectCurrentPrompt();
    EXPECT_EQ(palette->visibleDialogName(), QStringLiteral("enhancement"));
    EXPECT_EQ(palette->enhancementText(), QStringLiteral("fix my grammar"));
    EXPECT_TRUE(palette->isEnhancing());

    // Saving a new prompt uses the captured text up; closing the save dialog forgets it.
    palette->closeEnhancement();
    palette->showSaveModal(QStringLiteral("fix my grammar"));
    palette->closeDialog(Dialog::save);
    EXPECT_FALSE(palette->selectedText());
}

TEST_F(PaletteTest, CopyingFromARowLeavesTheWindowOpen)
{
    // Row 2 is Standup notes while row 1 is highlighted, so the copy has to follow the index it is
    // given and not the highlight.
    palette->copyPromptAt(2);

    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Summarise my standup"));
    EXPECT_EQ(app.container->toast().message(), QStringLiteral("Prompt is available on the clipboard"));
    EXPECT_EQ(window.hides, 0);
}

// The new name is trimmed before it is compared and stored: "  Writing " equals the current name
// and changes nothing, while " Essays " is saved as "Essays".
TEST_F(PaletteTest, RenamingAFolderToItsOwnNameWritesNothing)
{
    palette->openFolder(writing);
    EXPECT_TRUE(palette->isActiveFolderEditable());

    test::await(palette->renameActiveFolder(QStringLiteral("  Writing ")));
    // A successful rename shows a toast, so its absence is the sign that the call stopped early.
    EXPECT_FALSE(app.container->toast().isVisible());

    test::await(palette->renameActiveFolder(QStringLiteral(" Essays ")));
    EXPECT_EQ(app.container->toast().message(), QStringLiteral("Folder renamed"));
    EXPECT_EQ(test::await(app.database().getFolder(writing))->name, QStringLiteral("Essays"));
    // The store has the name as soon as the rename ends, but the title follows the library's own
    // refresh, so it is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette->activeFolderTitle() == QStringLiteral("Essays"); }, 5000));
}

// Deleting a folder takes its row out of the store but leaves all five prompts, including the two
// that were filed in it, and closes the folder that was open.
TEST_F(PaletteTest, DeletingAFolderKeepsItsPromptsAndLeavesIt)
{
    palette->openFolder(writing);
    test::await(palette->deleteActiveFolder());

    EXPECT_EQ(app.container->toast().message(), QStringLiteral("Folder deleted"));
    EXPECT_FALSE(app.library().activeFolder());
    EXPECT_EQ(test::await(app.database().getAllPrompts()).size(), 5);
    EXPECT_FALSE(test::await(app.database().getFolder(writing)));
}

TEST_F(PaletteTest, UncategorisedCannotBeRenamedOrDeleted)
{
    // unfiledFolder is an id with no stored folder behind it. It opens like a real one, so editing
    // has to be refused separately.
    palette->openFolder(PromptLibraryState::unfiledFolder);
    EXPECT_EQ(palette->activeFolderTitle(), QStringLiteral("Uncategorised"));
    EXPECT_FALSE(palette->isActiveFolderEditable());
    // The request is dropped inside the palette too, so a caller that has not checked
    // isActiveFolderEditable opens no dialog.
    palette->askRenameActiveFolder();
    EXPECT_EQ(palette->folderDialog(), PaletteController::FolderDialog::none);
}

TEST_F(PaletteTest, PreviewActionsReachThePromptTheyShow)
{
    palette->previewSelectedPrompt();
    palette->editPreviewedPrompt();
    EXPECT_EQ(palette->visibleDialogName(), QString()); // the edit dialog opens on the next turn
    QCoreApplication::processEvents();
    EXPECT_EQ(palette->visibleDialogName(), QStringLiteral("edit"));
    // The edit has to carry over the previewed prompt, which is the highlighted row 1.
    EXPECT_EQ(palette->editedPrompt()->title, QStringLiteral("Regex helper"));
}

// Tray text has two destinations. With nothing open it is pasted while the window is left as it
// is; once manual entry is shown it fills that field.
TEST_F(PaletteTest, ATrayPromptGoesStraightIntoThePreviousApplication)
{
    palette->onTrayPromptContent(QStringLiteral("from the tray"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.host.count(QStringLiteral("simulatePaste")) == 1; }, 5000));
    // The host's answer is on its way; deliver it so the insertion ends inside the test.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.hides, 0);

    // From here on the palette is taking text by hand, and that changes where the next tray prompt
    // goes.
    palette->showManualEnhanceEntry();
    palette->onTrayPromptContent(QStringLiteral("into the manual field"));
    EXPECT_EQ(palette->visibleDialogName(), QStringLiteral("manualEnhanceInput"));
    EXPECT_EQ(palette->manualInputText(), QStringLiteral("into the manual field"));
}

TEST_F(PaletteTest, TrayActionsOpenTheirScreens)
{
    palette->onTrayAction(TrayAction::showAbout);
    EXPECT_EQ(palette->visibleDialogName(), QStringLiteral("about"));
    palette->onTrayAction(TrayAction::replayOnboarding);
    EXPECT_TRUE(app.container->appRootState().isOnboardingInProgress());
    // The total for both actions so far is one show, so the two together must not ask for the
    // window twice.
    EXPECT_EQ(window.shows, 1);

    // Read first and compared with its opposite, so the test holds whatever the default is.
    const bool overlay = app.container->preferences()->isContextOverlayEnabled();
    palette->onTrayAction(TrayAction::toggleContextOverlay);
    EXPECT_EQ(app.container->preferences()->isContextOverlayEnabled(), !overlay);
}

// AppFixture gives the container no update checker. The request must still end, with an error
// toast instead of silence.
TEST_F(PaletteTest, ManualUpdateCheckWithoutACheckerSaysItCannot)
{
    test::await(palette->checkForUpdatesManually());
    EXPECT_EQ(app.container->toast().message(), QStringLiteral("Unable to check for updates right now"));
    EXPECT_EQ(app.container->toast().type(), Toast::Type::error);
}

// A highlighted row, the scroll position before the move and the position expected after it, both
// in pixels.
struct ScrollCase
{
    int index;
    double top;
    double expected;
};

// Row i covers 72*i to 72*(i+1). Row 4 ends at 360, so from 0 the list scrolls to 360 - 300 = 60,
// but from 100 it is already in view and nothing moves. Row 1 starts at 72, above a top of 100, so
// the list goes back to 72. Row 9 ends at 720, which gives 420.
TEST(PaletteScrolling, MovesOnlyAsFarAsTheHighlightedRowNeeds)
{
    // A 300-pixel viewport; rows count 72 pixels each.
    for (const ScrollCase &c : {ScrollCase{0, 0, 0}, ScrollCase{3, 0, 0}, ScrollCase{4, 0, 60},
                                ScrollCase{4, 100, 100}, ScrollCase{1, 100, 72}, ScrollCase{9, 0, 420}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PaletteController::scrollTopFor(c.index, c.top, 300), c.expected);
    }
}

TEST(PaletteListState, AStoreThatCannotBeReadShowsTheErrorAndHoldsTheSelection)
{
    // Declared first, so the folder is removed after the palette and the container using it are
    // gone.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    QFile garbage(dir.filePath(QStringLiteral("data/quillon.db")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes of "x" lack the header SQLite looks for, so the file exists but is refused as a
    // database.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    AppEnvironment environment;
    environment.dataDirectory = dir.filePath(QStringLiteral("data"));
    AppContainer container(std::move(environment));
    test::RecordingWindow window;
    PaletteController palette(container, window);

    ASSERT_TRUE(QTest::qWaitFor([&] { return palette.listState() == PaletteController::ListState::failed; }, 5000));
    EXPECT_FALSE(palette.listError().isEmpty());
    // With no rows to move over, the key must leave the highlight at 0 and not step past the end
    // of an empty list.
    palette.moveSelection(+1);
    EXPECT_EQ(palette.selectedIndex(), 0);

    palette.retryList();
    // The state turns to loading within the call, before any event runs. The file is still
    // garbage, so the second attempt ends in failed again.
    EXPECT_EQ(palette.listState(), PaletteController::ListState::loading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return palette.listState() == PaletteController::ListState::failed; }, 5000));
}

// Follows captured text all the way: Enter starts the enhancement, accepting puts the result on
// the clipboard, sends one paste and hides the window, and the enhancement is then dropped.
TEST_F(PaletteTest, AcceptingAnEnhancedSelectionPastesItOverTheSelectionAndHides)
{
    palette->setSelectedText(QStringLiteral("rough words"));
    palette->selectCurrentPrompt();
    ASSERT_NE(palette->enhancement(), nullptr);
    EXPECT_EQ(palette->enhancement()->conversation().originalPrompt(), QStringLiteral("rough words"));

    test::await(palette->handleEnhancementAccept(QStringLiteral("polished words")));

    EXPECT_EQ(app.host.count(QStringLiteral("simulatePaste")), 1);
    // Where the paste key alone would insert beside the selection, the host deletes it first.
    EXPECT_EQ(app.host.arguments.value(app.host.calls.indexOf(QStringLiteral("simulatePaste"))).value(QStringLiteral("replacing")),
              channels::EncodableValue(QStringLiteral("rough words")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("polished words"));
    EXPECT_EQ(window.hides, 1);
    EXPECT_EQ(palette->visibleDialogName(), QString());
    EXPECT_EQ(palette->enhancement(), nullptr);
    EXPECT_FALSE(palette->isEnhancing());
}

// Typed text has no selection to paste over, so accepting goes to the clipboard alone. Up to that
// point the raw text is kept, so closing the enhancement loses nothing.
TEST_F(PaletteTest, TypedTextIsEnhancedIntoTheClipboardAndClosingReturnsToIt)
{
    palette->showManualEnhanceEntry();
    palette->showManualEnhanceInput();
    palette->submitManualEnhancement();
    EXPECT_EQ(palette->manualInputError(), QStringLiteral("Please enter a prompt to enhance"));
    EXPECT_EQ(palette->visibleDialogName(), QStringLiteral("manualEnhanceInput"));

    // Typing answers the complaint.
    palette->setManualInputText(QStringLiteral("  typed prompt\n"));
    EXPECT_EQ(palette->manualInputError(), QString());
    palette->submitManualEnhancement();
    ASSERT_NE(palette->enhancement(), nullptr);
    // The enhancement gets the trimmed text, while the field keeps its spaces and newline, as the
    // check after closing shows.
    EXPECT_EQ(palette->enhancementText(), QStringLiteral("typed prompt"));
    EXPECT_TRUE(palette->isManualMode());

    // The view's own close (Back, Reject, Escape) goes back to the typed text.
    palette->enhancement()->requestClose();
    EXPECT_EQ(palette->visibleDialogName(), QStringLiteral("manualEnhanceInput"));
    EXPECT_EQ(palette->manualInputText(), QStringLiteral("  typed prompt\n"));
    EXPECT_EQ(palette->enhancement(), nullptr);

    // Submits again without typing, which works because the field was left filled.
    palette->submitManualEnhancement();
    palette->handleManualEnhancementAccept(QStringLiteral("better prompt"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("better prompt"));
    EXPECT_EQ(app.container->toast().message(), QStringLiteral("Copied to clipboard"));
    EXPECT_EQ(app.host.count(QStringLiteral("simulatePaste")), 0);
    EXPECT_EQ(window.hides, 1);
    // Accepting, unlike closing, ends manual mode: text, mode, entry row and dialog are all
    // cleared.
    EXPECT_EQ(palette->manualInputText(), QString());
    EXPECT_FALSE(palette->isManualMode());
    EXPECT_FALSE(palette->isManualEnhanceRowShown());
    EXPECT_EQ(palette->visibleDialogName(), QString());
}

TEST_F(PaletteTest, SavingAnEnhancementOpensTheSaveDialogOnIt)
{
    // On a selection: pasted, then the save dialog; the window stays.
    palette->showEnhancementModal(QStringLiteral("from elsewhere"));
    test::await(palette->handleEnhancementAcceptAndSave(QStringLiteral("enhanced A")));
    EXPECT_EQ(app.host.count(QStringLiteral("simulatePaste")), 1);
    EXPECT_EQ(palette->visibleDialogName(), QStringLiteral("save"));
    EXPECT_EQ(palette->saveInitialContent(), QStringLiteral("enhanced A"));
    EXPECT_EQ(window.hides, 0);
    // Closed so that the next part starts with no dialog left over from this one.
    palette->closeDialog(Dialog::save);

    // On typed text: to the clipboard, then the save dialog.
    palette->showManualEnhanceEntry();
    palette->showManualEnhanceInput();
    palette->setManualInputText(QStringLiteral("typed"));
    palette->submitManualEnhancement();
    palette->handleManualEnhancementAcceptAndSave(QStringLiteral("enhanced B"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("enhanced B"));
    EXPECT_EQ(app.container->toast().message(), QStringLiteral("Copied to clipboard"));
    EXPECT_FALSE(palette->isManualMode());
    EXPECT_EQ(palette->visibleDialogName(), QStringLiteral("save"));
    EXPECT_EQ(palette->saveInitialContent(), QStringLiteral("enhanced B"));
    // Still the one paste from the selection part; the typed part must not add a second.
    EXPECT_EQ(app.host.count(QStringLiteral("simulatePaste")), 1);
    palette->closeDialog(Dialog::save);

    // Save to Library: nothing pasted or copied.
    palette->showEnhancementModal(QStringLiteral("again"));
    palette->handleSaveEnhancedPrompt(QStringLiteral("enhanced C"));
    EXPECT_EQ(palette->visibleDialogName(), QStringLiteral("save"));
    EXPECT_EQ(palette->saveInitialContent(), QStringLiteral("enhanced C"));
    EXPECT_FALSE(palette->isOpen(Dialog::enhancement));
    EXPECT_EQ(window.hides, 0);
}

TEST_F(PaletteTest, ANewTextReplacesTheOpenEnhancement)
{
    palette->showEnhancementModal(QStringLiteral("first"));
    // A QPointer turns null when its object is destroyed, so the test can follow the old
    // controller without owning it.
    const QPointer<EnhancementModalController> first = palette->enhancement();
    palette->showEnhancementModal(QStringLiteral("second"));

    ASSERT_NE(palette->enhancement(), nullptr);
    EXPECT_NE(palette->enhancement(), first.data());
    EXPECT_EQ(palette->enhancement()->conversation().originalPrompt(), QStringLiteral("second"));
    // The replaced controller is closed at once but must outlive the call; it is deleted later
    // from the event loop, which the final wait checks.
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isClosed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 1000));
}

} // namespace

// A keystroke tells the list what it changed; a reset would make the list build every row
// again. Rows come and go only at the end, and one span covers the rows that now differ.
TEST_F(PaletteTest, TypingChangesRowsInPlaceWithoutAReset)
{
    // The spies below stay connected to this one model through all the queries.
    PaletteRowModel &rows = *palette->rows();
    const QStringList before = titles();
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);

    // The queries narrow, widen and end empty, so rows have to leave and come back.
    for (const QString &query : {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("reg"), QStringLiteral("re"),
                                 QString()}) {
        SCOPED_TRACE(query.toStdString());
        // A removal reports its last row in the old numbering: out of six rows it must end at 5,
        // whatever row it starts from.
        const int countBefore = rows.rowCount();
        removed.clear();
        inserted.clear();
        palette->setSearchText(query);
        // (parent, first, last)
        for (const QList<QVariant> &arguments : std::as_const(removed))
            EXPECT_EQ(arguments.at(2).toInt(), countBefore - 1) << "rows taken from the middle";
        // Insertions are checked against the new count, since their indices refer to the list
        // after the rows were added.
        for (const QList<QVariant> &arguments : std::as_const(inserted))
            EXPECT_EQ(arguments.at(2).toInt(), rows.rowCount() - 1) << "rows put into the middle";
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(changed.count(), 0);
    EXPECT_EQ(titles(), before);

    // A query that ranks the same changes no row.
    palette->setSearchText(QStringLiteral("re"));
    // The step to "re" changes rows itself, so its signals are thrown away before the trailing
    // space is tried.
    changed.clear();
    palette->setSearchText(QStringLiteral("re "));
    EXPECT_EQ(changed.count(), 0);
}
