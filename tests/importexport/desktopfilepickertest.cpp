// The file picker asks the desktop's portal on the session bus, and asks in its own way only when
// no portal could ask.
#include "presentation/importexport/desktopfilepicker.h"
#include "presentation/importexport/documentsfolder.h"

#include "await.h"
#include "scriptedpicker.h"
#include "standinfilechooserportal.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace quillon;
using test::StandInFileChooserPortal;

namespace {

// Holds a picker whose fallback dialog is scripted and counts how often it was asked. No portal is
// set up here, because each test decides whether one is on the bus and for how long.
class DesktopFilePickerTest : public ::testing::Test
{
protected:
    // Must stay declared before the picker, which is constructed from it.
    std::shared_ptr<test::ScriptedPicker> ownDialog = std::make_shared<test::ScriptedPicker>();
    DesktopFilePicker picker{ownDialog};
};

TEST_F(DesktopFilePickerTest, AnOpenQuestionGoesToThePortalWithItsTitleAndFilters)
{
    StandInFileChooserPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    // Portals answer with URIs, so the %20 has to be decoded before the path is handed on.
    portal.uris = {QStringLiteral("file:///home/ada/My%20prompts.md")};

    const auto path = test::await(picker.pickOpenFile(QStringLiteral("Import Prompts"), {QStringLiteral("md"), QStringLiteral("csv")}));

    EXPECT_EQ(path, QStringLiteral("/home/ada/My prompts.md"));
    ASSERT_EQ(portal.questions.size(), 1);
    const StandInFileChooserPortal::Question &question = portal.questions.constFirst();
    EXPECT_EQ(question.method, QStringLiteral("OpenFile"));
    EXPECT_EQ(question.title, QStringLiteral("Import Prompts"));
    // The picker takes bare extensions and turns them into glob patterns for the portal, md
    // becoming *.md.
    EXPECT_EQ(question.filterPatterns, (QStringList{QStringLiteral("*.md"), QStringLiteral("*.csv")}));
    EXPECT_TRUE(question.options.value(QStringLiteral("modal")).toBool());
    // The portal takes the folder as a byte array in the file system's encoding, ended by a null
    // byte, and not as a string.
    EXPECT_EQ(question.options.value(QStringLiteral("current_folder")).toByteArray(), QFile::encodeName(documentsFolder()) + '\0');
    EXPECT_EQ(ownDialog->questions, 0);
}

TEST_F(DesktopFilePickerTest, ASaveQuestionSuggestsTheNameAndABareAnswerGetsTheExtension)
{
    struct Case
    {
        QString uri;
        QString expected;
    };
    // An extension is added only if the file name itself has none. In /tmp/v1.2/library the dot
    // belongs to a folder, so .md is still added, while library.txt keeps the ending the user
    // typed.
    for (const Case &c : {Case{QStringLiteral("file:///tmp/library"), QStringLiteral("/tmp/library.md")},
                          Case{QStringLiteral("file:///tmp/library.txt"), QStringLiteral("/tmp/library.txt")},
                          Case{QStringLiteral("file:///tmp/v1.2/library"), QStringLiteral("/tmp/v1.2/library.md")}}) {
        StandInFileChooserPortal portal;
        ASSERT_TRUE(portal.isRegistered());
        portal.uris = {c.uri};
        const auto path = test::await(picker.pickSaveFile(QStringLiteral("Export Prompts"), QStringLiteral("md"),
                                                          QStringLiteral("quillon-export-2026-12-15.md")));
        EXPECT_EQ(path, c.expected) << c.uri.toStdString();
        ASSERT_EQ(portal.questions.size(), 1);
        EXPECT_EQ(portal.questions.constFirst().method, QStringLiteral("SaveFile"));
        EXPECT_EQ(portal.questions.constFirst().options.value(QStringLiteral("current_name")).toString(),
                  QStringLiteral("quillon-export-2026-12-15.md"));
    }
    EXPECT_EQ(ownDialog->questions, 0);
}

TEST_F(DesktopFilePickerTest, ACancelInThePortalIsTheAnswer)
{
    StandInFileChooserPortal portal;
    ASSERT_TRUE(portal.isRegistered());
    // In the portal's protocol 1 means that the user cancelled. That is a full answer, so the
    // program's own dialog must not open after it.
    portal.response = 1;

    EXPECT_EQ(test::await(picker.pickOpenFile(QStringLiteral("Import Prompts"), {QStringLiteral("md")})), std::nullopt);
    EXPECT_EQ(portal.questions.size(), 1);
    EXPECT_EQ(ownDialog->questions, 0);
}

TEST_F(DesktopFilePickerTest, WithoutAPortalThatCanAskTheProgramAsksItself)
{
    ownDialog->answer = QStringLiteral("/home/ada/chosen.md");
    // Each call puts the same question again, so only the state of the bus differs between the
    // three rounds.
    const auto askOnce = [&] { return test::await(picker.pickOpenFile(QStringLiteral("Import Prompts"), {QStringLiteral("md")})); };

    EXPECT_EQ(askOnce(), QStringLiteral("/home/ada/chosen.md")) << "no portal on the bus";
    {
        StandInFileChooserPortal portal;
        // Response 2 means the dialogue ended in some other way than by the user's choice or
        // cancel, so unlike 1 it leads to the program's own dialog.
        portal.response = 2;
        EXPECT_EQ(askOnce(), QStringLiteral("/home/ada/chosen.md")) << "the portal could not show its dialog";
    }
    {
        StandInFileChooserPortal portal;
        // The portal vanishes with the question still open. The picker has to notice this, or the
        // await would have no answer to wait for.
        portal.reply = StandInFileChooserPortal::Reply::leaveTheBus;
        EXPECT_EQ(askOnce(), QStringLiteral("/home/ada/chosen.md")) << "the portal left before answering";
    }
    // One question for each of the three rounds: none was lost and none was asked twice.
    EXPECT_EQ(ownDialog->questions, 3);
}

} // namespace
