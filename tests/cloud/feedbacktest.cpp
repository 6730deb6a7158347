#include "await.h"
#include "core/errors/appexception.h"
#include "core/network/httpclient.h"
#include "core/services/feedbackservice.h"
#include "presentation/feedback/feedbackmodalcontroller.h"
#include "presentation/toast/toast.h"
#include "signedinuser.h"
#include "standinaccountservice.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

const QString feedbackPath = QStringLiteral("/api/feedback");

class FeedbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(standIn.isRunning());
        ASSERT_TRUE(user.signIn());
        standIn.resetRequests();
    }

    // Submits and turns the outcome into text: an empty string on success, the exception's own
    // message for an AppException, and describeError's text for anything else.
    QString failureOf(const QString &message)
    {
        try {
            await(service.submit(message));
        } catch (const AppException &error) {
            return error.message();
        } catch (...) {
            return describeError(std::current_exception());
        }
        return {};
    }

    StandInAccountService standIn;
    SignedInUser user{standIn};
    HttpClient http{standIn.caCertificates()};
    FeedbackService service{http, standIn.endpoints().accountUrl(feedbackPath), user};
    Toast toast;
};

TEST_F(FeedbackTest, SendsTheMessageAndFailsOnAnythingBut204)
{
    EXPECT_EQ(failureOf(QStringLiteral("Love it")), QString());
    const QJsonArray sent = standIn.requests(feedbackPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(sent[0][QStringLiteral("body")].toString().toUtf8()).object(),
              (QJsonObject{{QStringLiteral("body"), QStringLiteral("Love it")}, {QStringLiteral("appScreen"), QStringLiteral("main")}}));

    // Each fault has times = 1 and is used up by the submit that follows it. Even a 200 counts as
    // a failure here, and its code ends up in the error text.
    standIn.fail(feedbackPath, {.kind = StandInAccountService::FaultKind::status, .status = 200, .times = 1});
    EXPECT_EQ(failureOf(QStringLiteral("x")), QStringLiteral("Feedback submission failed: 200"));
    standIn.fail(feedbackPath, {.kind = StandInAccountService::FaultKind::status, .status = 500, .times = 1});
    EXPECT_EQ(failureOf(QStringLiteral("x")), QStringLiteral("Feedback submission failed: 500"));

    user.signOut();
    standIn.resetRequests();
    EXPECT_EQ(failureOf(QStringLiteral("x")), QStringLiteral("Not authenticated"));
    // Counts requests on all paths: a signed-out submit fails before anything is sent.
    EXPECT_EQ(standIn.count(), 0);
}

TEST_F(FeedbackTest, TheDialogSendsTrimmedTextOnceAndKeepsItOnFailure)
{
    FeedbackModalController dialog(&service, toast);
    QSignalSpy closed(&dialog, &FeedbackModalController::closeRequested);

    dialog.setText(QStringLiteral("  \n\t "));
    EXPECT_FALSE(dialog.canSend());
    // One character over the limit: 5001 go in and 5000 are kept.
    dialog.setText(QString(FeedbackModalController::maxMessageLength + 1, QLatin1Char('a')));
    EXPECT_EQ(dialog.text().size(), 5000);

    standIn.fail(feedbackPath, {.kind = StandInAccountService::FaultKind::status, .status = 200, .times = 1});
    dialog.setText(QStringLiteral("  Great app \n"));
    // After a refused send the text stays exactly as typed, outer spaces included, and the dialog
    // stays open, so the user can press send again.
    await(dialog.submit());
    EXPECT_EQ(toast.type(), Toast::Type::error);
    EXPECT_EQ(toast.message(), QStringLiteral("Couldn't send feedback — please try again"));
    EXPECT_EQ(dialog.text(), QStringLiteral("  Great app \n"));
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_TRUE(dialog.canSend());

    // The 300 ms delay holds the request open long enough to look at the sending state and to
    // press a second time.
    standIn.fail(feedbackPath, {.kind = StandInAccountService::FaultKind::slow, .delay = std::chrono::milliseconds(300), .times = 1});
    dialog.requestSubmit();
    EXPECT_TRUE(dialog.isSending());
    EXPECT_FALSE(dialog.canSend());
    dialog.requestSubmit(); // a second press while sending sends nothing more
    ASSERT_TRUE(closed.wait(10000));
    EXPECT_EQ(toast.type(), Toast::Type::success);
    EXPECT_EQ(toast.message(), QStringLiteral("Thanks for your feedback!"));
    EXPECT_FALSE(dialog.isSending());
    const QJsonArray sent = standIn.requests(feedbackPath);
    // One request is the refused attempt and one the delayed send. Had the second press gone
    // through, there would be three.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(sent[1][QStringLiteral("body")].toString().toUtf8()).object()[QStringLiteral("body")],
              QStringLiteral("Great app"));
}

TEST_F(FeedbackTest, SignedOutTheDialogSaysItCouldNotSend)
{
    user.signOut();
    FeedbackModalController dialog(&service, toast);
    dialog.setText(QStringLiteral("hello"));
    // The service's "Not authenticated" does not reach the user; the dialog shows the same toast
    // as for a refused send.
    await(dialog.submit());
    EXPECT_EQ(toast.message(), QStringLiteral("Couldn't send feedback — please try again"));
    EXPECT_EQ(standIn.count(), 0);
}

} // namespace
} // namespace quillon::test
