// The whole program on a private X server with the trays users have: Xfce's panel, a
// StatusNotifier tray that draws the program's menu itself from what the program offers over
// D-Bus, started before the program or after it (a panel that comes up after the programs of the
// log-in); and trayer, an XEmbed tray, where the program shows its own menu.
#include "data/database/appdatabase.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/desktopservices.h"
#include "presentation/tray/statusnotifieritem.h"
#include "presentation/tray/trayservice.h"
#include "await.h"
#include "screenshots.h"
#include "trayer.h"
#include "wholeprogram.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>

using namespace quillon;

namespace {

/// Xfce's panel with a configuration of its own: one strip along the top of the screen holding
/// only the tray, whose first icon sits at its left end. Its settings daemon runs on the test's
/// bus, which starts no services of the machine's.
class XfcePanel
{
public:
    static constexpr int height = 32;
    static constexpr QPoint firstIcon{12, height / 2};

    XfcePanel()
    {
        const QString configuration = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString channels = configuration + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
        QDir().mkpath(channels);
        QFile channel(channels + QStringLiteral("/xfce4-panel.xml"));
        if (channel.open(QIODevice::WriteOnly))
            channel.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="%1"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)").arg(height).toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only this configuration: none of the machine's defaults for the panel or its settings.
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), configuration);
        // GTK would start the accessibility bus's registry on the test's bus.
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        m_settings.setProcessEnvironment(environment);
        m_panel.setProcessEnvironment(environment);
        m_settings.start(QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"), {});
        m_panel.start(QStringLiteral("xfce4-panel"), {});
    }
    ~XfcePanel()
    {
        // Ended, not killed, so that the panel ends its tray plugin's process too.
        for (QProcess *process : {&m_panel, &m_settings}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
    }

    /// Once the tray's watcher is on the bus.
    [[nodiscard]] static bool waitUntilUp()
    {
        return QTest::qWaitFor([] {
            return QDBusConnection::sessionBus().interface()->isServiceRegistered(StatusNotifierItem::watcherService).value();
        }, 20000);
    }

    /// The items the tray shows, as its watcher lists them.
    [[nodiscard]] static QStringList registeredItems()
    {
        QDBusInterface watcher(StatusNotifierItem::watcherService, QStringLiteral("/StatusNotifierWatcher"),
                               StatusNotifierItem::watcherService);
        return watcher.property("RegisteredStatusNotifierItems").toStringList();
    }

    /// The menu the panel draws, while it is open: a window of the tray plugin's below the strip.
    [[nodiscard]] static std::optional<QRect> openMenu()
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--classname"), QStringLiteral("wrapper-2.0"),
                                                 QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                                 QStringLiteral("%@")});
        search.waitForFinished(10000);
        const QString output = QString::fromUtf8(search.readAllStandardOutput());
        static const QRegularExpression window(QStringLiteral("X=(-?\\d+)\\s+Y=(-?\\d+)\\s+WIDTH=(\\d+)\\s+HEIGHT=(\\d+)"));
        for (const QRegularExpressionMatch &match : window.globalMatch(output)) {
            const QRect geometry(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                                 match.captured(4).toInt());
            if (geometry.top() >= height)
                return geometry;
        }
        return std::nullopt;
    }

private:
    QProcess m_settings;
    QProcess m_panel;
};

/// gdbus, a D-Bus client of its own, asking this process: the event loop answers meanwhile.
QString gdbus(const QString &command, const QStringList &arguments)
{
    QProcess client;
    client.start(QStringLiteral("gdbus"), QStringList{command, QStringLiteral("--session")} + arguments);
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    return QString::fromUtf8(client.readAllStandardOutput());
}

void saveScreen(const QString &name)
{
    QDir().mkpath(test::screenshotDirectory());
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        test::screenshotDirectory() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class TrayDesktopTest : public test::WholeProgramTest
{
protected:
    TrayService &tray() { return static_cast<TrayMenuIcon &>(*shell().services().tray).service(); }

    [[nodiscard]] bool xembedIconShows() { return tray().icon() && tray().icon()->isVisible(); }

    /// The texts of the tray's menu entries, separators left out.
    QStringList menuTexts()
    {
        QStringList texts;
        for (const QAction *entry : tray().menu().actions()) {
            if (!entry->isSeparator())
                texts.append(entry->text());
        }
        return texts;
    }

    /// How many presses of Down select the entry in a menu that skips separators and disabled entries.
    int downPressesTo(const QString &key)
    {
        int presses = 0;
        for (const QAction *entry : tray().menu().actions()) {
            if (entry->isSeparator() || !entry->isEnabled())
                continue;
            ++presses;
            if (entry->objectName() == key)
                return presses;
        }
        ADD_FAILURE() << "no entry " << key.toStdString();
        return 0;
    }

    [[nodiscard]] bool waitForSettings()
    {
        return QTest::qWaitFor([&] {
            return app->window().isActive() && palette().visibleDialogName() == QLatin1String("settings");
        }, 10000);
    }
};

struct PanelCase
{
    const char *name;
    bool panelFirst;
};

void PrintTo(const PanelCase &panelCase, std::ostream *os)
{
    *os << panelCase.name;
}

class StatusNotifierTrayTest : public TrayDesktopTest, public ::testing::WithParamInterface<PanelCase>
{
};

} // namespace

TEST_P(StatusNotifierTrayTest, ThePanelShowsTheIconAndDrawsQuillonsMenuWhoseEntriesWork)
{
    std::optional<XfcePanel> panel;
    if (GetParam().panelFirst) {
        panel.emplace();
        ASSERT_TRUE(XfcePanel::waitUntilUp());
    }
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // A prompt whose title has the characters that menus read as marks of a keyboard shortcut.
    test::await(app->container().database().createPrompt(QStringLiteral("Questions and answers"), std::nullopt,
                                                         QStringLiteral("Q&A_notes")));
    if (!panel) {
        // At log-in the panel comes up after the program.
        panel.emplace();
        ASSERT_TRUE(XfcePanel::waitUntilUp());
    }

    // The program's item registers with the panel's watcher, and only it shows: no XEmbed icon
    // beside it. The watcher lists an item as its bus name and object path.
    ASSERT_TRUE(QTest::qWaitFor([&] { return XfcePanel::registeredItems().size() == 1; }, 10000))
        << XfcePanel::registeredItems().join(QLatin1Char(' ')).toStdString();
    const QString service = XfcePanel::registeredItems().constFirst().section(QLatin1Char('/'), 0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !xembedIconShows(); }, 10000));

    // What the panel reads: the item names its menu, and the menu lists the tray's entries.
    const QString properties = gdbus(QStringLiteral("introspect"), {QStringLiteral("--dest"), service,
                                      QStringLiteral("--object-path"), QStringLiteral("/StatusNotifierItem"),
                                      QStringLiteral("--only-properties")});
    const QRegularExpressionMatch menuPath = QRegularExpression(QStringLiteral("o Menu = '([^']+)'")).match(properties);
    ASSERT_TRUE(menuPath.hasMatch()) << properties.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuTexts().contains(QStringLiteral("Q&&A_notes")); }, 10000));
    const QString layout = gdbus(QStringLiteral("call"), {QStringLiteral("--dest"), service, QStringLiteral("--object-path"),
                                  menuPath.captured(1), QStringLiteral("--method"),
                                  QStringLiteral("com.canonical.dbusmenu.GetLayout"), QStringLiteral("0"),
                                  QStringLiteral("--"), QStringLiteral("-1"), QStringLiteral("[]")});
    QStringList labels;
    for (const QRegularExpressionMatch &label : QRegularExpression(QStringLiteral("'label': <'([^']*)'>")).globalMatch(layout))
        labels.append(label.captured(1));
    // The same entries, written as dbusmenu writes them: "_" doubled, "&" as it is.
    ASSERT_EQ(labels.join(QStringLiteral(" | ")).toStdString(),
              menuTexts().replaceInStrings(QStringLiteral("Q&&A_notes"), QStringLiteral("Q&A__notes"))
                  .join(QStringLiteral(" | ")).toStdString());
    for (const char *text : {"Recent Prompts", "Q&A__notes", "Settings", "About Quillon", "Replay Onboarding", "Quit"})
        EXPECT_TRUE(labels.contains(QLatin1String(text))) << text;
    EXPECT_TRUE(layout.contains(QStringLiteral("'enabled': <false>, 'label': <'Recent Prompts'>"))) << layout.toStdString();

    // The user right-clicks the icon in the panel: the panel opens Quillon's menu, and
    // Quillon remembers the application in front, as when it opens the menu itself.
    QSignalSpy menuOpening(tray().statusNotifierItem(), &StatusNotifierItem::menuAboutToShow);
    xdotool({QStringLiteral("mousemove"), QString::number(XfcePanel::firstIcon.x()),
             QString::number(XfcePanel::firstIcon.y()), QStringLiteral("click"), QStringLiteral("3")});
    std::optional<QRect> menu;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = XfcePanel::openMenu()).has_value(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menuOpening.isEmpty(); }, 10000));
    // As many rows as the tray's menu has entries, none of the panel's own.
    EXPECT_GT(menu->height(), 20 * menuTexts().size());
    saveScreen(QStringLiteral("tray_panel_menu_") + QLatin1String(GetParam().name));

    // It picks "Settings" in that menu: the settings open, as from the tray's entry anywhere.
    for (int press = downPressesTo(QStringLiteral("settings")); press > 0; --press)
        key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitForSettings());
    EXPECT_FALSE(XfcePanel::openMenu().has_value());
}

INSTANTIATE_TEST_SUITE_P(Panels, StatusNotifierTrayTest,
                         ::testing::Values(PanelCase{"panelFirst", true}, PanelCase{"programFirst", false}),
                         [](const ::testing::TestParamInfo<PanelCase> &param) { return std::string(param.param.name); });

TEST_F(TrayDesktopTest, OnAnXEmbedTrayTheIconDocksAndItsMenuOpensTheSettings)
{
    test::Trayer trayer;
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray().icon() != nullptr; }, 10000));
    QSystemTrayIcon &icon = *tray().icon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::Trayer::strip().contains(icon.geometry().center()); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuTexts().contains(QStringLiteral("Settings")); }, 10000));

    QMenu &menu = tray().menu();
    const QPoint iconCentre = icon.geometry().center();
    xdotool({QStringLiteral("mousemove"), QString::number(iconCentre.x()), QString::number(iconCentre.y()),
             QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 10000));
    saveScreen(QStringLiteral("tray_xembed_menu"));
    const QPoint settings = menu.mapToGlobal(menu.actionGeometry(menu.findChild<QAction *>(QStringLiteral("settings"))).center());
    xdotool({QStringLiteral("mousemove"), QString::number(settings.x()), QString::number(settings.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    EXPECT_TRUE(waitForSettings());
}
