/*
 * Tests the controllers behind the save and edit dialogs without any QML. A test fills in the
 * fields, calls an action such as save, title generation or enhancement, and then reads the
 * database, toast, telemetry, clipboard or signals. Each test has its own environment, so the
 * database starts empty, exact counts can be expected, and title requests are numbered from 0.
 * await() runs a task to its end, while QTest::qWait(0) just lets the event loop deliver an answer
 * that should be ignored.
 */
#include "data/database/appdatabase.h"
#include "data/repositories/promptrepository.h"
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

class PromptFormTest : public ::testing::Test
{
protected:
    // Reads back the one prompt the test should have stored. GoogleTest's ASSERT macros can't be
    // used in a function that returns a value, so a wrong count is noted with EXPECT, and value(0)
    // yields an empty Prompt if nothing was stored.
    Prompt onlyPrompt()
    {
        const QList<Prompt> prompts = await(env.container.database().getAllPrompts());
        EXPECT_EQ(prompts.size(), 1);
        return prompts.value(0);
    }

    // Gives no name both for a prompt without a folder and for a folder id that is not in the
    // database.
    std::optional<QString> folderNameOf(const Prompt &prompt)
    {
        if (!prompt.folderId)
            return std::nullopt;
        const auto folder = await(env.container.database().getFolder(*prompt.folderId));
        return folder ? std::optional(folder->name) : std::nullopt;
    }

    Toast &toast() { return env.container.toast(); }

    test::DialogEnvironment env;
};

// What the user types into the folder field, and the name of the folder the prompt should end up
// in; nullopt means no folder.
struct FolderCase
{
    const char *typed;
    std::optional<QString> expectedFolder;
};

// GoogleTest finds this by its name and uses it to show the case in its messages.
void PrintTo(const FolderCase &c, std::ostream *os) { *os << '"' << c.typed << '"'; }

class SaveFolderTest : public PromptFormTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(SaveFolderTest, SavesIntoTheNamedFolderCreatingItWhenMissing)
{
    (void)await(env.container.database().getOrCreateFolder(QStringLiteral("Work")));
    SavePromptController save(env.services());
    QSignalSpy closed(&save, &PromptFormController::closeRequested);
    // The spaces and the line break around content and title must be gone in the stored prompt.
    save.setContent(QStringLiteral("  Summarise this thread\n"));
    save.setTitle(QStringLiteral(" Thread summary "));
    save.setFolderName(QString::fromUtf8(GetParam().typed));

    await(save.save());

    const Prompt saved = onlyPrompt();
    EXPECT_EQ(saved.content, QStringLiteral("Summarise this thread"));
    EXPECT_EQ(saved.title, QStringLiteral("Thread summary"));
    // Compares the folder's stored name, so a match with the existing "Work" must keep that
    // spelling.
    EXPECT_EQ(folderNameOf(saved), GetParam().expectedFolder);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(toast().message(), QStringLiteral("Saved!"));
    EXPECT_EQ(toast().type(), Toast::Type::success);
    EXPECT_EQ(env.telemetry->count(QStringLiteral("prompt_created")), 1);
}

// "  work " is trimmed and matched without regard to case, so it lands in the existing "Work".
// "Side project" does not exist yet and is created. Blank and empty names mean no folder.
INSTANTIATE_TEST_SUITE_P(Folders, SaveFolderTest,
                         ::testing::Values(FolderCase{"Work", QStringLiteral("Work")},
                                           FolderCase{"  work ", QStringLiteral("Work")},
                                           FolderCase{"Side project", QStringLiteral("Side project")},
                                           FolderCase{"   ", std::nullopt},
                                           FolderCase{"", std::nullopt}));

TEST_F(PromptFormTest, ASecondSaveWhileOneRunsSavesNothing)
{
    SavePromptController save(env.services());
    QSignalSpy closed(&save, &PromptFormController::closeRequested);
    save.setContent(QStringLiteral("Summarise this thread"));

    // Runs until its first suspension and is then left waiting, which keeps isSaving() true for
    // the second call.
    QCoro::Task<> first = save.save();
    EXPECT_TRUE(save.isSaving());
    await(save.save()); // the double click's second half
    // Finishes the first save, the one that writes the prompt.
    await(std::move(first));

    EXPECT_EQ(await(env.container.database().getAllPrompts()).size(), 1);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(save.isSaving());
}

TEST_F(PromptFormTest, ASaveTheDialogClosesOnStillWritesThePromptIntoItsNewFolder)
{
    // On the heap, so that the test can destroy it in the middle of a save.
    auto *save = new SavePromptController(env.services());
    save->setContent(QStringLiteral("Summarise this thread"));
    save->setFolderName(QStringLiteral("Threads"));

    // The save is under way but not finished when the controller is deleted on the next line.
    QCoro::Task<> saving = save->save();
    delete save; // Escape while the folder is being created
    // The coroutine outlives its controller, so after a suspension it must not depend on the
    // controller still being there. Both the prompt and its new folder have to be written all the
    // same.
    await(std::move(saving));

    EXPECT_EQ(folderNameOf(onlyPrompt()), QStringLiteral("Threads"));
    EXPECT_EQ(toast().message(), QStringLiteral("Saved!"));
}

TEST_F(PromptFormTest, BlankContentSavesNothingAndSaysNothing)
{
    SavePromptController save(env.services());
    QSignalSpy closed(&save, &PromptFormController::closeRequested);
    // Nothing is left of this after trimming. The title set below does not make up for missing
    // content.
    save.setContent(QStringLiteral(" \n\t "));
    save.setTitle(QStringLiteral("A title"));

    await(save.save());

    EXPECT_TRUE(await(env.container.database().getAllPrompts()).isEmpty());
    EXPECT_FALSE(toast().isVisible());
    EXPECT_EQ(closed.size(), 0);
}

TEST_F(PromptFormTest, ARefusedSaveShowsTheReasonAndKeepsTheDialogOpen)
{
    SavePromptController save(env.services());
    QSignalSpy closed(&save, &PromptFormController::closeRequested);
    // Long enough for the save to be refused.
    save.setContent(QString(60000, QLatin1Char('x')));

    await(save.save());

    EXPECT_EQ(closed.size(), 0);
    EXPECT_EQ(toast().type(), Toast::Type::error);
    EXPECT_FALSE(toast().message().isEmpty());
    // The text stays in the form at full length, so the user can shorten it and try again.
    EXPECT_EQ(save.content().size(), 60000);
}

TEST_F(PromptFormTest, HasContentFollowsTheTrimmedContentAndSignalsOnlyFlips)
{
    SavePromptController save(env.services());
    QSignalSpy flips(&save, &PromptFormController::hasContentChanged);

    // From the empty start, "  " changes nothing, "a" flips to true, "ab" and " ab " keep it, "\n"
    // flips back to false and "" keeps that: two signals for six changes.
    for (const char *content : {"  ", "a", "ab", " ab ", "\n", ""})
        save.setContent(QString::fromUtf8(content));

    EXPECT_EQ(flips.size(), 2);
    EXPECT_FALSE(save.hasContent());
}

TEST_F(PromptFormTest, OnlyTheLatestTitleRequestIsApplied)
{
    SavePromptController save(env.services());
    save.setContent(QStringLiteral("  Review this pull request  "));

    // The second request replaces the first, though both stay open in the strategy and can be
    // answered separately.
    save.generateTitle(true);
    save.generateTitle(true);
    ASSERT_EQ(env.titles.requests.size(), 2u);
    // The strategy gets the trimmed content, not the text as typed.
    EXPECT_EQ(env.titles.requests[0], QStringLiteral("Review this pull request"));

    env.titles.answer(0, QStringLiteral("Stale title"));
    // Lets the outdated answer arrive, so that the checks below show it was dropped and not just
    // late.
    QTest::qWait(0);
    EXPECT_EQ(save.title(), QString());
    // The busy state belongs to the latest request; an answer to an older one must not end it.
    EXPECT_TRUE(save.isGeneratingTitle());

    env.titles.answer(1, QStringLiteral("Review Pull Request"));
    WAIT_UNTIL((save.title()) == (QStringLiteral("Review Pull Request")));
    EXPECT_FALSE(save.isGeneratingTitle());
}

TEST_F(PromptFormTest, SavingDuringATitleRequestKeepsTheTypedTitleAndDropsTheLateOne)
{
    SavePromptController save(env.services());
    save.setContent(QStringLiteral("Translate to French"));
    save.generateTitle(true);
    save.setTitle(QStringLiteral("Typed"));

    await(save.save());
    // The save alone ends the title request, before any answer has come.
    EXPECT_FALSE(save.isGeneratingTitle());
    env.titles.answer(0, QStringLiteral("Late"));
    // Gives the late title a chance to overwrite the typed one, in the form or in the database.
    QTest::qWait(0);

    EXPECT_EQ(onlyPrompt().title, QStringLiteral("Typed"));
    EXPECT_EQ(save.title(), QStringLiteral("Typed"));
}

// An error from the title strategy and the message the user should see for it.
struct TitleFailureCase
{
    const char *name;
    std::exception_ptr error;
    QString message;
};

void PrintTo(const TitleFailureCase &c, std::ostream *os) { *os << c.name; }

class TitleFailureTest : public PromptFormTest, public ::testing::WithParamInterface<TitleFailureCase> {};

TEST_P(TitleFailureTest, AFailedRequestSaysWhyUnlessItWasTheQuietOne)
{
    // Both rounds share one environment, so the loud request has index 0 and the quiet one index
    // 1, and the toast of the first round may still be showing in the second.
    for (const bool showErrorToast : {true, false}) {
        SCOPED_TRACE(showErrorToast);
        SavePromptController save(env.services());
        save.setContent(QStringLiteral("Plan a trip"));
        const size_t request = env.titles.requests.size();
        // A new spy for each round counts just the toast changes of that round.
        const auto errors = QSharedPointer<QSignalSpy>::create(&toast(), &Toast::changed);

        save.generateTitle(showErrorToast);
        env.titles.fail(request, GetParam().error);
        WAIT_UNTIL(!save.isGeneratingTitle());

        if (showErrorToast) {
            EXPECT_EQ(toast().type(), Toast::Type::error);
            EXPECT_EQ(toast().message(), GetParam().message);
        } else {
            // Counts changes instead of asking whether a toast is visible, because the one from
            // the loud round may not have gone yet.
            EXPECT_EQ(errors->size(), 0);
        }
    }
}

// A missing model and a timeout have messages of their own. The inference error gets the general
// one, and its internal text, "model returned an empty title", is not shown to the user.
INSTANTIATE_TEST_SUITE_P(
    Failures, TitleFailureTest,
    ::testing::Values(
        TitleFailureCase{"noModel",
                         std::make_exception_ptr(ModelNotAvailableException(ModelNotAvailableCause::missing, std::nullopt)),
                         QStringLiteral("No local model is available. Open Settings to pick or reinstall one.")},
        TitleFailureCase{"timeout", std::make_exception_ptr(InferenceTimeoutException(std::chrono::seconds(30))),
                         QStringLiteral("The local model took too long to name this. Try again.")},
        TitleFailureCase{"empty", std::make_exception_ptr(InferenceErrorException(QStringLiteral("model returned an empty title"))),
                         QStringLiteral("Could not generate a title. Please try again.")}));

TEST_F(PromptFormTest, AnswerForADialogThatIsGoneTouchesNothing)
{
    auto save = std::make_unique<SavePromptController>(env.services());
    save->setContent(QStringLiteral("Draft an email"));
    save->generateTitle(true);
    // Destroys the controller while its title request is still open.
    save.reset();

    // The request was made with error toasts on, so a controller that was still there would report
    // this failure.
    env.titles.fail(0, std::make_exception_ptr(InferenceTimeoutException(std::chrono::seconds(30))));
    QTest::qWait(0);

    EXPECT_FALSE(toast().isVisible());
}

TEST_F(PromptFormTest, OpeningWithContentAsksForATitleQuietlyOnlyWithAModel)
{
    SavePromptController withoutModel(env.services());
    // The content is taken over, but without an installed model no title is asked for.
    withoutModel.open(QStringLiteral("Explain monads"));
    EXPECT_TRUE(env.titles.requests.empty());
    EXPECT_TRUE(withoutModel.hasContent());

    env.installModel();
    SavePromptController blank(env.services());
    // A model alone is not enough either: blank content has nothing to name.
    blank.open(QStringLiteral("   "));
    EXPECT_TRUE(env.titles.requests.empty());

    SavePromptController save(env.services());
    save.open(QStringLiteral("Explain monads"));
    ASSERT_EQ(env.titles.requests.size(), 1u);
    // Attached after opening, so it sees only what the failure below causes.
    QSignalSpy toasts(&toast(), &Toast::changed);
    env.titles.fail(0, std::make_exception_ptr(ModelNotAvailableException(ModelNotAvailableCause::missing, std::nullopt)));
    WAIT_UNTIL(!save.isGeneratingTitle());
    // Nobody pressed a button for this request, so its failure stays silent.
    EXPECT_EQ(toasts.size(), 0);
}

TEST_F(PromptFormTest, CopyPromptCopiesTheUntrimmedContentOnlyWhenThereIsSome)
{
    SavePromptController save(env.services());
    save.setContent(QStringLiteral("  \n "));
    save.copyPrompt();
    EXPECT_TRUE(env.clipboard.copied.isEmpty());
    EXPECT_FALSE(toast().isVisible());

    // The copy keeps the spaces and the line break, unlike a save, which trims them.
    save.setContent(QStringLiteral("  keep my spaces \n"));
    save.copyPrompt();
    EXPECT_EQ(env.clipboard.copied, QStringList{QStringLiteral("  keep my spaces \n")});
    EXPECT_EQ(toast().type(), Toast::Type::info);
    EXPECT_EQ(toast().message(), QStringLiteral("Prompt copied to clipboard"));
}

class EditFormTest : public PromptFormTest
{
protected:
    // Stores a prompt, uses it once and returns it in the map form that open() takes. An empty
    // folder name stores it without a folder.
    QVariantMap storedPrompt(const QString &folder)
    {
        std::optional<qint64> folderId;
        if (!folder.isEmpty())
            folderId = await(env.container.database().getOrCreateFolder(folder))->id;
        const auto id = await(env.container.promptRepository().createPrompt(QStringLiteral("Original content"),
                                                                            QStringLiteral("Original"), folderId));
        (void)await(env.container.promptRepository().incrementUsage(id.value()));
        // Read back after the use was counted, so the map carries the updated usage.
        return toVariantMap(*await(env.container.database().getPrompt(id.value())));
    }

    // The folder name is looked up asynchronously after open(), so this waits until it is there
    // before a test reads or changes the form.
    void openAndLoad(EditPromptController &edit, const QVariantMap &prompt)
    {
        edit.open(prompt);
        WAIT_UNTIL(edit.isFolderLoaded());
    }
};

TEST_F(EditFormTest, StartsFromThePromptAndItsFolder)
{
    EditPromptController edit(env.services());
    openAndLoad(edit, storedPrompt(QStringLiteral("Work")));

    EXPECT_EQ(edit.title(), QStringLiteral("Original"));
    EXPECT_EQ(edit.content(), QStringLiteral("Original content"));
    EXPECT_EQ(edit.folderName(), QVariant(QStringLiteral("Work")));
    EXPECT_TRUE(edit.hasContent());
    EXPECT_TRUE(env.titles.requests.empty());
}

TEST_F(EditFormTest, SavingKeepsUsageAndDerivesABlankTitle)
{
    const QVariantMap prompt = storedPrompt(QStringLiteral("Work"));
    // The state before the edit, to compare usage and times with afterwards.
    const Prompt before = promptFromVariantMap(prompt);
    EditPromptController edit(env.services());
    QSignalSpy closed(&edit, &PromptFormController::closeRequested);
    openAndLoad(edit, prompt);
    // A blank title is replaced by one made from the content.
    edit.setTitle(QStringLiteral("   "));
    // The first line becomes 60 letters long, too long for a title, and the outer spaces are there
    // to be trimmed.
    edit.setContent(QStringLiteral("  %1\nsecond line ").arg(QString(60, QLatin1Char('w'))));
    // A null folder name takes the prompt out of its folder.
    edit.setFolderName(QVariant::fromValue(nullptr));

    await(edit.save());

    const Prompt after = onlyPrompt();
    // The title comes from the first line alone and is cut to 50 characters: 47 letters and three
    // dots.
    EXPECT_EQ(after.title, QString(47, QLatin1Char('w')) + QStringLiteral("..."));
    EXPECT_EQ(after.content, QString(60, QLatin1Char('w')) + QStringLiteral("\nsecond line"));
    EXPECT_EQ(after.folderId, std::nullopt);
    // The prompt was used once before the edit, so a save that reset usage or times would show up
    // here.
    EXPECT_EQ(after.usageCount, before.usageCount);
    EXPECT_EQ(after.createdAt, before.createdAt);
    EXPECT_EQ(after.lastUsedAt, before.lastUsedAt);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(toast().message(), QStringLiteral("Updated!"));
    EXPECT_EQ(env.telemetry->count(QStringLiteral("prompt_edited")), 1);
}

TEST_F(EditFormTest, SavingAPromptDeletedMeanwhileIsReportedAsAFailure)
{
    const QVariantMap prompt = storedPrompt(QString());
    EditPromptController edit(env.services());
    QSignalSpy closed(&edit, &PromptFormController::closeRequested);
    // The form is loaded first and the prompt deleted after, so the save has nothing left to
    // update.
    openAndLoad(edit, prompt);
    (void)await(env.container.promptRepository().deletePrompt(prompt.value(QStringLiteral("id")).toLongLong()));

    await(edit.save());

    // The dialog stays open, so the text in it is not lost.
    EXPECT_EQ(closed.size(), 0);
    EXPECT_EQ(toast().type(), Toast::Type::error);
    EXPECT_EQ(toast().message(), QStringLiteral("Failed to update"));
    EXPECT_EQ(env.telemetry->count(QStringLiteral("prompt_edited")), 0);
}

TEST_F(EditFormTest, EnhancementSavedToTheLibraryIsANewPromptAndTheFormStays)
{
    const QVariantMap prompt = storedPrompt(QString());
    EditPromptController edit(env.services());
    QSignalSpy modes(&edit, &PromptFormController::enhancementModeChanged);
    openAndLoad(edit, prompt);

    edit.enhance();
    ASSERT_TRUE(edit.isEnhancing());
    // The enhancement starts from the content of the form.
    EXPECT_EQ(edit.enhancement()->conversation().originalPrompt(), QStringLiteral("Original content"));
    await(edit.saveEnhancementToLibrary(QStringLiteral("Enhanced content")));

    EXPECT_FALSE(edit.isEnhancing());
    EXPECT_EQ(toast().message(), QStringLiteral("Saved to library!"));
    const QList<Prompt> prompts = await(env.container.database().getAllPrompts());
    // The original and the new one: the enhanced text was added and did not replace anything.
    ASSERT_EQ(prompts.size(), 2);
    EXPECT_TRUE(std::any_of(prompts.cbegin(), prompts.cend(), [](const Prompt &p) {
        return p.content == QStringLiteral("Original content") && p.title == QStringLiteral("Original");
    }));
    // The form still holds the original text, ready for further editing.
    EXPECT_EQ(edit.content(), QStringLiteral("Original content"));
    // One signal on entering the mode and one on leaving it. The first index picks the signal, the
    // second its argument.
    ASSERT_EQ(modes.size(), 2);
    EXPECT_EQ(modes[0][0].toBool(), true);
    EXPECT_EQ(modes[1][0].toBool(), false);
}

TEST_F(PromptFormTest, AcceptedEnhancementReplacesTheContentWithoutSaving)
{
    SavePromptController save(env.services());
    save.setContent(QStringLiteral("  rough\n"));
    save.enhance();
    ASSERT_TRUE(save.isEnhancing());
    // The enhancement works on the trimmed text, "rough", while the form held it with spaces and a
    // line break.
    EXPECT_EQ(save.enhancement()->conversation().originalPrompt(), QStringLiteral("rough"));
    save.acceptEnhancement(QStringLiteral("polished"));

    EXPECT_EQ(save.content(), QStringLiteral("polished"));
    EXPECT_FALSE(save.isEnhancing());
    // Accepting changes only the form; the prompt is stored when the user saves.
    EXPECT_TRUE(await(env.container.database().getAllPrompts()).isEmpty());
}

TEST_F(PromptFormTest, EnhanceOnBlankContentOpensNothing)
{
    SavePromptController save(env.services());
    QSignalSpy modes(&save, &PromptFormController::enhancementModeChanged);
    save.setContent(QStringLiteral(" \n "));

    save.enhance();

    EXPECT_FALSE(save.isEnhancing());
    // The mode was never entered, not even for a moment.
    EXPECT_EQ(modes.size(), 0);
}

} // namespace
