/*
 * Renders the dialogs and toasts to PNG files, once for each colour set; no picture is compared
 * with a reference. Each test opens a dialog in its own harness window, brings it into the wanted
 * state and calls save, which grabs the scene and writes the file. The environment behind the
 * windows is shared by the whole test program, so the theme, folders, prompts and toasts of one
 * test are still there in the next.
 */
#include "core/theme/themenotifier.h"
#include "data/database/appdatabase.h"
#include "data/repositories/promptrepository.h"
#include "presentation/providers/promptlibrarystate.h"
#include "presentation/providers/promptvariant.h"
#include "await.h"
#include "dialogharness.h"
#include "screenshots.h"

#include <QDir>
#include <QQuickItemGrabResult>
#include <QSignalSpy>

using namespace quillon;
using test::await;

namespace {

class DialogScreenshots : public ::testing::TestWithParam<AppThemeOption>
{
protected:
    void SetUp() override
    {
        // The shared environment keeps the theme of the test before, so each test sets its own.
        env.container.themeNotifier().setTheme(GetParam());
        // A toast of an earlier picture would show in this one.
        WAIT_UNTIL(!env.container.toast().isVisible());
    }

    // The window's own grab is opaque offscreen; the content item's keeps the card's rounded,
    // translucent corners as the desktop would show them.
    void save(const QString &name)
    {
        // The grab takes the scene as it stands, so changes still under way get time to finish.
        QTest::qWait(450);
        // The grab is asynchronous: the result is null if it could not start, and its image is
        // there only after ready. A failed assertion here leaves save but not the calling test.
        auto grab = harness.window().contentItem()->grabToImage();
        ASSERT_TRUE(grab);
        QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
        ASSERT_TRUE(ready.wait());
        const QString directory = test::screenshotDirectory();
        QDir().mkpath(directory);
        // The edit dialog's picture, for example, is named "edit-" plus the theme's id, so the
        // colour sets don't overwrite each other.
        const QString path = QStringLiteral("%1/%2-%3.png").arg(directory, name, GetParam().id());
        EXPECT_TRUE(grab->image().save(path)) << qPrintable(path);
    }

    // Created once and reused by later tests and colour sets, as the database outlives them;
    // creating it per test would pile up copies.
    QVariantMap samplePrompt()
    {
        static std::optional<QVariantMap> prompt;
        if (!prompt) {
            const auto folder = await(env.container.database().getOrCreateFolder(QStringLiteral("Writing")));
            const auto id = await(env.container.promptRepository().createPrompt(
                QStringLiteral("You are a meticulous copy editor. Review the text below for grammar, clarity and "
                               "tone. Keep the author's voice, suggest at most five changes, and explain each one "
                               "in a single sentence.\n\nReturn the edited text first, then the list of changes."),
                QStringLiteral("Copy-edit a draft"), folder->id));
            prompt = toVariantMap(*await(env.container.database().getPrompt(id.value())));
        }
        return *prompt;
    }

    test::DialogEnvironment &env = test::sharedEnvironment();
    test::DialogHarness harness;
};

TEST_P(DialogScreenshots, SaveDialogEmpty)
{
    harness.show(QStringLiteral("SavePromptModal.qml"));
    save(QStringLiteral("save-empty"));
}

// The model is installed before the dialog opens with content, so that a title is requested.
TEST_P(DialogScreenshots, SaveDialogWithFolderSuggestions)
{
    env.installModel();
    for (const char *name : {"Work", "Homework", "Personal", "Networking"})
        (void)await(env.container.database().getOrCreateFolder(QString::fromLatin1(name)));
    // At least four, not exactly: the sample prompt's Writing folder may be there too. Folders not
    // yet loaded count as none.
    WAIT_UNTIL(env.container.library().folders().valueOr({}).size() >= 4);
    QQuickItem *dialog = harness.show(QStringLiteral("SavePromptModal.qml"),
                                      {{QStringLiteral("initialContent"),
                                        QStringLiteral("Summarise the meeting notes below into decisions, owners and "
                                                       "deadlines. Use a short bulleted list for each.")}});
    // The list of requests may still hold those of an earlier colour set, so the newest one is
    // answered.
    env.titles.answer(env.titles.requests.size() - 1, QStringLiteral("Meeting notes to action items"));
    WAIT_UNTIL(!dialog->property("controller").value<QObject *>()->property("generatingTitle").toBool());
    auto *field = harness.window().findChild<QQuickItem *>(QStringLiteral("folderField"));
    // The typed keys go to the window, which passes them to the focused item, so the folder field
    // needs the focus first.
    field->forceActiveFocus();
    test::typeText(harness.window(), QStringLiteral("wor"));
    save(QStringLiteral("save-suggestions"));
}

TEST_P(DialogScreenshots, EditDialog)
{
    harness.show(QStringLiteral("EditPromptModal.qml"), {{QStringLiteral("prompt"), samplePrompt()}});
    save(QStringLiteral("edit"));
}

TEST_P(DialogScreenshots, PreviewDialog)
{
    harness.show(QStringLiteral("PreviewPromptModal.qml"), {{QStringLiteral("prompt"), samplePrompt()}});
    save(QStringLiteral("preview"));
}

// Only pictures the question and never confirms it, so the shared sample prompt survives for other
// tests.
TEST_P(DialogScreenshots, DeleteConfirmation)
{
    harness.show(QStringLiteral("DeleteConfirmationModal.qml"), {{QStringLiteral("prompt"), samplePrompt()}});
    save(QStringLiteral("delete"));
}

TEST_P(DialogScreenshots, Toasts)
{
    harness.show(QStringLiteral("PreviewPromptModal.qml"), {{QStringLiteral("prompt"), samplePrompt()}});
    Toast &toast = env.container.toast();
    // Wrapped in functions so that each toast appears just before its own picture instead of all
    // at once.
    const std::pair<const char *, std::function<void()>> toasts[] = {
        {"toast-success", [&] { toast.show(QStringLiteral("Saved!")); }},
        {"toast-error", [&] { toast.showError(QStringLiteral("Failed to save prompt")); }},
        {"toast-warning", [&] { toast.showWarning(QStringLiteral("Folder name is too long")); }},
        {"toast-info", [&] { toast.showInfo(QStringLiteral("Prompt copied to clipboard")); }},
    };
    for (const auto &[name, showToast] : toasts) {
        showToast();
        save(QString::fromLatin1(name));
    }
}

// The theme's id becomes the test name's suffix, for which gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(ColourSets, DialogScreenshots, ::testing::ValuesIn(test::colourSets),
                         [](const auto &testInfo) { return testInfo.param.id().toStdString(); });

} // namespace
