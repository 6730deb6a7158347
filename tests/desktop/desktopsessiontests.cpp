#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

// The harness every desktop test relies on: a real X server with a window manager that
// publishes the active window.
TEST(DesktopSession, RunsOnAnXServerWithAWindowManager)
{
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    ASSERT_TRUE(xprop.waitForFinished(5000));
    EXPECT_TRUE(xprop.readAllStandardOutput().contains("window id"));
}
