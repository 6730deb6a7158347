/*
 * Drives ContextOverlayService from both ends of one in-memory messenger. The service sits on the
 * application side; on the host side ScriptedHost answers and records what the service asks, while
 * a second channel of the same name plays the host calling in. Replies arrive asynchronously, so
 * the tests wait for an effect before they check it or change the script. The last test covers
 * ContextOverlayNotifier, which needs no channel, just a preferences file.
 */
#include "await.h"
#include "scriptedhost.h"

#include "channels/channelmessenger.h"
#include "core/services/contextoverlaynotifier.h"
#include "core/services/contextoverlayservice.h"
#include "core/preferences/preferencesservice.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillon;
using channels::EncodableMap;
using channels::EncodableValue;
using channels::MethodResult;

namespace {

class ContextOverlayServiceTest : public ::testing::Test
{
protected:
    // The empty details are what the log lines below print as null.
    static MethodResult failure() { return MethodResult::failure({QStringLiteral("BOOM"), QStringLiteral("host broke"), {}}); }

    /// Calls the application the way the host does when its button is clicked.
    MethodResult hostCalls(const QString &method)
    {
        // Stays empty until the reply arrives, so a timeout can be told from a real answer. A
        // timeout fails the test and still hands the caller a result to work with.
        std::optional<MethodResult> answer;
        hostChannel.invokeMethod(method, {}, [&answer](const MethodResult &result) { answer = result; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        return answer.value_or(failure());
    }

    // Declaration order matters: the host, the channel and the service are built on the
    // messenger's two sides, so it has to be constructed before them and destroyed after them.
    channels::ChannelMessenger messenger;
    test::ScriptedHost host{messenger.hostSide(), ContextOverlayService::channelName};
    channels::MethodChannel hostChannel{messenger.hostSide(), ContextOverlayService::channelName};
    QStringList enhanced;
    // The callback stands for the enhancement itself; it only notes the text it was given.
    ContextOverlayService service{messenger.appSide(), [this](QString text) { enhanced << text; }};
    test::CapturedLog log;
};

TEST_F(ContextOverlayServiceTest, SwitchingFollowsWhatTheHostAccepted)
{
    for (const QString method : {"init", "start", "stop"})
        host.answers[method] = MethodResult::success();

    test::await(service.init(false));
    EXPECT_FALSE(service.isEnabled());
    test::await(service.toggle());
    EXPECT_TRUE(service.isEnabled());
    test::await(service.toggle());
    EXPECT_FALSE(service.isEnabled());
    // The exact list shows that each toggle made one call, chosen by the state at that moment:
    // start when off, stop when on.
    EXPECT_EQ(host.methods(), (QStringList{"init", "start", "stop"}));
    EXPECT_EQ(host.calls.first().arguments, EncodableValue(EncodableMap{{"enabled", false}}));

    // A host that fails leaves the state as it was, and says so in the log.
    host.answers[QStringLiteral("start")] = failure();
    test::await(service.start());
    EXPECT_FALSE(service.isEnabled());
    host.answers[QStringLiteral("init")] = failure();
    // Asking for the enabled state is not enough; with the host's init failing, the service still
    // reports off.
    test::await(service.init(true));
    EXPECT_FALSE(service.isEnabled());
    host.answers[QStringLiteral("setTheme")] = failure();
    test::await(service.setTheme(QStringLiteral("dark")));
    EXPECT_EQ(host.calls.last().arguments, EncodableValue(EncodableMap{{"theme", "dark"}}));
    for (const char *line : {"Context overlay start failed: error(BOOM, \"host broke\", null)",
                             "Context overlay init failed: error(BOOM, \"host broke\", null)",
                             "Context overlay setTheme failed: error(BOOM, \"host broke\", null)"})
        EXPECT_TRUE(log.lines.contains(QLatin1String(line))) << line;
}

TEST_F(ContextOverlayServiceTest, AClickEnhancesTheFocusedTextUnlessThereIsNone)
{
    host.answers[QStringLiteral("readFocusedText")] = MethodResult::success(QStringLiteral("selected words"));
    EXPECT_TRUE(hostCalls(QStringLiteral("onOverlayClicked")).isSuccess());
    // The click is answered separately from the reading of the text, so the reply alone does not
    // mean that the text has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !enhanced.isEmpty(); }, 5000));
    EXPECT_EQ(enhanced, QStringList{QStringLiteral("selected words")});

    // Blank, absent or unreadable text: nothing happens. Clicks are handled in turn, so once a
    // readable one after them has enhanced, none of them did.
    for (const MethodResult &answer : {MethodResult::success(QStringLiteral(" \n\t")), MethodResult::success(), failure()}) {
        host.answers[QStringLiteral("readFocusedText")] = answer;
        // Counts the calls the service has made to the host. Waiting for one more before the next
        // round keeps this click from being served with the next round's answer.
        const qsizetype reads = host.calls.size();
        hostCalls(QStringLiteral("onOverlayClicked"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.calls.size() > reads; }, 5000));
    }
    host.answers[QStringLiteral("readFocusedText")] = MethodResult::success(QStringLiteral("later words"));
    hostCalls(QStringLiteral("onOverlayClicked"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return enhanced.size() > 1; }, 5000));
    // Exactly two entries: the three clicks in between added nothing, not even an empty string.
    EXPECT_EQ(enhanced, (QStringList{QStringLiteral("selected words"), QStringLiteral("later words")}));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Failed to read focused text: error(BOOM, \"host broke\", null)")));
}

TEST_F(ContextOverlayServiceTest, OtherHostCallsAreNotImplemented)
{
    // A live service answers an unknown method with an error that names it. The plain
    // notImplemented result appears in the next test, once no service handles the channel.
    const MethodResult answer = hostCalls(QStringLiteral("somethingElse"));
    ASSERT_TRUE(answer.isError());
    EXPECT_EQ(answer.error().message, QStringLiteral("Not implemented: somethingElse"));
}

TEST_F(ContextOverlayServiceTest, DestroyingAReplacedServiceLeavesTheChannelToItsSuccessor)
{
    // The fixture's own service is on this channel too. It was set up first, so the two created
    // below take the handler over in turn.
    host.answers[QStringLiteral("readFocusedText")] = MethodResult::success(QStringLiteral("selected words"));
    QStringList enhancedByNewer;
    auto older = std::make_unique<ContextOverlayService>(messenger.appSide(), [this](QString text) { enhanced << text; });
    {
        // Set up again, as finishing a replayed onboarding does: the newer one exists before the older goes.
        ContextOverlayService newer(messenger.appSide(), [&](QString text) { enhancedByNewer << text; });
        // Must not remove the handler that the newer service has installed since; the click below
        // would then go unanswered.
        older.reset();
        EXPECT_TRUE(hostCalls(QStringLiteral("onOverlayClicked")).isSuccess());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !enhancedByNewer.isEmpty(); }, 5000));
        EXPECT_EQ(enhancedByNewer, QStringList{QStringLiteral("selected words")});
    }
    // With the last one gone, a click reaches nobody.
    EXPECT_EQ(hostCalls(QStringLiteral("onOverlayClicked")), MethodResult::notImplemented());
    // Gives a stray callback time to run before the lists are checked. The list enhanced serves
    // both the fixture's service and the older one, so its emptiness clears the two together.
    QTest::qWait(20);
    EXPECT_TRUE(enhanced.isEmpty());
    EXPECT_EQ(enhancedByNewer.size(), 1);
}

TEST(ContextOverlayNotifier, StartsOnAndStoresEveryToggle)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preferences.ini"));
    // Without preferences there is nothing to read, and the overlay counts as on.
    EXPECT_TRUE(ContextOverlayNotifier(nullptr).isEnabled());
    {
        // The block ends the first PreferencesService before the file is opened again, so the
        // second one has to get the value from disk.
        PreferencesService preferences(file);
        ContextOverlayNotifier notifier(&preferences);
        EXPECT_TRUE(notifier.isEnabled());
        notifier.toggle();
        EXPECT_FALSE(notifier.isEnabled());
    }
    PreferencesService reopened(file);
    EXPECT_FALSE(ContextOverlayNotifier(&reopened).isEnabled());
}

} // namespace
