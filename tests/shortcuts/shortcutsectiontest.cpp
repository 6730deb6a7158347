/*
 * Runs the shortcuts section in a window, from a click on a chip through native key presses to the
 * registered hot-keys, and back to the defaults with the restore button. Registrations made by the
 * service in SectionWindow land in the fake, so both the chip texts and the fake are checked.
 */
#include "fakehotkeyservice.h"
#include "sectionwindow.h"
#include "screenshots.h"
#include "await.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(ShortcutsSection, RecordsANewCombinationFromTheWindowsKeysAndRestoresTheDefaults)
{
    test::FakeHotKeyService hotKeys;
    test::SectionWindow view(hotKeys);
    test::await(view.service.registerAll({}));
    ASSERT_NE(view.section, nullptr);
    EXPECT_EQ(view.chipTexts(), (QStringList{QStringLiteral("Ctrl+Shift+P"), QStringLiteral("Ctrl+Shift+N"), QStringLiteral("Ctrl+Shift+E")}));

    view.clickChip(2);
    EXPECT_EQ(view.chipTexts().at(2), QStringLiteral("Press keys…"));
    EXPECT_TRUE(hotKeys.registered.isEmpty());
    test::saveScreenshot(view.window, QStringLiteral("shortcuts-section-recording"));

    view.press(0xffe9, Qt::AltModifier); // Alt alone keeps recording
    EXPECT_EQ(view.chipTexts().at(2), QStringLiteral("Press keys…"));
    view.press('K', Qt::MetaModifier | Qt::ShiftModifier);

    // The chip is polled because the rebind may finish only after events have run; by then the
    // three hot-keys must be back as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.chipTexts().at(2) == QStringLiteral("Shift+Super+K"); }))
        << view.chipTexts().at(2).toStdString();
    EXPECT_EQ(hotKeys.identifiers().size(), 3);
    EXPECT_FALSE(view.toast.isVisible());
    test::saveScreenshot(view.window, QStringLiteral("shortcuts-section"));

    QQuickItem *restore = test::itemsNamed(view.section.get(), QStringLiteral("restoreDefaultsButton")).value(0);
    ASSERT_NE(restore, nullptr);
    test::click(restore);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.chipTexts().at(2) == QStringLiteral("Ctrl+Shift+E"); }));
}
