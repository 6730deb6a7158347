/*
 * Checks a two-ended method channel, from the bytes on the wire up to awaited calls. A
 * ChannelMessenger joins a host side and an app side, and a MethodChannel on each, opened under
 * the same name, sends its calls to the handler set at the opposite end. Calls and answers travel
 * through the event loop, so a test sets a handler, sends, and then spins the loop until the
 * answer has reached a local variable. The last two tests own their messenger through a pointer so
 * that they can destroy it while an answer is still owed.
 */
#include "channels/methodchannel.h"
#include "channels/standardcodec.h"

#include "printers.h"

#include <QCoroTask>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

using namespace quillon::channels;

namespace {

const QString overlayChannel = QStringLiteral("com.quillon/context_overlay");

// The method and arguments are taken by value, so the coroutine frame owns them while it is
// suspended. The channel and answer are references and must stay alive until the call has ended.
QCoro::Task<> callInto(MethodChannel &channel, QString method, EncodableValue arguments, std::optional<MethodResult> &answer)
{
    answer = co_await channel.call(std::move(method), std::move(arguments));
}

/// Awaits call() on channel, bounded so that a lost answer fails the test instead of hanging it.
MethodResult awaitCall(MethodChannel &channel, const QString &method, const EncodableValue &arguments = {})
{
    std::optional<MethodResult> answer;
    // QCoro tasks start at once, so the call is already sent when this line returns; the answer
    // can arrive only when the loop runs below.
    const QCoro::Task<> task = callInto(channel, method, arguments, answer);
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); })) {
        ADD_FAILURE() << "no answer to " << method.toStdString();
        // ADD_FAILURE does not leave the function, and the optional is empty here, so a result
        // with its own code is returned instead of dereferencing it.
        return MethodResult::failure({QStringLiteral("test_no_answer"), method, {}});
    }
    return *answer;
}

/// Both ends of one channel, as the host program and the application library hold them.
class MethodChannelTest : public ::testing::Test
{
protected:
    MethodResult callHost(const QString &method, const EncodableValue &arguments = {})
    {
        // Sent from the app end, so the handler set on host is the one that answers.
        return awaitCall(app, method, arguments);
    }

    // Declared before the channels, which are built from its two sides; members are destroyed in
    // reverse order, so both channels go before it.
    ChannelMessenger messenger;
    MethodChannel host{messenger.hostSide(), overlayChannel};
    MethodChannel app{messenger.appSide(), overlayChannel};
};

} // namespace

TEST_F(MethodChannelTest, CallsTravelBothWays)
{
    host.setMethodCallHandler([](const MethodCall &call, MethodReply reply) {
        if (call.method == QLatin1String("setTheme"))
            reply.success(QStringLiteral("host applied ") + call.arguments.value(QStringLiteral("theme")).toString());
        else
            reply.notImplemented();
    });
    // Counts handler runs, since an empty success alone would not show that this handler produced
    // it.
    int clicks = 0;
    app.setMethodCallHandler([&clicks](const MethodCall &call, MethodReply reply) {
        if (call.method == QLatin1String("onOverlayClicked")) {
            ++clicks;
            reply.success();
        } else {
            // A hand-made error rather than notImplemented(), so the caller receives its text:
            // calling "other" yields the message "Not implemented: other".
            reply.error(QStringLiteral("missing"), QStringLiteral("Not implemented: ") + call.method);
        }
    });

    EXPECT_EQ(callHost(QStringLiteral("setTheme"), EncodableMap{{QStringLiteral("theme"), QStringLiteral("dark")}}),
              MethodResult::success(QStringLiteral("host applied dark")));
    // The opposite direction: the host end calls and the app's handler answers.
    EXPECT_EQ(awaitCall(host, QStringLiteral("onOverlayClicked")), MethodResult::success());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(awaitCall(host, QStringLiteral("other")).error().message, QStringLiteral("Not implemented: other"));
}

TEST_F(MethodChannelTest, DeliversAndAnswersLaterInSendOrder)
{
    QStringList handled;
    host.setMethodCallHandler([&handled](const MethodCall &call, MethodReply reply) {
        handled.append(call.method);
        // Echoes the method name, so the order of the answers can be compared with the order of
        // the calls.
        reply.success(call.method);
    });

    QStringList answered;
    // All three calls are sent before control returns to the event loop, so they are pending
    // together and their order can be observed.
    for (const char *method : {"init", "setTheme", "start"})
        app.invokeMethod(QString::fromLatin1(method), {}, [&answered](const MethodResult &result) {
            answered.append(result.value().toString());
        });
    // Nothing runs inside the sending call, so a handler never re-enters its caller.
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_TRUE(answered.isEmpty());

    ASSERT_TRUE(QTest::qWaitFor([&answered] { return answered.size() == 3; }));
    const QStringList order{QStringLiteral("init"), QStringLiteral("setTheme"), QStringLiteral("start")};
    EXPECT_EQ(handled, order);
    EXPECT_EQ(answered, order);
}

TEST_F(MethodChannelTest, HandlerMayAnswerLater)
{
    host.setMethodCallHandler([](const MethodCall &call, MethodReply reply) {
        // Moving the reply into the timer's lambda keeps it alive after the handler returns; left
        // behind, it would be destroyed unanswered and the caller would get a no-reply error. The
        // text is copied out because call is only a reference. The lambda is mutable because
        // captures are otherwise const.
        QTimer::singleShot(20, [reply = std::move(reply), text = call.arguments.value(QStringLiteral("text"))]() mutable {
            reply.success(text.toString() == QLatin1String("enhanced"));
        });
    });
    EXPECT_EQ(callHost(QStringLiteral("writeFocusedText"), EncodableMap{{QStringLiteral("text"), QStringLiteral("enhanced")}}),
              MethodResult::success(true));
}

TEST(MethodReply, AnswersExactlyOnce)
{
    QList<MethodResult> sent;
    // Takes the messenger's place: each encoded answer is decoded and appended, so the list shows
    // how many answers were sent as well as what they said.
    const auto sink = [&sent](const QByteArray &answer) { sent.append(*StandardCodec::decodeResult(answer)); };
    {
        // The inner scope destroys the reply before the list is checked, so an additional answer
        // sent on destruction would show up as well.
        MethodReply reply(sink, overlayChannel, QStringLiteral("readFocusedText"));
        EXPECT_FALSE(reply.isAnswered());
        reply.success(QStringLiteral("first"));
        // The first answer wins: this error and the notImplemented() after it leave nothing in the
        // list.
        reply.error(QStringLiteral("late"), QStringLiteral("second answer"));
        reply.notImplemented();
        EXPECT_TRUE(reply.isAnswered());
    }
    {
        MethodReply original(sink, overlayChannel, QStringLiteral("readFocusedText"));
        // The move hands over the right to answer. The old object must then stay silent, both when
        // success() is called on it and when it is destroyed.
        MethodReply moved(std::move(original));
        original.success(QStringLiteral("through the moved-from reply"));
        moved.success(QStringLiteral("through the new owner"));
    }
    // Five attempts to answer across the two blocks leave two results, one for each call.
    EXPECT_EQ(sent, (QList<MethodResult>{MethodResult::success(QStringLiteral("first")),
                                         MethodResult::success(QStringLiteral("through the new owner"))}));
}

TEST_F(MethodChannelTest, ErrorsArriveWithCodeMessageAndDetails)
{
    // A map holding a number and a boolean, so the final comparison also covers structured details
    // going through the codec.
    const EncodableValue details = EncodableMap{{QStringLiteral("status"), 3}, {QStringLiteral("retry"), false}};
    host.setMethodCallHandler([&details](const MethodCall &, MethodReply reply) {
        reply.error(QStringLiteral("SM_ERROR"), QStringLiteral("The login item could not be registered"), details);
    });

    const MethodResult result = callHost(QStringLiteral("launchAtStartupSetEnabled"));
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.error(), (ChannelError{QStringLiteral("SM_ERROR"), QStringLiteral("The login item could not be registered"), details}));
    EXPECT_TRUE(result.value().isNull());
}

TEST_F(MethodChannelTest, UnservedCallsAnswerNotImplemented)
{
    EXPECT_TRUE(callHost(QStringLiteral("init")).isNotImplemented()) << "no handler was ever set";

    host.setMethodCallHandler([](const MethodCall &, MethodReply reply) { reply.notImplemented(); });
    EXPECT_TRUE(callHost(QStringLiteral("unknownMethod")).isNotImplemented()) << "the handler does not know the method";

    // An empty handler unregisters the channel from the messenger, which the next line checks at
    // the endpoint itself.
    host.setMethodCallHandler({});
    EXPECT_FALSE(messenger.hostSide().hasMessageHandler(overlayChannel));
    EXPECT_TRUE(callHost(QStringLiteral("init")).isNotImplemented()) << "the handler was removed";

    // Lives on the same host side but under another name. Calls are matched by channel name, so
    // its handler must not pick up a call on overlayChannel, which has no handler by now.
    MethodChannel other(messenger.hostSide(), QStringLiteral("launch_at_startup"));
    other.setMethodCallHandler([](const MethodCall &, MethodReply reply) { reply.success(true); });
    EXPECT_TRUE(callHost(QStringLiteral("init")).isNotImplemented()) << "a handler on another channel does not answer";
}

TEST_F(MethodChannelTest, AReplyThatIsNeverAnsweredAnswersNoReply)
{
    struct Case
    {
        const char *name;
        MethodChannel::Handler handler;
    };
    // Three ways for a handler to end without answering: the reply parameter is destroyed on
    // return, an exception leaves the handler, or another reply is assigned over it.
    const Case cases[] = {
        {"dropped", [](const MethodCall &, MethodReply) {}},
        {"threw", [](const MethodCall &, MethodReply) { throw std::runtime_error("accessibility query failed"); }},
        {"overwritten",
         [](const MethodCall &, MethodReply reply) {
             // Carries an empty callback and the method name "x". The caller must still hear about
             // "readFocusedText", so the assignment has to settle the old reply before taking over
             // the new one's state.
             MethodReply later(MessengerEndpoint::BinaryReply(), QStringLiteral("elsewhere"), QStringLiteral("x"));
             reply = std::move(later);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        host.setMethodCallHandler(c.handler);
        const MethodResult result = callHost(QStringLiteral("readFocusedText"));
        EXPECT_EQ(result.error().code, MethodReply::noReplyCode);
        EXPECT_TRUE(result.error().message.contains(QLatin1String("readFocusedText"))) << result.error().message.toStdString();
    }
}

TEST_F(MethodChannelTest, ValuesAreCopiedAtTheCall)
{
    EncodableValue seen;
    EncodableValue answer = EncodableList{QStringLiteral("answered")};
    host.setMethodCallHandler([&seen, &answer](const MethodCall &call, MethodReply reply) {
        seen = call.arguments;
        reply.success(answer);
        // Changed after success() but before the caller has seen the answer, so a reply that
        // merely referred to the variable would deliver the wrong list.
        answer = EncodableList{QStringLiteral("changed after answering")};
    });

    EncodableMap arguments{{QStringLiteral("text"), QStringLiteral("original")},
                           {QStringLiteral("lines"), EncodableList{QStringLiteral("one")}}};
    // A snapshot taken before the map is changed, to compare with what the handler receives.
    const EncodableValue sent = arguments;
    std::optional<MethodResult> result;
    app.invokeMethod(QStringLiteral("writeFocusedText"), arguments, [&result](const MethodResult &r) { result = r; });
    // The loop has not run since the call was sent, so the handler has yet to see the arguments.
    // Both a plain entry and the nested list are changed.
    arguments.insert(QStringLiteral("text"), QStringLiteral("changed after sending"));
    arguments[QStringLiteral("lines")] = EncodableList{};

    ASSERT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }));
    EXPECT_EQ(seen, sent);
    EXPECT_EQ(*result, MethodResult::success(EncodableList{QStringLiteral("answered")}));
}

TEST_F(MethodChannelTest, GarbageOnTheWireBecomesAnErrorOnEitherSide)
{
    // A raw handler that answers bytes no codec produced.
    messenger.hostSide().setMessageHandler(overlayChannel, [](const QByteArray &, MessengerEndpoint::BinaryReply reply) {
        // The length is given because the first byte is zero; read as a C string, the literal
        // would end there and the answer would be empty.
        reply(QByteArray("\x00\x7f", 2));
    });
    const MethodResult result = callHost(QStringLiteral("readFocusedText"));
    EXPECT_EQ(result.error().code, MethodChannel::malformedReplyCode);
    EXPECT_TRUE(result.error().message.contains(QLatin1String("unknown value tag"))) << result.error().message.toStdString();

    bool handlerRan = false;
    app.setMethodCallHandler([&handlerRan](const MethodCall &, MethodReply reply) {
        handlerRan = true;
        reply.success();
    });
    std::optional<QByteArray> raw;
    // Goes beneath MethodChannel, so the bytes reach the app end unencoded and the answer comes
    // back raw; it is decoded by hand below.
    messenger.hostSide().send(overlayChannel, QByteArray("\x05\x01"), [&raw](const QByteArray &answer) { raw = answer; });
    ASSERT_TRUE(QTest::qWaitFor([&raw] { return raw.has_value(); }));
    // Decoding fails before the handler is reached, yet the sender still receives a well-formed
    // error.
    EXPECT_FALSE(handlerRan);
    const auto decoded = StandardCodec::decodeResult(*raw);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->error().code, MethodChannel::malformedCallCode);
}

// A coroutine awaiting a call is resumed even when the messenger goes before the answer.
TEST(ChannelMessenger, ACallWhoseAnswerTheMessengerDropsEndsWithNoReply)
{
    // Held by pointer so it can be destroyed ahead of the channels, the reverse of the fixture's
    // order.
    auto messenger = std::make_unique<ChannelMessenger>();
    MethodChannel host(messenger->hostSide(), overlayChannel);
    MethodChannel app(messenger->appSide(), overlayChannel);
    std::optional<MethodReply> kept;
    // Storing the reply outside the handler leaves the call open: neither answered nor dropped
    // when the handler returns.
    host.setMethodCallHandler([&kept](const MethodCall &, MethodReply reply) { kept.emplace(std::move(reply)); });
    std::optional<MethodResult> result;
    // The lambda captures nothing and takes references as parameters, because the closure is a
    // temporary that dies at the end of this statement while the coroutine is still suspended.
    // Captures would dangle; the referenced locals live on.
    const QCoro::Task<void> call = [](MethodChannel &channel, std::optional<MethodResult> &ended) -> QCoro::Task<void> {
        ended = co_await channel.call(QStringLiteral("writeFocusedText"), {});
    }(app, result);
    ASSERT_TRUE(QTest::qWaitFor([&kept] { return kept.has_value(); }));

    messenger.reset();
    // Answering after the teardown has no effect on the caller, who ends with the no-reply code
    // and not with true.
    kept->success(true);
    kept.reset();

    // Later, from the event loop: never inside the teardown that dropped the answer.
    EXPECT_FALSE(result) << "the caller went on inside the messenger's teardown";
    ASSERT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); })) << "the call was left waiting for ever";
    ASSERT_TRUE(result->isError());
    EXPECT_EQ(result->error().code, MethodReply::noReplyCode);
}

TEST(ChannelMessenger, AnswersOutlivingTheMessengerAreDroppedSafely)
{
    auto messenger = std::make_unique<ChannelMessenger>();
    MethodChannel host(messenger->hostSide(), overlayChannel);
    MethodChannel app(messenger->appSide(), overlayChannel);
    std::optional<MethodReply> kept;
    host.setMethodCallHandler([&kept](const MethodCall &, MethodReply reply) { kept.emplace(std::move(reply)); });
    bool answered = false;
    // The callback form differs from an awaited call: when the messenger goes, the callback is not
    // run at all, whereas a coroutine has to be resumed.
    app.invokeMethod(QStringLiteral("writeFocusedText"), {}, [&answered](const MethodResult &) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&kept] { return kept.has_value(); }));

    messenger.reset();
    kept->success(true);
    kept.reset();
    // Gives anything queued by the teardown or the late answer a chance to run before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}
