/*
 * Drives the palette through real key and mouse events in its window and checks what a user would
 * meet: rows, dialogs, focus, toasts and pastes. The library is filled first and the view loaded
 * after it. Tests then send input and read the outcome from the palette controller, from QML items
 * found by object name, or from the counters of the test host and telemetry. Outcomes that may
 * arrive late are polled with a time limit, which also keeps the event loop running. A second
 * fixture adds import and export through files in the test's own directory, and the last test
 * compares the list with a plainly rebuilt one.
 */
#include "uiharness.h"
#include "quickitems.h"
#include "resetrowmodel.h"

#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/toast/toast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quillon;

namespace {

// Gives each test a fresh harness holding two folders and three prompts. Many expected numbers
// below rest on this data, such as four rows at the start or two prompts after a delete, so adding
// to it means revisiting those counts.
struct PaletteUi : ::testing::Test
{
    test::UiHarness ui;

    void SetUp() override
    {
        // The id is kept to file "Essay feedback" under Writing. The other two prompts are added
        // without a folder, so opening Writing shows a single row.
        const qint64 writing = ui.app.addFolder(QStringLiteral("Writing"));
        ui.app.addFolder(QStringLiteral("Code"));
        ui.app.addPrompt(QStringLiteral("Essay feedback"), QStringLiteral("Give feedback on this essay"), writing);
        ui.app.addPrompt(QStringLiteral("Standup notes"), QStringLiteral("Summarise my standup"));
        ui.app.addPrompt(QStringLiteral("Regex helper"), QStringLiteral("Write a regex that matches"));
        ASSERT_TRUE(ui.app.settle());
        // The view is built last, over a library that has settled. load() also waits for the
        // search field to have focus, so a test can type from its first line. A fatal failure here
        // makes GoogleTest skip the test body.
        ASSERT_TRUE(ui.load());
    }

    // Needs a loaded view, since find() returns null until load() has built the root item.
    [[nodiscard]] int listCount() const { return ui.find("paletteList")->property("count").toInt(); }
    [[nodiscard]] QString dialog() { return ui.palette().visibleDialogName(); }
    /// The view the palette loaded in the list's place.
    [[nodiscard]] QQuickItem *dialogView() const
    {
        return ui.find("paletteDialog")->property("item").value<QQuickItem *>();
    }
    [[nodiscard]] QString fieldText(const char *objectName) const
    {
        // A missing view or field becomes a text such as "<no titleField>", so a failed comparison
        // names what was not found instead of crashing on a null pointer.
        QQuickItem *field = dialogView() ? dialogView()->findChild<QQuickItem *>(QLatin1String(objectName)) : nullptr;
        return field ? field->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(objectName));
    }
    // Types into whatever has the focus, adding to or replacing the current text as the field
    // itself would, then waits for the expected number of rows. A failed assertion returns from
    // this helper alone; a caller that must stop as well wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void search(const QString &query, int rows)
    {
        ui.type(query);
        ASSERT_TRUE(QTest::qWaitFor([&] { return listCount() == rows; }, 2000));
    }
    /// Opens the "Writing" folder from the list, as the user would.
    void openWritingFolder()
    {
        // The highlight starts on row 1, the first prompt, so one Up reaches "All Folders" on row
        // 0. This holds just after loading, before anything else has moved the highlight.
        ui.key(Qt::Key_Up);
        ui.key(Qt::Key_Return); // All Folders
        // A Return that follows another too closely is dropped, as
        // EnterTwiceWithinTheGuardPastesOnce shows. Waiting for isSelecting() to clear lets the
        // next Return count.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.palette().isSelecting(); }, 2000));
        // The folder list reads Code, Writing, Uncategorised with the first row highlighted, so
        // one Down lands on Writing although it was the first folder added.
        ui.key(Qt::Key_Down);
        ui.key(Qt::Key_Return); // Writing
        ASSERT_EQ(ui.palette().activeFolderTitle(), QStringLiteral("Writing"));
        // Waits once more so that the caller's next key is not swallowed by the selection that
        // opened the folder.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.palette().isSelecting(); }, 2000));
    }
};

// Each dialog opened from the palette starts with what it was opened for.
TEST_F(PaletteUi, CtrlEOpensTheEditorOnTheHighlightedPrompt)
{
    search(QStringLiteral("regex"), 1);
    ui.key(Qt::Key_E, Qt::ControlModifier);

    ASSERT_EQ(dialog(), QStringLiteral("edit"));
    EXPECT_EQ(fieldText("titleField"), QStringLiteral("Regex helper"));
    EXPECT_EQ(fieldText("contentField"), QStringLiteral("Write a regex that matches"));
}

TEST_F(PaletteUi, CtrlBackspaceThenEnterDeletesTheHighlightedPrompt)
{
    search(QStringLiteral("notes"), 1);
    ui.key(Qt::Key_Backspace, Qt::ControlModifier);
    ui.key(Qt::Key_Return);

    // A failed read counts as an empty list through valueOr, so it does not match and the polling
    // goes on. Three prompts less the deleted one leave 2.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.app.library().prompts().valueOr({}).size() == 2; }, 5000));
    for (const Prompt &prompt : ui.app.library().prompts().value())
        EXPECT_NE(prompt.title, QStringLiteral("Standup notes"));
    EXPECT_EQ(ui.app.container->toast().message(), QStringLiteral("Deleted"));
    EXPECT_EQ(dialog(), QString());
}

TEST_F(PaletteUi, ArrowRightPreviewsThePromptWithItsFolder)
{
    search(QStringLiteral("essay"), 1);
    ui.key(Qt::Key_Right);

    ASSERT_EQ(dialog(), QStringLiteral("preview"));
    auto *controller = dialogView()->property("controller").value<QObject *>();
    ASSERT_NE(controller, nullptr);
    // Polled because the folder's name may reach the controller after the preview has opened.
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->property("folderName") == QStringLiteral("Writing"); }, 5000));
}

// However long the prompt, the preview's actions stay in the window: the text scrolls, they do not.
TEST_F(PaletteUi, APreviewOfALongPromptKeepsItsButtonsInView)
{
    // Each run of ten letters becomes the ten characters of "words and ", so 2000 replacements
    // keep the length at 20000 while giving the text spaces to wrap at.
    ui.app.addPrompt(QStringLiteral("Long brief"), QString(20000, u'w').replace(QStringLiteral("wwwwwwwwww"), QStringLiteral("words and ")));
    ASSERT_TRUE(ui.app.settle());
    search(QStringLiteral("long brief"), 1);
    ui.key(Qt::Key_Right);
    ASSERT_EQ(dialog(), QStringLiteral("preview"));

    const QRectF window(QPointF(0, 0), ui.window.size());
    for (const char *name : {"previewCopyButton", "previewEditButton", "previewDeleteButton"}) {
        QQuickItem *button = nullptr;
        // The predicate also stores the item it finds, so button is set once the wait succeeds.
        // value(0) yields null for an empty list, which keeps the wait going until the view has
        // created the button.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (button = test::itemsNamed(dialogView(), QLatin1String(name)).value(0)) && button->isVisible(); }, 5000)) << name;
        // Applies layout work still pending on the button before its rectangle is measured.
        button->ensurePolished();
        EXPECT_TRUE(window.contains(test::sceneRect(button))) << name << " lies outside the window";
        for (const QRectF &hint : test::keyHintRects(dialogView()))
            EXPECT_FALSE(test::sceneRect(button).intersects(hint)) << name << " covers the footer";
    }
    QQuickItem *edit = test::itemsNamed(dialogView(), QStringLiteral("previewEditButton")).value(0);
    // Clicking at the button's place in the window shows that it can be reached by the mouse,
    // which its geometry alone would not prove.
    QTest::mouseClick(&ui.window, Qt::LeftButton, Qt::NoModifier, test::sceneRect(edit).center().toPoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog() == QLatin1String("edit"); }, 5000));
}

// A toast shows over the palette and its dialogs without covering any of their key hints.
TEST_F(PaletteUi, AToastLeavesEveryFootersKeyHintsReadable)
{
    // Pairs the name of each screen with the steps that open it. The first entry does nothing, as
    // the palette is already showing.
    const std::pair<const char *, std::function<void()>> screens[] = {
        {"palette", [] {}},
        {"preview", [&] { search(QStringLiteral("essay"), 1); ui.key(Qt::Key_Right); }},
        {"import", [&] { ui.palette().showDialogNamed(QStringLiteral("import")); }},
    };
    for (const auto &[name, open] : screens) {
        SCOPED_TRACE(name);
        open();
        // The bare palette has no dialog, so its expected dialog name is empty. Wrapping one side
        // in std::string compares the characters rather than two pointers.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == QLatin1String(name == std::string("palette") ? "" : name); }, 5000));
        ui.app.container->toast().show(QStringLiteral("Imported 12 prompts from a file with a rather long name.md"));
        QQuickItem *card = ui.find("toastCard");
        ASSERT_TRUE(card);
        // Measures the card once it has faded in fully, not partway through its appearance.
        ASSERT_TRUE(QTest::qWaitFor([&] { return card->opacity() == 1; }, 5000));
        const QList<QRectF> hints = test::keyHintRects(ui.window.contentItem());
        // Without this check an empty list of hints would let the loop below pass without
        // comparing anything.
        ASSERT_FALSE(hints.isEmpty());
        for (const QRectF &hint : hints)
            EXPECT_FALSE(test::sceneRect(card).intersects(hint)) << "the toast covers the hint at " << hint.x() << ", " << hint.y();
        // Closes this round's dialog so that the next screen is opened from the list again.
        ui.palette().closeDialogNamed(QString::fromLatin1(name));
    }
}

TEST_F(PaletteUi, SaveToLibraryFromAnEnhancementOpensTheFormOnTheEnhancedText)
{
    ui.palette().showEnhancementModal(QStringLiteral("rough idea"));
    ASSERT_EQ(dialog(), QStringLiteral("enhancement"));
    // Compares pointers: the view has to show the very controller the palette holds, not another
    // one with equal contents.
    EXPECT_EQ(dialogView()->property("controller").value<QObject *>(), ui.palette().enhancement());

    // What the view's "Save to Library" button ends in.
    ui.palette().handleSaveEnhancedPrompt(QStringLiteral("A strong, enhanced prompt"));
    ASSERT_EQ(dialog(), QStringLiteral("save"));
    EXPECT_EQ(fieldText("contentField"), QStringLiteral("A strong, enhanced prompt"));
}

// A key that reaches the hidden window was meant for whatever the user works in now.
TEST_F(PaletteUi, KeysReachingTheHiddenWindowDoNothing)
{
    test::await(ui.shell->windowService().hide());
    // On a visible palette these keys paste the highlighted prompt, ask to delete it and open it
    // in the editor. The paste count and the dialog name below would reveal each of them.
    ui.key(Qt::Key_Return);
    ui.key(Qt::Key_Backspace, Qt::ControlModifier);
    ui.key(Qt::Key_E, Qt::ControlModifier);

    // That nothing happens cannot be polled for, so the event loop gets a fixed time in which a
    // late paste or dialog would appear.
    QTest::qWait(100);
    EXPECT_EQ(ui.app.host.count(QStringLiteral("simulatePaste")), 0);
    EXPECT_EQ(dialog(), QString());
}

// Away from the screen nothing turns: the glow holds still and starts again when shown.
TEST_F(PaletteUi, TheGlowStopsWhileTheWindowIsHidden)
{
    // A dialog enhancing its own text: an enhancement here has no model and stops the glow at once.
    ui.palette().setDialogEnhancing(true);
    auto *painter = ui.find<QObject>("glowBorderPainter");
    ASSERT_NE(painter, nullptr);
    const auto turns = [&] { return painter->property("turns").toReal(); };
    // Samples the angle and waits for it to differ, so it reports movement rather than a
    // particular value. It returns false if the angle stays the same for five seconds.
    const auto turnsOn = [&] {
        const qreal before = turns();
        return QTest::qWaitFor([&] { return turns() != before; }, 5000);
    };
    ASSERT_TRUE(turnsOn()) << "the glow never turned";

    test::await(ui.shell->windowService().hide());
    // Sampled after hide() has been awaited, so the frames drawn before the window went away do
    // not count as movement.
    const qreal hidden = turns();
    QTest::qWait(300); // a turn, had the glow kept going, moves it within a frame
    EXPECT_EQ(turns(), hidden);

    test::await(ui.shell->windowService().showWithoutCapture());
    EXPECT_TRUE(turnsOn());
}

// Over a failed enhancement nothing turns, in the palette or in the dialog that enhances its text.
TEST_F(PaletteUi, TheGlowStopsOverAFailedEnhancement)
{
    // Takes the controller to watch, so the same check serves the palette's enhancement and the
    // one a dialog runs. It waits for the "error" phase first; otherwise a glow that had not yet
    // started would pass as one that stopped.
    const auto expectStillOverTheFailure = [&](EnhancementModalController *enhancement) {
        ASSERT_NE(enhancement, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return enhancement->phaseName() == QLatin1String("error"); }, 5000));
        auto *glow = ui.find<QQuickItem>("glowBorder");
        ASSERT_NE(glow, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !glow->property("turning").toBool() && !glow->isVisible(); }, 2000))
            << "the glow keeps turning over the failure";
    };

    // No model in this palette: every enhancement fails at once.
    ui.palette().showEnhancementModal(QStringLiteral("rough idea"));
    expectStillOverTheFailure(ui.palette().enhancement());
    // Leaves the failed enhancement so that the save form opens on its own, not over the earlier
    // dialog.
    ui.key(Qt::Key_Escape);

    ui.palette().showSaveModal(QStringLiteral("rough idea"));
    ASSERT_EQ(dialog(), QStringLiteral("save"));
    auto *form = dialogView()->property("controller").value<QObject *>();
    // Calls the form's enhance by name through the meta-object system, which returns false if no
    // such method can be called. The test thus needs no knowledge of the form's C++ type.
    ASSERT_TRUE(QMetaObject::invokeMethod(form, "enhance"));
    expectStillOverTheFailure(form->property("enhancement").value<EnhancementModalController *>());
}

// A question about the folder holds the keyboard until it is answered or dismissed.
TEST_F(PaletteUi, AFolderQuestionTakesNoKeysMeantForThePalette)
{
    // The question is about the active folder, so one has to be open before it can be asked.
    openWritingFolder();
    const int highlighted = ui.palette().selectedIndex();
    ui.palette().askRenameActiveFolder();
    ASSERT_EQ(ui.palette().folderDialogName(), QStringLiteral("rename"));

    // The folder question has its own name, folderDialogName(), apart from dialog(). A key that
    // slipped past it would show in dialog(): elsewhere Right opens "preview", Ctrl+E "edit" and
    // Ctrl+Backspace "deleteConfirmation". Checking after each key tells which one got through.
    for (const auto &[key, modifiers] : std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Down, Qt::NoModifier},
             {Qt::Key_Up, Qt::NoModifier},
             {Qt::Key_Right, Qt::NoModifier},
             {Qt::Key_E, Qt::ControlModifier},
             {Qt::Key_N, Qt::ControlModifier},
             {Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier},
             {Qt::Key_Backspace, Qt::ControlModifier}}) {
        ui.key(key, modifiers);
        EXPECT_EQ(dialog(), QString()) << "key " << key;
    }
    EXPECT_EQ(ui.palette().selectedIndex(), highlighted);
    EXPECT_EQ(ui.palette().folderDialogName(), QStringLiteral("rename"));

    // Escape on the bare list hides the window, so the visible window below shows that the
    // question used up this key.
    ui.key(Qt::Key_Escape);
    EXPECT_EQ(ui.palette().folderDialogName(), QString());
    EXPECT_FALSE(ui.shell->windowService().isHidden());
}

TEST_F(PaletteUi, KeypadEnterAnswersTheDeleteQuestionWithoutPasting)
{
    openWritingFolder();
    ui.palette().askDeleteActiveFolder();
    ASSERT_EQ(ui.palette().folderDialogName(), QStringLiteral("delete_"));

    // Qt reports the keypad's Enter as Key_Enter, a different code from Key_Return, so code that
    // handles Return alone would miss it.
    ui.key(Qt::Key_Enter, Qt::KeypadModifier);

    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.app.library().folders().valueOr({}).size() == 1; }, 5000));
    EXPECT_EQ(ui.palette().folderDialogName(), QString());
    // The highlighted prompt lies beneath the question; a paste here would mean the same key had
    // reached the list as well.
    EXPECT_EQ(ui.app.host.count(QStringLiteral("simulatePaste")), 0);
    EXPECT_FALSE(ui.shell->windowService().isHidden());
}

TEST_F(PaletteUi, TypingFiltersTheList)
{
    EXPECT_EQ(listCount(), 4); // All Folders and three prompts
    ui.type(QStringLiteral("regex"));

    EXPECT_EQ(ui.searchText(), QStringLiteral("regex"));
    // The query is expected in the library as soon as the keys are sent, while the rows may take a
    // moment and are polled.
    EXPECT_EQ(ui.app.library().searchQuery(), QStringLiteral("regex"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listCount() == 1; }, 2000));
    // The filtered list has no "All Folders" row, so its first prompt sits at index 0 rather than
    // 1.
    EXPECT_EQ(ui.palette().selectedIndex(), 0);
}

// Shown again, the palette offers the last query selected: typing replaces it, and a query that
// matches nothing says so rather than that the library is empty.
TEST_F(PaletteUi, TheKeptQueryIsSelectedWhenThePaletteShowsAgain)
{
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("unic"), 0));
    QQuickItem *title = ui.find("emptyTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("No prompts match your search"));

    test::await(ui.shell->windowService().hide());
    test::await(ui.shell->windowService().show());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.searchField()->hasActiveFocus(); }, 5000));
    EXPECT_EQ(ui.searchField()->property("selectedText").toString(), QStringLiteral("unic"));
    // If the typing were added to the old query, the field would read "unicregex", no row would
    // match and the wait for one row would time out.
    ASSERT_NO_FATAL_FAILURE(search(QStringLiteral("regex"), 1));
    EXPECT_EQ(ui.searchText(), QStringLiteral("regex")) << "the new typing went after the old query";
}

// Shown again after the list was scrolled away from it, the palette has its highlighted row in
// view.
TEST_F(PaletteUi, TheHighlightedRowIsInViewWhenThePaletteShowsAgain)
{
    for (int n = 0; n < 20; ++n)
        ui.app.addPrompt(QStringLiteral("Filler %1").arg(n), QStringLiteral("filler"));
    ASSERT_TRUE(ui.app.settle());
    // Twenty fillers, the three prompts of the fixture and the "All Folders" row make 24.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listCount() == 24; }, 5000));
    QQuickItem *list = ui.find("paletteList");
    // The list creates items for rows in or near its view, so itemAtIndex may return null; that
    // counts as out of view through a top of -1. Otherwise the row has to fit entirely: a 60 high
    // row at y 340 with contentY 100 has its top at 240 and needs a list at least 300 high.
    const auto highlightedRowInView = [&] {
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                  Q_ARG(int, ui.palette().selectedIndex()));
        const qreal top = row ? row->y() - list->property("contentY").toReal() : -1;
        return row && top >= 0 && top + row->height() <= list->height();
    };
    ASSERT_TRUE(QTest::qWaitFor(highlightedRowInView, 2000));

    // The wheel moves the list and leaves the highlight where it was.
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height()
                                      + list->property("originY").toReal());
    // Confirms that scrolling to the end really took the highlighted row out of view. Without this
    // the last check could pass though showing the palette moved nothing.
    ASSERT_FALSE(highlightedRowInView());
    test::await(ui.shell->windowService().hide());
    test::await(ui.shell->windowService().show());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.searchField()->hasActiveFocus(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(highlightedRowInView, 2000));
}

TEST_F(PaletteUi, ArrowsMoveAndHeldArrowsRepeat)
{
    // The first prompt starts highlighted, not the "All Folders" row above it. The keys below then
    // move the highlight 1, 0, 1, 2, 3, ending on the last of the four rows.
    EXPECT_EQ(ui.palette().selectedIndex(), 1);
    ui.key(Qt::Key_Up);
    EXPECT_EQ(ui.palette().selectedIndex(), 0);
    ui.key(Qt::Key_Down);
    ui.heldKey(Qt::Key_Down);
    ui.heldKey(Qt::Key_Down);
    EXPECT_EQ(ui.palette().selectedIndex(), 3);
    EXPECT_EQ(ui.searchText(), QString());
}

TEST_F(PaletteUi, EnterTwiceWithinTheGuardPastesOnce)
{
    // Both presses are sent back to back, so the second arrives while the first is still being
    // carried out.
    ui.key(Qt::Key_Return);
    ui.key(Qt::Key_Return);

    // Waits for the window to hide before counting, so the paste has had its chance to happen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.shell->windowService().isHidden(); }, 5000));
    EXPECT_EQ(ui.app.host.count(QStringLiteral("simulatePaste")), 1);
    EXPECT_EQ(ui.app.telemetry->count(QStringLiteral("prompt_copied")), 1);
}

TEST_F(PaletteUi, EscapeStepsBackBeforeItHides)
{
    ui.key(Qt::Key_Up);
    ui.key(Qt::Key_Return); // All Folders
    EXPECT_TRUE(ui.palette().isBrowsingFolders());
    EXPECT_EQ(listCount(), 3); // Code, Writing, Uncategorised
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.palette().isSelecting(); }, 2000));
    ui.key(Qt::Key_Down);
    ui.key(Qt::Key_Return); // Writing
    EXPECT_EQ(ui.palette().activeFolderTitle(), QStringLiteral("Writing"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listCount() == 1; }, 2000));

    ui.key(Qt::Key_Escape);
    // The first Escape drops the open folder and keeps the window; the second finds nothing left
    // to step back from and hides it.
    EXPECT_FALSE(ui.palette().hasActiveFolder());
    EXPECT_FALSE(ui.shell->windowService().isHidden());
    ui.key(Qt::Key_Escape);
    EXPECT_TRUE(ui.shell->windowService().isHidden());
    // Hidden, the field lets go of the focus, so its caret stops blinking in an unseen window.
    EXPECT_FALSE(ui.searchField()->hasActiveFocus());
}

TEST_F(PaletteUi, CtrlBackspaceAsksToDeleteInsteadOfErasingTheQuery)
{
    ui.type(QStringLiteral("notes"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listCount() == 1; }, 2000));
    ui.key(Qt::Key_Backspace, Qt::ControlModifier);

    EXPECT_EQ(dialog(), QStringLiteral("deleteConfirmation"));
    EXPECT_EQ(ui.palette().promptToDelete()->title, QStringLiteral("Standup notes"));
    // In a text field Ctrl+Backspace commonly erases the word before the caret, so the intact
    // query shows that the palette took the key first.
    EXPECT_EQ(ui.searchText(), QStringLiteral("notes"));
    EXPECT_EQ(ui.find("paletteDialog")->property("name").toString(), QStringLiteral("deleteConfirmation"));

    ui.key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), QString());
    // Closing the question has to hand the focus back, or further typing would not reach the
    // search field.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.searchField()->hasActiveFocus(); }, 2000));
}

TEST_F(PaletteUi, ClickingAFolderRowOpensIt)
{
    ui.key(Qt::Key_Up);
    ui.key(Qt::Key_Return);
    auto *list = ui.find("paletteList");
    ASSERT_TRUE(list);
    // The second row of the folder list: "Writing".
    const QPoint second = list->mapToScene(QPointF(list->width() / 2, 72 + 30)).toPoint();
    // The point was mapped from the list to the scene, because mouseClick expects window
    // coordinates.
    QTest::mouseClick(&ui.window, Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(ui.palette().activeFolderTitle(), QStringLiteral("Writing"));
    EXPECT_FALSE(ui.palette().isBrowsingFolders());
}

TEST_F(PaletteUi, TheManualEntryTakesLinesAndTabThenEnterEnhances)
{
    ui.palette().showManualEnhanceEntry();
    ui.key(Qt::Key_Return); // row 0 is "Enhance a prompt"
    ASSERT_EQ(dialog(), QStringLiteral("manualEnhanceInput"));
    auto *field = ui.find("manualInputField");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 2000));

    ui.type(QStringLiteral("first line"));
    // Inside the field Return adds a line break and does not submit, so the dialog stays the same
    // below.
    ui.key(Qt::Key_Return);
    ui.type(QStringLiteral("second line"));
    EXPECT_EQ(ui.palette().manualInputText(), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(dialog(), QStringLiteral("manualEnhanceInput"));

    // Tab moves the focus out of the field and leaves no tab character in the text, as the
    // comparison below shows. The Return after it then starts the enhancement.
    ui.key(Qt::Key_Tab);
    ui.key(Qt::Key_Return);
    EXPECT_EQ(dialog(), QStringLiteral("enhancement"));
    EXPECT_EQ(ui.palette().enhancementText(), QStringLiteral("first line\nsecond line"));

    // Escape closes the enhancement back onto the typed text, then goes back to the list.
    ui.key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), QStringLiteral("manualEnhanceInput"));
    ui.key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), QString());
    EXPECT_EQ(ui.palette().manualInputText(), QStringLiteral("first line\nsecond line"));
}

} // namespace

namespace {

// Inherits the palette fixture's data and adds steps for the dialogs reached from the settings.
// The file picker is a test double: a test sets the path it answers with before pressing the
// button that asks for it.
struct ImportExportUi : PaletteUi
{
    void click(const char *objectName)
    {
        QQuickItem *item = test::itemsNamed(dialogView(), QLatin1String(objectName)).value(0);
        ASSERT_TRUE(item) << objectName;
        test::click(item);
    }
    /// Opens a dialog the way the user does: the footer's gear, then the settings' button.
    void openFromSettings(const char *button, const char *name)
    {
        QQuickItem *gear = ui.find("settingsButton");
        ASSERT_TRUE(gear);
        test::click(gear);
        // Waits for the name and the loaded view together, because the next step searches inside
        // that view.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == QLatin1String("settings") && dialogView(); }, 5000));
        QQuickItem *item = test::itemsNamed(dialogView(), QLatin1String(button)).value(0);
        ASSERT_TRUE(item) << button;
        // The buttons sit far down the scrolling page.
        test::scrollIntoView(item);
        // The click is made at a position in the window, so the button has to be scrolled into
        // view beforehand.
        click(button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() == QLatin1String(name) && dialogView(); }, 5000));
        // Waits for the dialog to hold the focus, so that a key sent next, such as Escape, goes to
        // it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogView()->hasActiveFocus(); }, 5000));
    }
    [[nodiscard]] QString toast() const { return ui.app.container->toast().message(); }
    [[nodiscard]] QString path(const char *name) const { return ui.app.dir.filePath(QLatin1String(name)); }
};

// The file repeats a stored prompt and brings a new one in a new folder; "Replace existing" is
// chosen with a click.
TEST_F(ImportExportUi, AnImportFromTheSettingsLandsInTheListAndSaysWhatChanged)
{
    QFile file(path("prompts.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "Regex helper" repeats the title and text of a stored prompt and counts as replaced. "Haiku"
    // is new, and so is its folder Poems, which gives the toast's 1 prompt, 1 replaced and 1
    // folder.
    file.write("# Regex helper\nFolder: Code\n\nWrite a regex that matches\n\n---\n\n# Haiku\nFolder: Poems\n\nWrite a haiku\n");
    // Closing flushes the text to disk before the import reads the file.
    file.close();
    ui.app.filePicker->answer = path("prompts.md");
    openFromSettings("settingsImportButton", "import");

    click("importMode1");
    click("importButton");

    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog().isEmpty(); }, 5000));
    EXPECT_EQ(toast(), QStringLiteral("Imported 1 prompt from prompts.md; 1 replaced, 1 folder imported"));
    ASSERT_TRUE(ui.app.settle());
    // Three stored prompts plus "Haiku" make 4, as the replaced one adds no row. The rows above
    // the prompts are asked of the palette rather than counted here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listCount() == 4 + ui.palette().leadingRowCount(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui.searchField()->hasActiveFocus(); }, 5000));
}

TEST_F(ImportExportUi, AnExportFromTheSettingsWritesTheFileAndCloses)
{
    ui.app.filePicker->answer = path("out.md");
    openFromSettings("settingsExportButton", "export_");

    click("exportButton");

    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog().isEmpty(); }, 5000));
    EXPECT_EQ(toast(), QStringLiteral("Exported 3 prompts to out.md"));
    QFile file(path("out.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Checks the start of the file, which has the same layout of title, folder, text and separator
    // that the import test reads.
    EXPECT_TRUE(file.readAll().startsWith("# Essay feedback\nFolder: Writing\n\nGive feedback on this essay\n\n---\n"));
}

// A cancelled picker says nothing and leaves the dialog open; a file without prompts says so.
TEST_F(ImportExportUi, ACancelledOrEmptyImportKeepsTheDialogAndEscapeCloses)
{
    openFromSettings("settingsImportButton", "import");
    click("importButton");
    // The press is over once the controller is no longer importing; the toast and dialog are
    // checked after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogView()->property("controller").value<QObject *>()->property("importing").toBool(); }, 5000));
    EXPECT_EQ(toast(), QString());
    EXPECT_EQ(dialog(), QStringLiteral("import"));

    QFile file(path("empty.md"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Opening for writing and closing at once leaves an existing file of zero bytes, which is a
    // different case from a path that does not exist.
    file.close();
    ui.app.filePicker->answer = path("empty.md");
    click("importButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast() == QLatin1String("No prompts found in the file"); }, 5000));
    EXPECT_EQ(dialog(), QStringLiteral("import"));

    ui.key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog().isEmpty(); }, 5000));
}

} // namespace

namespace {

TEST_F(ImportExportUi, ABusyImportShowsItAndTakesNoSecondPress)
{
    ui.app.filePicker->answer = path("missing.md");
    // Keeps the picker from answering, so the import stays busy long enough to look at the button.
    // The file named above is not created, so the import fails once the picker is released.
    ui.app.filePicker->holding = true;
    openFromSettings("settingsImportButton", "import");
    QQuickItem *button = test::itemsNamed(dialogView(), QStringLiteral("importButton")).value(0);

    click("importButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->property("text").toString() == QLatin1String("Importing..."); }, 5000));
    EXPECT_FALSE(button->isEnabled());
    // The second press falls on the disabled button. A questions count of 1 at the end proves that
    // it did not ask the picker again.
    click("importButton");
    ui.app.filePicker->holding = false;

    ASSERT_TRUE(QTest::qWaitFor([&] { return toast() == QLatin1String("Failed to import prompts"); }, 5000));
    EXPECT_EQ(ui.app.filePicker->questions, 1);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("Import from Markdown or CSV"));
    EXPECT_EQ(dialog(), QStringLiteral("import"));
}

} // namespace

namespace {

/// What one list shows: each row on screen, top to bottom, as its offset in the view and what it
/// reads.
QStringList visibleRows(QQuickItem *list)
{
    // Carries out the list's pending layout now, so the rows can be read right after a key without
    // waiting for a frame.
    list->ensurePolished();
    const double top = list->property("contentY").toDouble();
    const double bottom = top + list->height();
    auto *content = list->property("contentItem").value<QQuickItem *>();
    QList<QQuickItem *> rows;
    for (QQuickItem *row : content->childItems()) {
        // Children without a "kind" property are not rows and are skipped. A row counts if part of
        // it lies in the view: with contentY 100, a row at y 40 of height 60 ends exactly at the
        // edge and is left out.
        if (row->isVisible() && row->property("kind").isValid() && row->y() + row->height() > top && row->y() < bottom)
            rows.append(row);
    }
    // The order of child items need not follow their position on screen, so they are sorted by y.
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QStringList shown;
    for (QQuickItem *row : rows) {
        // Offsets are taken from the top of the view, so two lists may differ in contentY and
        // still compare equal. The five texts go into one arg() call, so a title containing
        // something like "%3" is not taken for a placeholder.
        shown << QStringLiteral("%1 %2 %3 | %4 | %5 | %6")
                     .arg(row->y() - top)
                     .arg(row->property("kind").toString(), row->property("selected").toBool() ? QStringLiteral("*") : QString(),
                          row->property("title").toString(), row->property("subtitle").toString(),
                          row->property("folderName").toString());
    }
    return shown;
}

} // namespace

// The list changes only the rows a keystroke changed. On screen that must be what a list rebuilt
// from scratch on every keystroke shows.
TEST(PaletteListUi, TypingShowsWhatAListRebuiltOnEveryKeystrokeShows)
{
    test::UiHarness ui;
    const qint64 writing = ui.app.addFolder(QStringLiteral("Writing"));
    const QStringList words{QStringLiteral("review"), QStringLiteral("draft"), QStringLiteral("plan"),
                            QStringLiteral("email"), QStringLiteral("release"), QStringLiteral("notes")};
    // Spreads six words over titles and texts so that each query matches a different mix. Prompt 0
    // is "review draft 0" with "Please plan this for me, item 0". The number keeps titles
    // distinct, and every fourth prompt, 30 in all, goes into Writing.
    for (int i = 0; i < 120; ++i) {
        ui.app.addPrompt(words[i % 6] + QLatin1Char(' ') + words[(i * 5 + 1) % 6] + QStringLiteral(" %1").arg(i),
                         QStringLiteral("Please %1 this for me, item %2").arg(words[(i * 7 + 2) % 6]).arg(i),
                         i % 4 == 0 ? std::optional<qint64>(writing) : std::nullopt);
    }
    ASSERT_TRUE(ui.app.settle());
    ASSERT_TRUE(ui.load());

    auto *list = ui.find("paletteList");
    ASSERT_NE(list, nullptr);
    // Stays empty until follow() first copies the palette's rows. It is declared after the harness
    // and before the list that shows it, so destruction in reverse order removes the list, then
    // this model, then the engine.
    test::ResetRowModel reference(*ui.palette().rows());
    QQmlComponent component(&ui.engine);
    component.setData(R"(
        import QtQuick
        import Quillon
        ListView {
            spacing: 6
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            delegate: PaletteRow { width: ListView.view.width }
        })", QUrl(QStringLiteral("qrc:/Quillon/ReferenceList.qml")));
    // The unique_ptr owns the list; setParentItem below only places it in the window's scene and
    // does not take it over.
    std::unique_ptr<QQuickItem> plain(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&reference)}})));
    ASSERT_NE(plain, nullptr) << qPrintable(component.errorString());
    plain->setParentItem(ui.window.contentItem());
    // Both lists need the same size, or a different number of rows would fit on screen.
    plain->setSize(list->size());
    // Puts the reference list behind the real interface in the same window.
    plain->setZ(-1);

    // Typing, erasing, a query without matches, and moving down the list before typing on.
    struct Step
    {
        // Type uses text, while Erase and Down use count as a number of key presses.
        enum { Type, Erase, Down } kind;
        QString text;
        int count = 0;
    };
    // The query grows "re", "rev", shrinks to nothing, then goes "notes 1", "note", "notezz".
    // Erasing 8 from those six characters also presses Backspace twice in an empty field. "plan"
    // and "e" follow, each erased again.
    const Step session[] = {
        {Step::Type, QStringLiteral("re")},   {Step::Down, {}, 7},  {Step::Type, QStringLiteral("v")},
        {Step::Erase, {}, 3},                 {Step::Type, QStringLiteral("notes 1")}, {Step::Down, {}, 3},
        {Step::Erase, {}, 3},                 {Step::Type, QStringLiteral("zz")},      {Step::Erase, {}, 8},
        {Step::Type, QStringLiteral("plan")}, {Step::Down, {}, 12}, {Step::Erase, {}, 4},
        {Step::Type, QStringLiteral("e")},    {Step::Erase, {}, 1},
    };
    int compared = 0;
    const auto compare = [&] {
        // Has to come first: it copies the palette's current rows, without which the plain list
        // would still show the previous keystroke.
        reference.follow();
        const QStringList incremental = visibleRows(list);
        EXPECT_EQ(incremental.join(QLatin1Char('\n')).toStdString(), visibleRows(plain.get()).join(QLatin1Char('\n')).toStdString())
            << "after typing \"" << ui.searchText().toStdString() << "\"";
        // Two blank lists would compare equal, so this fails when the model has rows but none is
        // on screen.
        EXPECT_FALSE(incremental.isEmpty() && ui.palette().rowCount() > 0);
        ++compared;
    };
    for (const Step &step : session) {
        switch (step.kind) {
        case Step::Type:
            for (const QChar c : step.text) {
                // Sends characters one at a time instead of through ui.type(), so that the lists
                // are compared after each keystroke.
                QTest::keyClick(&ui.window, c.toLatin1());
                compare();
            }
            break;
        case Step::Erase:
            for (int i = 0; i < step.count; ++i) {
                ui.key(Qt::Key_Backspace);
                compare();
            }
            break;
        case Step::Down:
            // Moving down is not compared by itself; it shifts the highlight so that the next
            // keystroke starts from further down the list.
            for (int i = 0; i < step.count; ++i)
                ui.key(Qt::Key_Down);
            break;
        }
    }
    // Typing gives 2 + 1 + 7 + 2 + 4 + 1 = 17 comparisons and erasing 3 + 3 + 8 + 4 + 1 = 19. A
    // changed session needs a new total here.
    EXPECT_EQ(compared, 36);
}
