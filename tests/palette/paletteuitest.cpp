#include "uiharness.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

struct PaletteUi : ::testing::Test
{
    test::UiHarness ui;

    void SetUp() override
    {
        const qint64 writing = ui.app.addFolder(QStringLiteral("Writing"));
        ui.app.addFolder(QStringLiteral("Code"));
        ui.app.addPrompt(QStringLiteral("Essay feedback"), QStringLiteral("Give feedback on this essay"), writing);
        ui.app.addPrompt(QStringLiteral("Standup notes"), QStringLiteral("Summarise my standup"));
        ui.app.addPrompt(QStringLiteral("Regex helper"), QStringLiteral("Write a regex that matches"));
        ASSERT_TRUE(ui.app.settle());
        ASSERT_TRUE(ui.load());
    }

    [[nodiscard]] int listCount() const { return ui.find("paletteList")->property("count").toInt(); }
    [[nodiscard]] QString dialog() { return ui.palette().visibleDialogName(); }
};

TEST_F(PaletteUi, TypingFiltersTheList)
{
    EXPECT_EQ(listCount(), 4); // All Folders and three prompts
    ui.type(QStringLiteral("regex"));

    EXPECT_EQ(ui.searchText(), QStringLiteral("regex"));
    EXPECT_EQ(ui.app.library().searchQuery(), QStringLiteral("regex"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listCount() == 1; }, 2000));
    EXPECT_EQ(ui.palette().selectedIndex(), 0);
}

TEST_F(PaletteUi, ArrowsMoveAndHeldArrowsRepeat)
{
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
    ui.key(Qt::Key_Return);
    ui.key(Qt::Key_Return);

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
    EXPECT_EQ(ui.searchText(), QStringLiteral("notes"));
    EXPECT_EQ(ui.find("paletteDialog")->property("name").toString(), QStringLiteral("deleteConfirmation"));

    ui.key(Qt::Key_Escape);
    EXPECT_EQ(dialog(), QString());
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
    ui.key(Qt::Key_Return);
    ui.type(QStringLiteral("second line"));
    EXPECT_EQ(ui.palette().manualInputText(), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(dialog(), QStringLiteral("manualEnhanceInput"));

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
