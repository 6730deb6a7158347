/*
 * Loads the real dialogs into a window, works them with key presses and clicks, and checks
 * signals, fields, toasts and stored prompts. A test shows a dialog through the harness, looks up
 * its parts by object name and spies on signals by their string names, as the dialog is known here
 * only as a QQuickItem. The window is new in each test, but the environment with its database,
 * toast and title requests is shared by the whole program, so counts are taken before acting and
 * compared afterwards.
 */
#include "data/database/appdatabase.h"
#include "presentation/providers/promptlibrarystate.h"
#include "await.h"
#include "dialogharness.h"
#include "quickitems.h"

#include <QSignalSpy>

using namespace quillon;
using test::await;

namespace {

class DialogViewTest : public ::testing::Test
{
protected:
    test::DialogEnvironment &env = test::sharedEnvironment();
    test::DialogHarness harness;

    // Searches from the window and returns plain objects, so it also serves the suggestion list,
    // which is used only through its properties. Gives null when no object has the name.
    QObject *find(const char *name) { return harness.window().findChild<QObject *>(QString::fromLatin1(name)); }

    // A failed assertion leaves only this method; the calling test goes on.
    void clickCentre(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        test::click(item);
    }

    static QList<QQuickItem *> suggestionRows(QObject *list)
    {
        QList<QQuickItem *> rows;
        for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems()) {
            // Rows carry the model value they were made from. A child without that property gives
            // an invalid variant and is skipped.
            if (child->property("modelData").isValid())
                rows.append(child);
        }
        // Child items need not be listed in the order they have on screen, so they are sorted from
        // top to bottom.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return rows;
    }

    static QStringList shownSuggestions(QObject *list)
    {
        QStringList names;
        for (QQuickItem *row : suggestionRows(list))
            names.append(row->property("modelData").toString());
        return names;
    }

    qsizetype promptCount() { return await(env.container.database().getAllPrompts()).size(); }
};

TEST_F(DialogViewTest, EscapeClosesTheSaveDialogWhereverTheFocusIs)
{
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"));
    QSignalSpy closed(dialog, SIGNAL(closeRequested()));
    auto *title = qobject_cast<QQuickItem *>(find("titleField"));
    auto *content = qobject_cast<QQuickItem *>(find("contentField"));
    // Without initial content the content field starts with the focus, so the first Escape is sent
    // from there.
    EXPECT_TRUE(content->hasActiveFocus());

    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    title->forceActiveFocus();
    QTest::keyClick(&harness.window(), Qt::Key_Escape);

    // The harness does not react to closeRequested and keeps the dialog loaded, which is why a
    // second Escape can be counted.
    EXPECT_EQ(closed.size(), 2);
}

TEST_F(DialogViewTest, CtrlEnterSavesWhilePlainEnterBreaksTheLine)
{
    const qsizetype before = promptCount();
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"));
    QSignalSpy closed(dialog, SIGNAL(closeRequested()));

    test::typeText(harness.window(), QStringLiteral("First line"));
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    test::typeText(harness.window(), QStringLiteral("second"));
    QTest::keyClick(&harness.window(), Qt::Key_Return, Qt::ControlModifier);

    WAIT_UNTIL(closed.size() == 1);
    EXPECT_EQ(promptCount(), before + 1);
    // Only the plain Enter added a line break; the Ctrl+Enter that saved left no trace in the
    // text.
    EXPECT_EQ(find("contentField")->property("text").toString(), QStringLiteral("First line\nsecond"));
    EXPECT_EQ(env.container.toast().message(), QStringLiteral("Saved!"));
}

TEST_F(DialogViewTest, TheFolderFieldStopsAtTheLongestNameTheStoreTakes)
{
    const qsizetype before = promptCount();
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"),
                                      {{QStringLiteral("initialContent"), QStringLiteral("Plan the week")}});
    QSignalSpy closed(dialog, SIGNAL(closeRequested()));
    auto *field = qobject_cast<QQuickItem *>(find("folderField"));
    field->forceActiveFocus();
    // Offers 20 characters more than allowed. The field drops them, and the save below shows that
    // a name of exactly the greatest length is accepted.
    test::typeText(harness.window(), QString(Folder::maxNameLength + 20, QLatin1Char('f')));
    EXPECT_EQ(field->property("text").toString().size(), Folder::maxNameLength);

    QTest::keyClick(&harness.window(), Qt::Key_Return, Qt::ControlModifier);
    WAIT_UNTIL(closed.size() == 1);
    EXPECT_EQ(promptCount(), before + 1);
    EXPECT_EQ(env.container.toast().message(), QStringLiteral("Saved!"));
}

TEST_F(DialogViewTest, FolderFieldSuggestsExistingFoldersAndTakesAChoice)
{
    for (const char *name : {"Work", "Homework", "Personal"})
        (void)await(env.container.database().getOrCreateFolder(QString::fromLatin1(name)));
    // The library may lag behind the database or hold no list yet, which counts as empty here.
    // More than three folders are fine, as other tests can leave some behind.
    WAIT_UNTIL(env.container.library().folders().valueOr({}).size() >= 3);
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"));
    auto *field = qobject_cast<QQuickItem *>(find("folderField"));
    QObject *list = find("folderSuggestionList");
    ASSERT_NE(list, nullptr);

    field->forceActiveFocus();
    test::typeText(harness.window(), QStringLiteral("wor"));
    WAIT_UNTIL(list->property("opened").toBool());
    // In the order of the folder list, which is by name.
    EXPECT_EQ(shownSuggestions(list), (QStringList{QStringLiteral("Homework"), QStringLiteral("Work")}));

    // Enter hides the list and keeps what was typed.
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    WAIT_UNTIL(!list->property("visible").toBool());
    auto *controller = dialog->property("controller").value<QObject *>();
    EXPECT_EQ(controller->property("folderName"), QVariant(QStringLiteral("wor")));

    // A click on a suggestion puts it into the field, which keeps the focus.
    QTest::keyClick(&harness.window(), Qt::Key_K);
    // The added k makes the text "work", which both names still contain, so the same two rows come
    // back.
    WAIT_UNTIL(list->property("opened").toBool());
    ASSERT_EQ(shownSuggestions(list), (QStringList{QStringLiteral("Homework"), QStringLiteral("Work")}));
    clickCentre(suggestionRows(list).value(0));
    WAIT_UNTIL(!list->property("visible").toBool());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Homework"));
    EXPECT_EQ(controller->property("folderName"), QVariant(QStringLiteral("Homework")));
    EXPECT_TRUE(field->hasActiveFocus());
}

TEST_F(DialogViewTest, ATitleAnsweredAfterTheSaveNeverReachesTheTitleField)
{
    env.installModel();
    // Requests pile up over the tests, so the count so far is also the index of the one this
    // dialog is about to make.
    const size_t before = env.titles.requests.size();
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"),
                                      {{QStringLiteral("initialContent"), QStringLiteral("Write a haiku about rain")}});
    QSignalSpy closed(dialog, SIGNAL(closeRequested()));
    auto *title = qobject_cast<QQuickItem *>(find("titleField"));
    auto *button = find("generateTitleButton");
    // With content given at the start, the focus goes to the title instead of the content field.
    EXPECT_TRUE(title->hasActiveFocus());
    ASSERT_EQ(env.titles.requests.size(), before + 1); // asked by itself, quietly
    EXPECT_FALSE(button->property("enabled").toBool()); // busy

    test::typeText(harness.window(), QStringLiteral("Mine"));
    QTest::keyClick(&harness.window(), Qt::Key_Return, Qt::ControlModifier);
    WAIT_UNTIL(closed.size() == 1);
    // The button is free again although the request is still unanswered: the save ended the wait
    // for it.
    EXPECT_TRUE(button->property("enabled").toBool());

    env.titles.answer(before, QStringLiteral("Rain Haiku"));
    // Nothing signals that an answer was ignored, so the event loop gets a short fixed time in
    // which a wrong title could appear.
    QTest::qWait(20);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Mine"));
    const QList<Prompt> prompts = await(env.container.database().getAllPrompts());
    // Prompts of other tests may be in the list, so the title is looked for anywhere in it.
    EXPECT_TRUE(std::any_of(prompts.cbegin(), prompts.cend(), [](const Prompt &p) { return p.title == QStringLiteral("Mine"); }));
}

TEST_F(DialogViewTest, PreviewAndDeleteAnswerTheirKeys)
{
    QVariantMap prompt{{QStringLiteral("id"), 999999}, {QStringLiteral("title"), QStringLiteral("Gone")},
                       {QStringLiteral("content"), QStringLiteral("x")}, {QStringLiteral("folderId"), QVariant::fromValue(nullptr)}};
    QQuickItem *preview = harness.show(QStringLiteral("PreviewPromptModal.qml"), {{QStringLiteral("prompt"), prompt}});
    QSignalSpy edit(preview, SIGNAL(editRequested()));
    QSignalSpy remove(preview, SIGNAL(deleteRequested()));
    QSignalSpy close(preview, SIGNAL(closeRequested()));
    QTest::keyClick(&harness.window(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(&harness.window(), Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(&harness.window(), Qt::Key_Left);
    EXPECT_EQ(edit.size(), 1);
    EXPECT_EQ(remove.size(), 1);
    EXPECT_EQ(close.size(), 1);

    // Showing a second dialog replaces the first in the loader, so preview must not be used from
    // here on.
    QQuickItem *confirm = harness.show(QStringLiteral("DeleteConfirmationModal.qml"), {{QStringLiteral("prompt"), prompt}});
    QSignalSpy cancelled(confirm, SIGNAL(cancelled()));
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 1);
}

TEST_F(DialogViewTest, TheToastOverlayShowsTheCurrentToastUntilItIsRemoved)
{
    WAIT_UNTIL(!env.container.toast().isVisible()); // one left by an earlier test
    // The overlay belongs to the harness window, not to the dialog, so the prompt can be empty.
    // The call is still needed, because it makes the window visible.
    harness.show(QStringLiteral("DeleteConfirmationModal.qml"), {{QStringLiteral("prompt"), QVariantMap{}}});
    auto *card = qobject_cast<QQuickItem *>(find("toastCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isVisible());

    env.container.toast().showWarning(QStringLiteral("Folder name is too long"));
    WAIT_UNTIL(card->opacity() == 1.0);
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(find("toastMessage")->property("text").toString() == QStringLiteral("Folder name is too long"));

    // No call here dismisses the toast; it has to go by itself.
    WAIT_UNTIL(!card->isVisible());
}

TEST_F(DialogViewTest, TheTitleButtonTakesSpaceAndEnterButLeavesCtrlEnterToTheDialog)
{
    env.installModel();
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"));
    QSignalSpy closed(dialog, SIGNAL(closeRequested()));
    auto *button = qobject_cast<QQuickItem *>(find("generateTitleButton"));
    ASSERT_TRUE(button->isVisible());
    EXPECT_FALSE(button->isEnabled()); // no content yet
    EXPECT_FALSE(button->activeFocusOnTab());

    test::typeText(harness.window(), QStringLiteral("Plan a trip"));
    ASSERT_TRUE(button->isEnabled());
    // Counted after the typing, so a request made before the button is pressed cannot pass for the
    // button's own.
    const size_t before = env.titles.requests.size();
    button->forceActiveFocus();
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    ASSERT_EQ(env.titles.requests.size(), before + 1);
    env.titles.answer(before, QStringLiteral("Trip Planner"));
    WAIT_UNTIL(button->isEnabled());
    // The button is disabled while a request runs, and a disabled item loses the active focus, so
    // the focus has to be given back before the next key.
    button->forceActiveFocus();
    QTest::keyClick(&harness.window(), Qt::Key_Space);
    ASSERT_EQ(env.titles.requests.size(), before + 2);
    env.titles.answer(before + 1, QStringLiteral("Trip Planner"));
    WAIT_UNTIL(button->isEnabled());

    button->forceActiveFocus();
    QTest::keyClick(&harness.window(), Qt::Key_Return, Qt::ControlModifier);
    WAIT_UNTIL(closed.size() == 1);
    // Enter and Space each asked for one title. Ctrl+Enter added none: the focused button let the
    // key through, and the form was saved.
    EXPECT_EQ(env.titles.requests.size(), before + 2);
}

} // namespace
