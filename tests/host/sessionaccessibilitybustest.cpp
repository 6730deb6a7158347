// The desktop's accessibility switch as the host reads and turns it, on a real session bus that
// starts no services, with the stand-in accessibility bus owning org.a11y.Bus where a case
// needs one.

#include "platform/sessionaccessibilitybus.h"
#include "standinaccessibilitybus.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

TEST(SessionAccessibilityBus, WithoutAnAccessibilityBusThereIsNoSwitchToTurn)
{
    host::SessionAccessibilityBus bus;
    EXPECT_TRUE(bus.isTrusted()) << "the X11 ways are all there is; nothing is missing";
}

TEST(SessionAccessibilityBus, ReadsTheSwitchAndTurnsItOnWhenAsked)
{
    test::StandInAccessibilityBus standIn(true);
    ASSERT_TRUE(standIn.isReady());
    host::SessionAccessibilityBus bus;
    EXPECT_FALSE(bus.isTrusted());
    bus.requestTrust();
    EXPECT_TRUE(standIn.waitForLine(QStringLiteral("set true"), 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bus.isTrusted(); }, 5000));
}

TEST(SessionAccessibilityBus, SeesTheSwitchTurnedOnElsewhere)
{
    // A desktop that leaves the switch to its own settings ignores the request.
    test::StandInAccessibilityBus standIn(false);
    ASSERT_TRUE(standIn.isReady());
    host::SessionAccessibilityBus bus;
    bus.requestTrust();
    ASSERT_TRUE(standIn.waitForLine(QStringLiteral("set true"), 5000));
    EXPECT_FALSE(bus.isTrusted());
    standIn.switchOn();
    ASSERT_TRUE(standIn.waitForLine(QStringLiteral("switched on"), 5000));
    EXPECT_TRUE(bus.isTrusted());
}

} // namespace
