// The whole program on a private X server: the tray's "Settings" and "About" open their screens
// in the real window, the user's real clicks and keys change what they show, and the tray's own
// overlay entry and the settings' switch follow each other.
#include "core/preferences/preferencesservice.h"
#include "core/services/contextoverlaynotifier.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/desktopservices.h"
#include "presentation/tray/trayservice.h"
#include "quickitems.h"
#include "wholeprogram.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

using namespace quillon;

namespace {

class SettingsDesktopTest : public test::WholeProgramTest
{
protected:
    TrayService &tray() { return static_cast<TrayMenuIcon &>(*shell().services().tray).service(); }

    QAction *trayEntry(const QString &key)
    {
        QAction *entry = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (entry = tray().menu().findChild<QAction *>(key)); }, 10000)) << key.toStdString();
        return entry;
    }
    QQuickItem *item(const QString &objectName)
    {
        QQuickItem *found = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (found = test::visibleItem(app->window().contentItem(), objectName)) != nullptr; }, 5000))
            << objectName.toStdString();
        return found;
    }
    /// A real click of the X pointer on the item's centre, once the page shows it.
    void click(QQuickItem *target)
    {
        ASSERT_TRUE(target);
        test::scrollIntoView(target);
        pointerClick(target);
    }
    QString dialog() { return palette().visibleDialogName(); }
    [[nodiscard]] bool waitForScreen(const char *name)
    {
        return QTest::qWaitFor([&] {
            return app->window().isActive() && dialog() == QLatin1String(name)
                && app->window().activeFocusItem() != nullptr;
        }, 10000);
    }
    QString overlayEntryText() { return trayEntry(QStringLiteral("toggle_context_overlay"))->text(); }
};

TEST_F(SettingsDesktopTest, TheTraysSettingsChangeWhatTheyShowAndEscapeGoesBackToThePalette)
{
    ASSERT_NO_FATAL_FAILURE(startProgram());
    trayEntry(QStringLiteral("settings"))->trigger();
    ASSERT_TRUE(waitForScreen("settings"));

    // Launch at login: the desktop's autostart entry appears.
    const QString autostart = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/quillon.desktop");
    // Checked before the click, so that the file found afterwards must have come from the switch.
    EXPECT_FALSE(QFile::exists(autostart));
    click(item(QStringLiteral("launchAtStartupSwitch")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(autostart); }, 5000));
    EXPECT_TRUE(app->container().preferences()->isLaunchAtStartupEnabled());

    // The overlay switch and the tray's entry follow each other.
    QQuickItem *overlay = item(QStringLiteral("contextOverlaySwitch"));
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlayEntryText().startsWith(QStringLiteral("✓")));
    click(overlay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay->property("on").toBool(); }, 5000));
    EXPECT_FALSE(app->container().preferences()->isContextOverlayEnabled());
    // The tray text is polled on its own, as it may change later than the switch. When off, four
    // spaces stand where the check mark was.
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlayEntryText() == QStringLiteral("    Show while selecting text"); }, 5000))
        << overlayEntryText().toStdString();
    // Now the other direction: the settings are still open, and their switch has to turn on
    // without being clicked.
    trayEntry(QStringLiteral("toggle_context_overlay"))->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return overlay->property("on").toBool(); }, 5000));
    EXPECT_TRUE(app->container().contextOverlayNotifier().isEnabled());

    key(QStringLiteral("Escape"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog().isEmpty(); }, 5000));
    QQuickItem *search = item(QStringLiteral("searchField"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return search && search->hasActiveFocus(); }, 5000));
    EXPECT_TRUE(app->window().isVisible());

    trayEntry(QStringLiteral("about"))->trigger();
    ASSERT_TRUE(waitForScreen("about"));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog().isEmpty(); }, 5000));
}

} // namespace
