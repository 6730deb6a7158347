#include "data/database/appdatabase.h"
#include "presentation/providers/promptlibrarystate.h"
#include "await.h"
#include "dialogharness.h"

#include <QSignalSpy>

using namespace quillon;
using test::await;

namespace {

class DialogViewTest : public ::testing::Test
{
protected:
    test::DialogEnvironment &env = test::sharedEnvironment();
    test::DialogHarness harness;

    QObject *find(const char *name) { return harness.window().findChild<QObject *>(QString::fromLatin1(name)); }

    void clickCentre(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, centre.toPoint());
    }

    qsizetype promptCount() { return await(env.container.database().getAllPrompts()).size(); }
};

TEST_F(DialogViewTest, EscapeClosesTheSaveDialogWhereverTheFocusIs)
{
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"));
    QSignalSpy closed(dialog, SIGNAL(closeRequested()));
    auto *title = qobject_cast<QQuickItem *>(find("titleField"));
    auto *content = qobject_cast<QQuickItem *>(find("contentField"));
    EXPECT_TRUE(content->hasActiveFocus());

    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    title->forceActiveFocus();
    QTest::keyClick(&harness.window(), Qt::Key_Escape);

    EXPECT_EQ(closed.size(), 2);
}

TEST_F(DialogViewTest, CtrlEnterSavesWhilePlainEnterBreaksTheLine)
{
    const qsizetype before = promptCount();
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"));
    QSignalSpy closed(dialog, SIGNAL(closeRequested()));

    QTest::keyClicks(&harness.window(), QStringLiteral("First line"));
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    QTest::keyClicks(&harness.window(), QStringLiteral("second"));
    QTest::keyClick(&harness.window(), Qt::Key_Return, Qt::ControlModifier);

    QTRY_COMPARE(closed.size(), 1);
    EXPECT_EQ(promptCount(), before + 1);
    EXPECT_EQ(find("contentField")->property("text").toString(), QStringLiteral("First line\nsecond"));
    EXPECT_EQ(env.container.toast().message(), QStringLiteral("Saved!"));
}

TEST_F(DialogViewTest, FolderFieldSuggestsExistingFoldersAndTakesAChoice)
{
    for (const char *name : {"Work", "Homework", "Personal"})
        (void)await(env.container.database().getOrCreateFolder(QString::fromLatin1(name)));
    QTRY_COMPARE(env.container.library().folders().valueOr({}).size() >= 3, true);
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"));
    auto *field = qobject_cast<QQuickItem *>(find("folderField"));
    QObject *list = find("folderSuggestionList");
    ASSERT_NE(list, nullptr);

    field->forceActiveFocus();
    QTest::keyClicks(&harness.window(), QStringLiteral("wor"));
    QTRY_VERIFY(list->property("opened").toBool());
    auto *rows = list->property("contentItem").value<QQuickItem *>();
    const QList<QQuickItem *> shown = rows->childItems();
    ASSERT_GE(shown.size(), 2);
    EXPECT_EQ(shown[0]->property("modelData").toString(), QStringLiteral("Work"));
    EXPECT_EQ(shown[1]->property("modelData").toString(), QStringLiteral("Homework"));

    // Enter hides the list and keeps what was typed.
    QTest::keyClick(&harness.window(), Qt::Key_Return);
    QTRY_VERIFY(!list->property("visible").toBool());
    auto *controller = dialog->property("controller").value<QObject *>();
    EXPECT_EQ(controller->property("folderName"), QVariant(QStringLiteral("wor")));

    // A click on a suggestion puts it into the field, which keeps the focus.
    QTest::keyClick(&harness.window(), Qt::Key_K);
    QTRY_VERIFY(list->property("opened").toBool());
    clickCentre(list->property("contentItem").value<QQuickItem *>()->childItems().value(1));
    QTRY_VERIFY(!list->property("visible").toBool());
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Homework"));
    EXPECT_EQ(controller->property("folderName"), QVariant(QStringLiteral("Homework")));
    EXPECT_TRUE(field->hasActiveFocus());
}

TEST_F(DialogViewTest, AStaleTitleAnswerNeverReachesTheTitleField)
{
    env.installModel();
    harness.show(QStringLiteral("SavePromptModal.qml"), {{QStringLiteral("initialContent"), QStringLiteral("Write a haiku about rain")}});
    auto *title = qobject_cast<QQuickItem *>(find("titleField"));
    EXPECT_TRUE(title->hasActiveFocus());
    const size_t automatic = env.titles.requests.size() - 1;

    clickCentre(qobject_cast<QQuickItem *>(find("generateTitleButton")));
    QTRY_COMPARE(env.titles.requests.size(), automatic + 2);
    EXPECT_FALSE(find("generateTitleButton")->property("enabled").toBool()); // busy

    env.titles.answer(automatic, QStringLiteral("Stale"));
    QTest::qWait(20);
    EXPECT_EQ(title->property("text").toString(), QString());

    env.titles.answer(automatic + 1, QStringLiteral("Rain Haiku"));
    QTRY_COMPARE(title->property("text").toString(), QStringLiteral("Rain Haiku"));
    EXPECT_TRUE(find("generateTitleButton")->property("enabled").toBool());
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

    QQuickItem *confirm = harness.show(QStringLiteral("DeleteConfirmationModal.qml"), {{QStringLiteral("prompt"), prompt}});
    QSignalSpy cancelled(confirm, SIGNAL(cancelled()));
    QTest::keyClick(&harness.window(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 1);
}

} // namespace
