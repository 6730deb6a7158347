/*
 * Checks TextInsertionService against a scripted host and a clipboard that only takes notes. The
 * operations with a boolean answer share one parameterised suite; the others have tests of their
 * own. Inserting text is a sequence in which order counts: copy, bring the previous application
 * back, paste, and stop at the first step that fails. Errors from the host come back as false or
 * no text plus one log line, so most tests check the result and the log together. The last test
 * uses the real ClipboardService.
 */
#include "await.h"
#include "scriptedhost.h"

#include "channels/channelmessenger.h"
#include "core/services/clipboardservice.h"
#include "core/services/textinsertionservice.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace quillon;
using channels::ChannelError;
using channels::EncodableValue;
using channels::MethodResult;

namespace {

/// Remembers what was copied instead of touching the system clipboard.
class RecordingClipboard final : public ClipboardService
{
public:
    void copyToClipboard(const QString &text) override { copied << text; }
    std::optional<QString> getFromClipboard() const override
    {
        // Like the real service, tells "nothing copied" from an empty string, which would be
        // returned as a value.
        return copied.isEmpty() ? std::nullopt : std::optional(copied.last());
    }

    // Keeps every copy in order, so a test can see a text that was copied twice or too early.
    QStringList copied;
};

class TextInsertionServiceTest : public ::testing::Test
{
protected:
    // The one error the tests script; failureText() is the same error as the log prints it, and
    // the two have to change together.
    static MethodResult failure() { return MethodResult::failure({QStringLiteral("BOOM"), QStringLiteral("host broke"), {}}); }
    static QString failureText() { return QStringLiteral("error(BOOM, \"host broke\", null)"); }

    channels::ChannelMessenger messenger;
    test::ScriptedHost host{messenger.hostSide(), QStringLiteral("com.quillon/text_insertion")};
    RecordingClipboard clipboard;
    // Comes last because it is built on the messenger and the clipboard above, which therefore
    // outlive it.
    TextInsertionService service{messenger.appSide(), clipboard};
};

/// One operation with a boolean answer, its channel method and the line it logs on failure.
struct BoolOperation
{
    const char *method;
    // Only the fixed beginning of the line; the text of the error follows it directly, so the
    // trailing space belongs to it.
    const char *errorLine;
    // A pointer to the member function, so one test body can run any of the operations on the
    // fixture's service.
    QCoro::Task<bool> (TextInsertionService::*run)();
};
// GoogleTest finds this by its name and namespace, and then shows a failing parameter by its
// method instead of as raw bytes.
void PrintTo(const BoolOperation &operation, std::ostream *os) { *os << operation.method; }

class BooleanOperations : public TextInsertionServiceTest, public ::testing::WithParamInterface<BoolOperation>
{
protected:
    // The outer parentheses are needed: a call binds tighter than .*, so without them the compiler
    // would try to call run itself.
    bool run() { return test::await((service.*GetParam().run)()); }
    // Inserting under an existing key replaces the value, so a test can change the answer between
    // rounds.
    void answer(MethodResult result) { host.answers.insert(QString::fromLatin1(GetParam().method), std::move(result)); }
};

} // namespace

TEST_P(BooleanOperations, AnswerTheHostsBooleanAndFalseForAnythingElse)
{
    // Anything other than a true boolean has to read as false. The string "yes" is the case that a
    // loose conversion could turn into true.
    const struct
    {
        const char *name;
        MethodResult answer;
        bool expected;
    } cases[] = {
        {"true", MethodResult::success(true), true},
        {"false", MethodResult::success(false), false},
        {"null reads as false", MethodResult::success(), false},
        {"not a boolean", MethodResult::success(QStringLiteral("yes")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.answer);
        // A fresh log for each case, installed before the operation runs, so a line from one case
        // cannot be blamed on another.
        test::CapturedLog log;
        EXPECT_EQ(run(), c.expected);
        EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(u'\n').toStdString();
    }
    // Four cases, four calls: every run asked the host once and none was repeated or answered from
    // memory.
    EXPECT_EQ(host.methods(), QStringList(4, QString::fromLatin1(GetParam().method)));
}

TEST_P(BooleanOperations, LogAChannelErrorAndAnswerFalse)
{
    // Covers both ways a call can fail: the host reports an error, or it does not know the method.
    for (const auto &[result, text] : {std::pair{failure(), failureText()},
                                       std::pair{MethodResult::notImplemented(), QStringLiteral("notImplemented")}}) {
        answer(result);
        test::CapturedLog log;
        EXPECT_FALSE(run());
        // Comparing the whole list also rules out a second line for the same failure.
        EXPECT_EQ(log.lines, QStringList{QString::fromLatin1(GetParam().errorLine) + text});
    }
}

// The last argument names each test after its channel method. GoogleTest wants such names unique
// and made of letters, digits and underscores, which a new entry has to respect.
INSTANTIATE_TEST_SUITE_P(
    TextInsertionService, BooleanOperations,
    ::testing::Values(BoolOperation{"activatePreviousApp", "Error activating previous app: ", &TextInsertionService::activatePreviousApp},
                      BoolOperation{"simulateCopy", "Error simulating copy: ", &TextInsertionService::simulateCopy},
                      BoolOperation{"checkAccessibility", "Error checking accessibility: ", &TextInsertionService::checkAccessibility}),
    [](const auto &testParam) { return std::string(testParam.param.method); });

TEST_F(TextInsertionServiceTest, OperationsWithoutAnswerLogTheirOwnLine)
{
    host.answers.insert(QStringLiteral("savePreviousApp"), failure());
    host.answers.insert(QStringLiteral("requestAccessibility"), failure());
    test::CapturedLog log;
    // There is no result to check here, so the log is the only trace of the failure. That the
    // second operation still reaches the host shows that the first failure did not escape.
    test::await(service.savePreviousApp());
    test::await(service.requestAccessibility());
    EXPECT_EQ(log.lines, (QStringList{QStringLiteral("Error saving previous app: ") + failureText(),
                                      QStringLiteral("Error requesting accessibility: ") + failureText()}));
    EXPECT_EQ(host.methods(), (QStringList{QStringLiteral("savePreviousApp"), QStringLiteral("requestAccessibility")}));
}

TEST_F(TextInsertionServiceTest, SelectedTextIsTheHostsStringOrNone)
{
    const QString method = QStringLiteral("getSelectedTextFromTerminal");
    host.answers.insert(method, MethodResult::success(QStringLiteral("git status")));
    EXPECT_EQ(test::await(service.getSelectedTextFromTerminal()), QStringLiteral("git status"));
    // A success without a value means nothing is selected. It gives the same result as a failure,
    // but only the failure's log line is checked below.
    host.answers.insert(method, MethodResult::success());
    EXPECT_EQ(test::await(service.getSelectedTextFromTerminal()), std::nullopt);

    host.answers.insert(method, failure());
    test::CapturedLog log;
    EXPECT_EQ(test::await(service.getSelectedTextFromTerminal()), std::nullopt);
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("Error getting selected text from terminal: ") + failureText()});
}

TEST_F(TextInsertionServiceTest, InsertTextCopiesActivatesWaitsThenPastes)
{
    host.answers.insert(QStringLiteral("activatePreviousApp"), MethodResult::success(true));
    host.answers.insert(QStringLiteral("simulatePaste"), MethodResult::success(true));
    // One entry per host call, holding what had been copied by then. This is how the test proves
    // that the copy came before the activation and not merely before the end.
    QStringList copiedAtEachCall;
    QElapsedTimer sinceActivation;
    // Stays at -1 unless a call other than the activation arrives.
    qint64 settleMs = -1;
    // Runs inside the host before it answers. It captures local variables by reference, so the
    // host must not be called after this test's body has ended.
    host.onCall = [&](const channels::MethodCall &call) {
        copiedAtEachCall << clipboard.copied.join(u'|');
        if (call.method == QLatin1String("activatePreviousApp"))
            sinceActivation.start();
        else
            settleMs = sinceActivation.elapsed();
    };

    test::CapturedLog log;
    EXPECT_TRUE(test::await(service.insertText(QStringLiteral("Summarise this thread"))));
    EXPECT_EQ(host.methods(), (QStringList{QStringLiteral("activatePreviousApp"), QStringLiteral("simulatePaste")}));
    // The text was on the clipboard before the application came back.
    EXPECT_EQ(copiedAtEachCall, QStringList(2, QStringLiteral("Summarise this thread")));
    EXPECT_TRUE(log.lines.isEmpty());
    // The pause goes into the test report as a figure and is not compared with a limit, so a slow
    // machine cannot fail the test.
    RecordProperty("activation_to_paste_ms", static_cast<int>(settleMs));
}

TEST_F(TextInsertionServiceTest, AReplacementTellsTheHostWhatItReplaces)
{
    host.answers.insert(QStringLiteral("activatePreviousApp"), MethodResult::success(true));
    host.answers.insert(QStringLiteral("simulatePaste"), MethodResult::success(true));
    EXPECT_TRUE(test::await(service.replaceSelection(QStringLiteral("polished"), QStringLiteral("rough"))));
    // An insertion after a replacement: what was replaced must not linger and be sent along with
    // this paste.
    EXPECT_TRUE(test::await(service.insertText(QStringLiteral("a prompt"))));
    // Has to stop the test on a mismatch, since the lines below index into the recorded calls.
    // Positions 1 and 3 are the two pastes.
    ASSERT_EQ(host.methods(), (QStringList{QStringLiteral("activatePreviousApp"), QStringLiteral("simulatePaste"),
                                           QStringLiteral("activatePreviousApp"), QStringLiteral("simulatePaste")}));
    EXPECT_EQ(host.calls.at(1).arguments, EncodableValue(channels::EncodableMap{{QStringLiteral("replacing"), QStringLiteral("rough")}}));
    EXPECT_EQ(host.calls.at(3).arguments, EncodableValue());
    EXPECT_EQ(clipboard.copied, (QStringList{QStringLiteral("polished"), QStringLiteral("a prompt")}));
}

TEST_F(TextInsertionServiceTest, InsertTextStopsBeforePastingWhenTheApplicationDoesNotComeBack)
{
    // Refused, answered without a value, and failed: all three count as the application not being
    // back.
    for (const MethodResult &activation : {MethodResult::success(false), MethodResult::success(), failure()}) {
        // Calls and copies pile up across rounds, so they are emptied for the exact comparisons
        // below.
        host.calls.clear();
        clipboard.copied.clear();
        host.answers.insert(QStringLiteral("activatePreviousApp"), activation);
        test::CapturedLog log;
        EXPECT_FALSE(test::await(service.insertText(QStringLiteral("keep me"))));
        EXPECT_EQ(host.methods(), QStringList{QStringLiteral("activatePreviousApp")});
        // The text stays copied although nothing was pasted, so the user can still paste it by
        // hand.
        EXPECT_EQ(clipboard.copied, QStringList{QStringLiteral("keep me")});
        // Looks at the last line only, because a failed activation may log its own error before
        // it.
        EXPECT_EQ(log.lines.last(), QStringLiteral("Failed to activate previous app"));
    }
}

TEST_F(TextInsertionServiceTest, InsertTextReportsAPasteTheHostCouldNotPost)
{
    host.answers.insert(QStringLiteral("activatePreviousApp"), MethodResult::success(true));
    // The host answered properly but could not paste. That is not a channel error, yet the result
    // must be false all the same.
    host.answers.insert(QStringLiteral("simulatePaste"), MethodResult::success(false));
    EXPECT_FALSE(test::await(service.insertText(QStringLiteral("x"))));

    host.answers.insert(QStringLiteral("simulatePaste"), failure());
    test::CapturedLog log;
    EXPECT_FALSE(test::await(service.insertText(QStringLiteral("x"))));
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("Error simulating paste: ") + failureText()});
}

TEST(ClipboardService, KeepsPlainTextAndReportsNoneWithoutText)
{
    ClipboardService clipboard;
    // This clipboard is shared by the whole process, so whatever an earlier test left there has to
    // go first.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(clipboard.getFromClipboard(), std::nullopt);
    // Accents, a line break and a symbol outside Latin-1 show that the text comes back unaltered.
    clipboard.copyToClipboard(QStringLiteral("héllo\nwörld ✓"));
    EXPECT_EQ(clipboard.getFromClipboard(), QStringLiteral("héllo\nwörld ✓"));
}
