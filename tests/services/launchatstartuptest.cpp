/*
 * Drives LaunchAtStartup and its notifier through an in-process messenger whose other end is a
 * ScriptedHost, so a test can see which channel calls were made and in what order. Before each
 * reply the onCall hook rewrites the canned answers from one flag, which makes the host act like a
 * desktop with a single login item. The notifier tests then compare three places that hold the
 * wish: the notifier, the stored preference and that flag.
 */
#include "await.h"
#include "scriptedhost.h"

#include "channels/channelmessenger.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/launchatstartup.h"
#include "core/services/launchatstartupnotifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillon;
using channels::EncodableMap;
using channels::MethodCall;
using channels::MethodResult;

namespace {

const QString isEnabledMethod = QStringLiteral("launchAtStartupIsEnabled");
const QString setEnabledMethod = QStringLiteral("launchAtStartupSetEnabled");

MethodCall setEnabledCall(bool value)
{
    return {setEnabledMethod, EncodableMap{{QStringLiteral("setEnabledValue"), value}}};
}

/// A host whose login item is a plain flag, unless told to refuse.
class LaunchAtStartupTest : public ::testing::Test
{
protected:
    LaunchAtStartupTest()
    {
        // The host runs this before it looks up the answer, so what is inserted here already
        // serves the call being handled. After a call with true, registered is true and the next
        // launchAtStartupIsEnabled answers true.
        host.onCall = [this](const MethodCall &call) {
            if (call.method == setEnabledMethod && !refusal)
                registered = call.arguments.value(QStringLiteral("setEnabledValue")).toBool();
            host.answers.insert(isEnabledMethod, MethodResult::success(registered));
            host.answers.insert(setEnabledMethod, refusal ? MethodResult::failure({QStringLiteral("SM_ERROR"), *refusal, {}})
                                                          : MethodResult::success(true));
        };
        host.answers.insert(isEnabledMethod, MethodResult::success(false));
    }

    // The order of the members matters: the preferences file lies in the directory, and the host
    // and the service are both built on the messenger.
    QTemporaryDir directory;
    PreferencesService preferences{directory.filePath(QStringLiteral("preferences.ini"))};
    channels::ChannelMessenger messenger;
    test::ScriptedHost host{messenger.hostSide(), QStringLiteral("launch_at_startup")};
    LaunchAtStartup launchAtStartup{messenger.appSide()};
    bool registered = false;
    // While set, launchAtStartupSetEnabled fails with this text as its message and registered
    // keeps its value.
    std::optional<QString> refusal;
};

} // namespace

TEST_F(LaunchAtStartupTest, ChangesTheLoginItemOnlyWhenItDiffers)
{
    EXPECT_TRUE(test::await(launchAtStartup.enable()));
    EXPECT_TRUE(test::await(launchAtStartup.enable()));
    // Two enables make three calls: the first asks, hears false and sets; the second asks, hears
    // true and stops.
    EXPECT_EQ(host.calls, (QList<MethodCall>{{isEnabledMethod, {}}, setEnabledCall(true), {isEnabledMethod, {}}}));

    host.calls.clear();
    EXPECT_TRUE(test::await(launchAtStartup.disable()));
    EXPECT_TRUE(test::await(launchAtStartup.disable()));
    EXPECT_EQ(host.calls, (QList<MethodCall>{{isEnabledMethod, {}}, setEnabledCall(false), {isEnabledMethod, {}}}));
    EXPECT_FALSE(test::await(launchAtStartup.isEnabled()));
}

TEST_F(LaunchAtStartupTest, ANullAnswerIsAnErrorNamingIt)
{
    // The hook would replace the null answer with the flag at each call, so it has to go first.
    host.onCall = {};
    host.answers.insert(isEnabledMethod, MethodResult::success());
    for (auto operation : {&LaunchAtStartup::enable, &LaunchAtStartup::disable}) {
        try {
            test::await((launchAtStartup.*operation)());
            ADD_FAILURE() << "no exception";
        } catch (const LaunchAtStartupException &error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("null response"))) << error.message().toStdString();
        }
    }
    // One query per operation and no set call: a null answer ends the operation before anything is
    // changed.
    EXPECT_EQ(host.methods(), QStringList(2, isEnabledMethod));
}

TEST_F(LaunchAtStartupTest, NotifierStartsFromThePreference)
{
    EXPECT_FALSE(LaunchAtStartupNotifier(nullptr, launchAtStartup).isEnabled());
    EXPECT_FALSE(LaunchAtStartupNotifier(&preferences, launchAtStartup).isEnabled());
    preferences.setLaunchAtStartupEnabled(true);
    EXPECT_TRUE(LaunchAtStartupNotifier(&preferences, launchAtStartup).isEnabled());
    // The true stored above is reached only through the preferences, so a notifier without them
    // still starts as off.
    EXPECT_FALSE(LaunchAtStartupNotifier(nullptr, launchAtStartup).isEnabled());
}

TEST_F(LaunchAtStartupTest, NotifierShowsStoresAndAppliesTheWish)
{
    LaunchAtStartupNotifier notifier(&preferences, launchAtStartup);
    QSignalSpy changes(&notifier, &LaunchAtStartupNotifier::enabledChanged);

    test::await(notifier.toggle());
    EXPECT_TRUE(notifier.isEnabled());
    EXPECT_TRUE(preferences.isLaunchAtStartupEnabled());
    EXPECT_TRUE(registered);

    test::await(notifier.setEnabled(true)); // no change, no signal, no second registration
    test::await(notifier.toggle());
    EXPECT_FALSE(notifier.isEnabled());
    EXPECT_FALSE(preferences.isLaunchAtStartupEnabled());
    EXPECT_FALSE(registered);
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(host.calls.count(setEnabledCall(true)), 1);
}

TEST_F(LaunchAtStartupTest, NotifierKeepsTheWishWhenTheDesktopRefuses)
{
    LaunchAtStartupNotifier notifier(&preferences, launchAtStartup);
    refusal = QStringLiteral("Cannot write quillon.desktop: Permission denied");
    try {
        test::await(notifier.setEnabled(true));
        ADD_FAILURE() << "no exception";
    } catch (const LaunchAtStartupException &error) {
        // The host's message reaches the caller unchanged. After a refusal the wish stays true
        // while the login item stays off, so the two can differ.
        EXPECT_EQ(error.userMessage(), *refusal);
    }
    EXPECT_TRUE(notifier.isEnabled());
    EXPECT_TRUE(preferences.isLaunchAtStartupEnabled());
    EXPECT_FALSE(registered);
}
