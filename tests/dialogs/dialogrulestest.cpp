/*
 * Drives the dialog controllers straight from C++, with no window, to pin down which keys they
 * take, what they store and how folder names are suggested and cut. Each test of a controller
 * builds its own DialogEnvironment first and passes its services on, so no data is shared and the
 * environment outlives the controller. Database work finishes later: await runs one task to its
 * result, while WAIT_UNTIL holds the test until a signal or value has arrived. The folder
 * suggestions need no environment, only a list of names.
 */
#include "data/database/appdatabase.h"
#include "data/repositories/promptrepository.h"
#include "presentation/dialogs/foldersuggestions.h"
#include "presentation/dialogs/previewpromptcontroller.h"
#include "presentation/dialogs/promptforms.h"
#include "presentation/providers/promptvariant.h"
#include "presentation/toast/toast.h"
#include "await.h"
#include "dialogtestsupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillon;
using test::await;

namespace {

// ---- Keys -------------------------------------------------------------------------------

struct KeyCase
{
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    // What handleKey must return. True does not mean that a signal fires: repeatedEnter is taken
    // and yet stays silent.
    bool handled;
    // FormKeysTest also uses "save", which is no signal's name: it stands for a stored prompt
    // followed by closeRequested.
    const char *signal; // the signal the key fires, or nullptr
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }

constexpr auto ctrl = Qt::ControlModifier;
constexpr auto none = Qt::NoModifier;

class PreviewKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PreviewKeysTest, EachKeyFiresItsCallbackOnKeyDownOnly)
{
    test::DialogEnvironment env;
    PreviewPromptController preview(env.services());
    QSignalSpy close(&preview, &PreviewPromptController::closeRequested);
    QSignalSpy copy(&preview, &PreviewPromptController::copyRequested);
    QSignalSpy edit(&preview, &PreviewPromptController::editRequested);
    QSignalSpy remove(&preview, &PreviewPromptController::deleteRequested);
    const std::map<std::string, QSignalSpy *> spies{{"close", &close}, {"copy", &copy}, {"edit", &edit}, {"delete", &remove}};

    const KeyCase &c = GetParam();
    EXPECT_EQ(preview.handleKey(c.key, c.modifiers, c.autoRepeat), c.handled);
    // The null test comes first because a std::string must not be compared with a null pointer.
    // For ctrlE the edit spy must hold 1 and the others 0; for plainE all four must hold 0.
    for (const auto &[name, spy] : spies)
        EXPECT_EQ(spy->size(), c.signal && name == c.signal ? 1 : 0) << name;
}

// The keypad's Enter arrives with KeypadModifier set, so a check for no modifiers at all would
// miss it. E and Backspace are taken only with Ctrl.
INSTANTIATE_TEST_SUITE_P(
    Keys, PreviewKeysTest,
    ::testing::Values(KeyCase{"escape", Qt::Key_Escape, none, false, true, "close"},
                      KeyCase{"left", Qt::Key_Left, none, false, true, "close"},
                      KeyCase{"enter", Qt::Key_Return, none, false, true, "copy"},
                      KeyCase{"keypadEnter", Qt::Key_Enter, Qt::KeypadModifier, false, true, "copy"},
                      KeyCase{"ctrlE", Qt::Key_E, ctrl, false, true, "edit"},
                      KeyCase{"plainE", Qt::Key_E, none, false, false, nullptr},
                      KeyCase{"ctrlBackspace", Qt::Key_Backspace, ctrl, false, true, "delete"},
                      KeyCase{"plainBackspace", Qt::Key_Backspace, none, false, false, nullptr},
                      KeyCase{"repeatedEnter", Qt::Key_Return, none, true, true, nullptr},
                      KeyCase{"right", Qt::Key_Right, none, false, false, nullptr}));

class FormKeysTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(FormKeysTest, EscapeClosesAndCtrlEnterSaves)
{
    test::DialogEnvironment env;
    SavePromptController save(env.services());
    save.setContent(QStringLiteral("Keyboard first"));
    QSignalSpy close(&save, &PromptFormController::closeRequested);

    const KeyCase &c = GetParam();
    EXPECT_EQ(save.handleKey(c.key, c.modifiers, c.autoRepeat), c.handled);

    const bool saves = c.signal && std::string(c.signal) == "save";
    // A save starts within the key (it marks the form as saving before its first wait), and the
    // database answers in order: the read below comes after any write the key began.
    if (saves)
        WAIT_UNTIL((close.size()) == (1)); // a successful save closes
    else
        EXPECT_FALSE(save.isSaving());
    EXPECT_EQ(await(env.container.database().getAllPrompts()).size(), saves ? 1 : 0);
    // Both "close" and "save" expect one closeRequested, since a successful save closes the form
    // too. For a null signal the form must still be open after the read above.
    EXPECT_EQ(close.size(), c.signal ? 1 : 0);
}

// A repeated key is taken but does nothing, so holding Ctrl+Enter cannot save again. Enter without
// Ctrl is refused, with or without Shift.
INSTANTIATE_TEST_SUITE_P(
    Keys, FormKeysTest,
    ::testing::Values(KeyCase{"escape", Qt::Key_Escape, none, false, true, "close"},
                      KeyCase{"repeatedEscape", Qt::Key_Escape, none, true, true, nullptr},
                      KeyCase{"ctrlEnter", Qt::Key_Return, ctrl, false, true, "save"},
                      KeyCase{"ctrlKeypadEnter", Qt::Key_Enter, ctrl | Qt::KeypadModifier, false, true, "save"},
                      KeyCase{"repeatedCtrlEnter", Qt::Key_Return, ctrl, true, true, nullptr},
                      KeyCase{"plainEnterGoesToTheField", Qt::Key_Return, none, false, false, nullptr},
                      KeyCase{"shiftEnterGoesToTheField", Qt::Key_Return, Qt::ShiftModifier, false, false, nullptr}));

TEST(DeleteConfirmation, EnterDeletesAndEscapeCancels)
{
    test::DialogEnvironment env;
    const auto id = await(env.container.promptRepository().createPrompt(QStringLiteral("Doomed"), QString()));
    const QVariantMap prompt = toVariantMap(*await(env.container.database().getPrompt(id.value())));
    DeleteConfirmationController confirm(env.services());
    confirm.open(prompt);
    QSignalSpy cancelled(&confirm, &DeleteConfirmationController::cancelled);
    QSignalSpy deleted(&confirm, &DeleteConfirmationController::deleted);

    // Escape only reports the cancel. The controller keeps its prompt, so the Enter that follows
    // can still delete it.
    EXPECT_TRUE(confirm.handleKey(Qt::Key_Escape, none, false));
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(confirm.handleKey(Qt::Key_Return, none, false));
    // The delete runs on after handleKey has returned, so the database, the toast and the
    // telemetry are read only once deleted has fired.
    WAIT_UNTIL((deleted.size()) == (1));

    EXPECT_TRUE(await(env.container.database().getAllPrompts()).isEmpty());
    EXPECT_EQ(env.container.toast().message(), QStringLiteral("Deleted"));
    EXPECT_EQ(env.telemetry->count(QStringLiteral("prompt_deleted")), 1);
}

TEST(PreviewFolder, ShowsTheNameOfThePromptsFolderOnlyWhenItHasOne)
{
    test::DialogEnvironment env;
    const auto folder = await(env.container.database().getOrCreateFolder(QStringLiteral("Research")));
    const auto filed = await(env.container.promptRepository().createPrompt(QStringLiteral("a"), QString(), folder->id));
    const auto unfiled = await(env.container.promptRepository().createPrompt(QStringLiteral("b"), QString()));

    PreviewPromptController withFolder(env.services());
    withFolder.open(toVariantMap(*await(env.container.database().getPrompt(filed.value()))));
    PreviewPromptController withoutFolder(env.services());
    withoutFolder.open(toVariantMap(*await(env.container.database().getPrompt(unfiled.value()))));

    // The name may arrive after open has returned, so it is waited for.
    WAIT_UNTIL((withFolder.folderName()) == (QStringLiteral("Research")));
    EXPECT_EQ(withoutFolder.folderName(), QString());
}

// ---- Folder suggestions -------------------------------------------------------------------

const QStringList folders{QStringLiteral("Work"),     QStringLiteral("Homework"), QStringLiteral("Personal"),
                          QStringLiteral("Networking"), QStringLiteral("Workouts"), QStringLiteral("Framework"),
                          QStringLiteral("Coworkers")};

struct SuggestionCase
{
    const char *typed;
    QStringList suggestions;
};

// The quotes make outer spaces visible in a failure message, as in the case that is nothing but
// blanks.
void PrintTo(const SuggestionCase &c, std::ostream *os) { *os << '"' << c.typed << '"'; }

class FolderSuggestionsTest : public ::testing::TestWithParam<SuggestionCase> {};

// Six of the seven names contain "wor" when case is ignored, all but Personal. The first five in
// list order are kept, so Coworkers drops out.
TEST_P(FolderSuggestionsTest, SuggestsTheFirstFiveNamesContainingTheText)
{
    FolderSuggestions selector;
    selector.setFolderNames(folders);

    selector.edit(QString::fromUtf8(GetParam().typed));

    EXPECT_EQ(selector.suggestions(), GetParam().suggestions);
    EXPECT_EQ(selector.isShowing(), !GetParam().suggestions.isEmpty());
}

// The text is trimmed before it is compared, so "  PERS " finds Personal. Blanks alone suggest
// nothing, although the empty text left after trimming is contained in every name.
INSTANTIATE_TEST_SUITE_P(
    Typed, FolderSuggestionsTest,
    ::testing::Values(SuggestionCase{"wor", {QStringLiteral("Work"), QStringLiteral("Homework"), QStringLiteral("Networking"),
                                             QStringLiteral("Workouts"), QStringLiteral("Framework")}},
                      SuggestionCase{"  PERS ", {QStringLiteral("Personal")}},
                      SuggestionCase{"homew", {QStringLiteral("Homework")}},
                      SuggestionCase{"xyz", {}},
                      SuggestionCase{"   ", {}}));

TEST(FolderSelector, ReportsTheTrimmedNameOrNullAfterEveryChange)
{
    FolderSuggestions selector;
    selector.setFolderNames(folders);
    // Each of the two edits, the choice, the confirmation and the clearing adds one report, in the
    // order of the calls.
    QSignalSpy reports(&selector, &FolderSuggestions::folderChanged);

    selector.edit(QStringLiteral(" wor"));
    selector.choose(QStringLiteral("Homework"));
    EXPECT_FALSE(selector.isShowing());
    EXPECT_TRUE(selector.suggestions().isEmpty());
    selector.edit(QStringLiteral("Homework x"));
    selector.confirm();
    EXPECT_FALSE(selector.isShowing());
    selector.clear();

    ASSERT_EQ(reports.size(), 5);
    EXPECT_EQ(reports[0][0], QVariant(QStringLiteral("wor")));
    EXPECT_EQ(reports[1][0], QVariant(QStringLiteral("Homework")));
    EXPECT_EQ(reports[2][0], QVariant(QStringLiteral("Homework x")));
    // Confirming reports the name again although the text has not changed, so a receiver must
    // accept the same name twice.
    EXPECT_EQ(reports[3][0], QVariant(QStringLiteral("Homework x")));
    // Clearing reports null, while text() itself turns empty.
    EXPECT_TRUE(reports[4][0].isNull());
    EXPECT_EQ(selector.text(), QString());
    EXPECT_FALSE(selector.isClearable());
}

TEST(FolderSelector, CutsTheNameAtAHundredUserPerceivedCharacters)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, eight code units
    // The limit counts whole characters as a reader sees them, not code units. In the third case
    // the family is character 100, so it stays whole and only b goes, leaving 107 code units. In
    // the fourth, 50 accented letters of two units each and 50 of the 51 x make 100 characters in
    // 150 units.
    const struct
    {
        QString typed;
        QString kept;
    } cases[] = {
        {QString(100, QLatin1Char('a')), QString(100, QLatin1Char('a'))},
        {QString(101, QLatin1Char('a')), QString(100, QLatin1Char('a'))},
        {QString(99, QLatin1Char('a')) + family + QStringLiteral("b"), QString(99, QLatin1Char('a')) + family},
        {QString(50, QLatin1Char('e')).replace(QLatin1Char('e'), QStringLiteral("e\u0301")) + QString(51, QLatin1Char('x')),
         QString(50, QLatin1Char('e')).replace(QLatin1Char('e'), QStringLiteral("e\u0301")) + QString(50, QLatin1Char('x'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.size());
        FolderSuggestions selector;
        EXPECT_EQ(selector.edit(c.typed), c.kept);
        EXPECT_EQ(selector.text(), c.kept);
    }
}

} // namespace
