#include "trayer.h"
#include "trayfixture.h"

#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillon;

namespace {

bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

bool clickAt(QPoint point, int button)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                    QStringLiteral("click"), QString::number(button)});
}

} // namespace

TEST(TrayOnADesktop, TheIconOpensTheMenuAndItsEntriesWork)
{
    test::Trayer trayer;
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    test::TrayFixture f;
    f.createPrompt(QStringLiteral("Standup notes"), QStringLiteral("Yesterday, today, blockers"));

    f.tray.init();
    QSystemTrayIcon &icon = *f.tray.icon();
    // Until trayer embeds it, the icon is a window of its own at the screen's corner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::Trayer::strip().contains(icon.geometry().center()); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.entry(QStringLiteral("prompt_1")) != nullptr; }));
    QMenu &menu = f.tray.menu();

    // A press of either button on the icon opens the menu.
    for (const int button : {1, 3}) {
        SCOPED_TRACE(button);
        ASSERT_TRUE(clickAt(icon.geometry().center(), button));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 10000));
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 10000));
    }

    // Then the user clicks a recent prompt in it. (Another button than the last press: two
    // presses of one button in quick succession make a double click.)
    ASSERT_TRUE(clickAt(icon.geometry().center(), 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 10000));
    QAction *prompt = f.entry(QStringLiteral("prompt_1"));
    ASSERT_TRUE(clickAt(menu.mapToGlobal(menu.actionGeometry(prompt).center()), 1));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.promptContents.isEmpty(); }, 10000));
    EXPECT_EQ(f.promptContents, QStringList{QStringLiteral("Yesterday, today, blockers")});
    EXPECT_EQ(f.clipboard.copied, QStringList{QStringLiteral("Yesterday, today, blockers")});
    EXPECT_FALSE(menu.isVisible());
}
