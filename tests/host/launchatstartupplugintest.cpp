/*
 * Runs the three host channels together over the scripted desktop, checks that each answers only
 * its own methods, then tests the startup channel more closely. A call leaves an app-side channel,
 * crosses the shared messenger to the channels registered by HostChannels, and reaches a plugin
 * that reads or changes a fake. Tests therefore look at the returned result and, for startup, at
 * the autostart fake's state.
 */
#include "contextoverlayplugin.h"
#include "fakedesktop.h"
#include "hostcall.h"
#include "hostchannels.h"
#include "launchatstartupplugin.h"
#include "textinsertionplugin.h"

#include <gtest/gtest.h>

using namespace quillon::host;
using namespace quillon::host::test;
using quillon::channels::ChannelError;
using quillon::channels::ChannelMessenger;
using quillon::channels::EncodableMap;
using quillon::channels::EncodableValue;
using quillon::channels::MethodChannel;
using quillon::channels::MethodResult;

namespace {

/// The host's three channels as the program registers them, over a scripted desktop.
class HostChannelsTest : public ::testing::Test
{
protected:
    MethodResult callLaunch(const QString &method, const EncodableValue &arguments = {})
    {
        return callHost(launch, method, arguments);
    }
    static EncodableValue setEnabledArguments(EncodableValue value)
    {
        return EncodableMap{{QStringLiteral("setEnabledValue"), std::move(value)}};
    }

    // Members are built top to bottom, and later ones are constructed from earlier ones. Keep the
    // journal before the fakes that write to it, the fakes before the plugins, and the messenger
    // before the overlay plugin and the channels.
    Journal journal;
    FakeWindows windows{journal};
    FakeKeys keys{journal};
    FakeSelections selections{journal};
    FakeAccessibility accessibility;
    FakeAccessibleText accessibleText;
    FakeProcesses processes;
    FakeAutostart autostart;
    TextInsertionPlugin textInsertionPlugin{{windows, keys, selections, accessibility, accessibleText, processes}, 1};
    FakeSelectionWatch selectionWatch;
    FakePointer pointer;
    FakeWorkAreas workAreas;
    LaunchAtStartupPlugin launchAtStartupPlugin{autostart};
    ChannelMessenger messenger;
    ContextOverlayPlugin contextOverlayPlugin{
        {windows, keys, selections, accessibleText, selectionWatch, pointer, workAreas}, messenger.hostSide(), 1};
    HostChannels hostChannels{messenger.hostSide(), textInsertionPlugin, contextOverlayPlugin, launchAtStartupPlugin};
    MethodChannel textInsertion{messenger.appSide(), QStringLiteral("com.quillon/text_insertion")};
    MethodChannel overlay{messenger.appSide(), QStringLiteral("com.quillon/context_overlay")};
    MethodChannel launch{messenger.appSide(), QStringLiteral("launch_at_startup")};
};

} // namespace

TEST_F(HostChannelsTest, EachChannelAnswersWhatItServes)
{
    EXPECT_EQ(callHost(textInsertion, QStringLiteral("checkAccessibility")), MethodResult::success(true));
    EXPECT_EQ(callHost(textInsertion, QStringLiteral("launchAtStartupIsEnabled")), MethodResult::notImplemented());
    EXPECT_EQ(callLaunch(QStringLiteral("launchAtStartupIsEnabled")), MethodResult::success(false));
    EXPECT_EQ(callLaunch(QStringLiteral("checkAccessibility")), MethodResult::notImplemented());
    // No window is active and no element exposes text, so the answer is a success carrying null
    // instead of an error.
    EXPECT_EQ(callHost(overlay, QStringLiteral("readFocusedText")), MethodResult::success());
    EXPECT_EQ(callHost(overlay, QStringLiteral("checkAccessibility")), MethodResult::notImplemented());
}

TEST_F(HostChannelsTest, SettingLaunchAtLoginChangesTheDesktopAndIsReadBack)
{
    EXPECT_EQ(callLaunch(QStringLiteral("launchAtStartupSetEnabled"), setEnabledArguments(true)), MethodResult::success(true));
    EXPECT_TRUE(autostart.enabled);
    EXPECT_EQ(callLaunch(QStringLiteral("launchAtStartupIsEnabled")), MethodResult::success(true));
    // Switching off also answers true: the result says that the change was made, not which state
    // it led to.
    EXPECT_EQ(callLaunch(QStringLiteral("launchAtStartupSetEnabled"), setEnabledArguments(false)), MethodResult::success(true));
    EXPECT_EQ(callLaunch(QStringLiteral("launchAtStartupIsEnabled")), MethodResult::success(false));
}

TEST_F(HostChannelsTest, AMissingOrNonBooleanValueIsInvalid)
{
    const MethodResult invalid = MethodResult::failure({QStringLiteral("INVALID_ARGS"), QStringLiteral("Missing setEnabledValue"), {}});
    // In turn: no arguments, a bare boolean outside a map, a map without the key, then the key
    // with null, with a string and with a number. Neither "true" as text nor 1 is converted to a
    // boolean.
    const QList<EncodableValue> badArguments{EncodableValue(), EncodableValue(true), EncodableMap{},
                                             setEnabledArguments({}), setEnabledArguments("true"),
                                             setEnabledArguments(1)};
    for (const EncodableValue &arguments : badArguments)
        EXPECT_EQ(callLaunch(QStringLiteral("launchAtStartupSetEnabled"), arguments), invalid) << testing::PrintToString(arguments);
    // The fake starts disabled, so a value wrongly taken as true would have switched it on.
    EXPECT_FALSE(autostart.enabled);
}

TEST_F(HostChannelsTest, ADesktopRefusalIsAnSmErrorWithItsDescription)
{
    autostart.failure = QStringLiteral("Cannot write /home/u/.config/autostart/quillon.desktop: Permission denied");
    // The fake returns its failure before storing the value, and that text must come back
    // unchanged as the error message.
    EXPECT_EQ(callLaunch(QStringLiteral("launchAtStartupSetEnabled"), setEnabledArguments(true)),
              MethodResult::failure({QStringLiteral("SM_ERROR"), *autostart.failure, {}}));
}
