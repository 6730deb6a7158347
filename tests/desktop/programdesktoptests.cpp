// The program as a whole on a private X server: the real quillon executable started the way a
// session or the user starts it, and, in this process, the host and the application library wired
// as that executable wires them.
#include "appmain.h"
#include "core/errors/detachedtask.h"
#include "core/inference/llamacppinferencerunner.h"
#include "core/preferences/preferencesservice.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/appshell.h"
#include "wholeprogram.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qplatformnativeinterface.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace quillon;
using namespace quillon::host;
using namespace std::chrono_literals;

namespace {

const QString program = QStringLiteral(QUILLON_PROGRAM);
const QString tinyModel = QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf");

/// The preferences of this test's private home (x11-session.sh gives each test its own).
std::unique_ptr<PreferencesService> preferencesOfThisHome()
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    const QString configDirectory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(configDirectory);
    return std::make_unique<PreferencesService>(configDirectory + QStringLiteral("/preferences.ini"));
}

QString run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// Whether a process has a window on screen the size of the palette: mapped, inside the screen
/// and not the one-pixel stand-in of a hidden window.
bool showsItsWindow(qint64 pid)
{
    const QStringList windows = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"),
                                                                QString::number(pid)})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression number(QStringLiteral(":\\s*(-?\\d+)"));
    for (const QString &window : windows) {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        if (!info.contains(QStringLiteral("Map State: IsViewable")))
            continue;
        auto field = [&](const QString &name) {
            const qsizetype at = info.indexOf(name);
            return at < 0 ? -1 : number.match(info, at).captured(1).toInt();
        };
        if (field(QStringLiteral("Width:")) >= 600 && field(QStringLiteral("Absolute upper-left X:")) >= 0
            && field(QStringLiteral("Absolute upper-left Y:")) >= 0)
            return true;
    }
    return false;
}

/// A start of the real program, ended with the test.
class Start
{
public:
    explicit Start(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {});
        EXPECT_TRUE(m_process.waitForStarted(10000));
    }
    ~Start()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    [[nodiscard]] bool isRunning() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] QProcess &process() { return m_process; }

    /// Whether the program ended within timeout, and with which status.
    [[nodiscard]] std::optional<int> exitCode(int timeoutMs)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return std::nullopt;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
};

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace

TEST(ProgramDesktopTest, ASecondStartShowsTheRunningPaletteAndEnds)
{
    test::prepareReturningUser(tinyModel);
    Start first;
    ASSERT_TRUE(waitUntil([&] { return showsItsWindow(first.pid()); }, 30000)) << "the window never came up";
    ASSERT_TRUE(waitUntil([&] { return !showsItsWindow(first.pid()); }, 30000)) << "start-up never hid the window";

    Start second;
    EXPECT_EQ(second.exitCode(30000), 0);
    EXPECT_TRUE(waitUntil([&] { return showsItsWindow(first.pid()); }, 15000)) << "the running program did not show";
    EXPECT_TRUE(first.isRunning());
    // One program on the display: every window of its kind belongs to the first.
    const QStringList windows = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                                                QStringLiteral("quillon")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(windows.isEmpty());
    for (const QString &window : windows)
        EXPECT_EQ(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window}).trimmed(),
                  QString::number(first.pid()));
}

TEST(ProgramDesktopTest, AStartAfterACrashRunsInsteadOfAskingTheDeadProgram)
{
    test::prepareReturningUser(tinyModel);
    auto crashed = std::make_unique<Start>();
    ASSERT_TRUE(waitUntil([&] { return showsItsWindow(crashed->pid()); }, 30000));
    ::kill(pid_t(crashed->pid()), SIGKILL);
    ASSERT_TRUE(crashed->exitCode(10000).has_value());
    crashed.reset();

    Start next;
    EXPECT_TRUE(waitUntil([&] { return showsItsWindow(next.pid()); }, 30000)) << "the next start did not come up";
    ASSERT_TRUE(next.isRunning());

    // And it is the program later starts find.
    ASSERT_TRUE(waitUntil([&] { return !showsItsWindow(next.pid()); }, 30000));
    Start third;
    EXPECT_EQ(third.exitCode(30000), 0);
    EXPECT_TRUE(waitUntil([&] { return showsItsWindow(next.pid()); }, 15000));
}

// In a Wayland session Qt runs on the compositor when its Wayland plugin is installed, and there
// no global hot-key can be grabbed; the program must use the session's X server (XWayland on a
// real desktop, this test's X server here) unless the user chose a platform.
TEST(ProgramDesktopTest, InAWaylandSessionItStillRunsOnX11)
{
    const QString socket = QStringLiteral("wayland-quillon-test");
    QProcess compositor;
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                                QStringLiteral("--socket=") + socket, QStringLiteral("--idle-time=0")});
    ASSERT_TRUE(compositor.waitForStarted(10000)) << "weston is missing: scripts/bootstrap.sh installs it";
    const QString socketPath = qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + socket;
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(socketPath).exists(); }, 15000))
        << compositor.readAll().toStdString();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    {
        Start start(environment);
        EXPECT_TRUE(waitUntil([&] { return !start.isRunning() || showsItsWindow(start.pid()); }, 30000));
        EXPECT_TRUE(start.isRunning()) << "the program ended with status " << start.process().exitCode();
        EXPECT_TRUE(showsItsWindow(start.pid())) << "no window on the X server";
    }
    compositor.terminate();
    compositor.waitForFinished(10000);
}

TEST(ProgramDesktopTest, LaunchAtLoginStartsTheProgramFromWhereItIsNowAfterItMoved)
{
    // The user turned launch at login on when the program lived elsewhere.
    test::prepareReturningUser(tinyModel);
    preferencesOfThisHome()->setLaunchAtStartupEnabled(true);
    const QString autostart = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart");
    ASSERT_TRUE(QDir().mkpath(autostart));
    QFile entry(autostart + QStringLiteral("/quillon.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Quillon\nExec=/opt/old-place/quillon\n"
                "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
    entry.close();

    QTemporaryDir noSystemEntries;
    const auto atLogin = [&] {
        QProcess dex;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), noSystemEntries.path());
        dex.setProcessEnvironment(environment);
        dex.start(QStringLiteral("dex"), {QStringLiteral("-a"), QStringLiteral("-d"), QStringLiteral("-e"),
                                          QStringLiteral("Openbox")});
        dex.waitForFinished(10000);
        return QString::fromUtf8(dex.readAllStandardOutput() + dex.readAllStandardError());
    };
    ASSERT_TRUE(atLogin().contains(QStringLiteral("/opt/old-place/quillon")));

    Start start;
    const QString current = QFileInfo(program).canonicalFilePath();
    EXPECT_TRUE(waitUntil([&] { return atLogin().contains(current); }, 30000)) << atLogin().toStdString();
    EXPECT_FALSE(atLogin().contains(QStringLiteral("/opt/old-place/quillon")));
}

/// The colour the screen shows at a point, as "#RRGGBB".
QString screenColourAt(const QPoint &point)
{
    const QString pixel = run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                                         QStringLiteral("1x1+%1+%2").arg(point.x()).arg(point.y()),
                                                         QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("txt:-")});
    static const QRegularExpression hex(QStringLiteral("#[0-9A-Fa-f]{6}"));
    return hex.match(pixel).captured(0).toUpper();
}

/// Where the program's palette-sized window lies on screen.
std::optional<QRect> windowGeometry(qint64 pid)
{
    const QStringList windows = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                QStringLiteral("--pid"), QString::number(pid)})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression number(QStringLiteral(":\\s*(-?\\d+)"));
    for (const QString &window : windows) {
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        auto field = [&](const QString &name) { return number.match(info, info.indexOf(name)).captured(1).toInt(); };
        const QRect geometry(field(QStringLiteral("Absolute upper-left X:")), field(QStringLiteral("Absolute upper-left Y:")),
                             field(QStringLiteral("Width:")), field(QStringLiteral("Height:")));
        if (geometry.width() >= 600)
            return geometry;
    }
    return std::nullopt;
}

// Without a compositing manager a translucent window's transparent pixels show black: the window's
// corner must then show the card itself; with one, it shows the desktop beneath the rounded card.
TEST(ProgramDesktopTest, TheWindowLooksRightWithAndWithoutACompositingManager)
{
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with xcompmgr" : "without a compositing manager");
        QProcess compositor;
        if (composited) {
            compositor.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(compositor.waitForStarted(10000));
            // Qt follows the compositing manager's selection from the X server's events, here as in the program.
            ASSERT_TRUE(waitUntil([] {
                return QGuiApplication::platformNativeInterface()->nativeResourceForScreen(
                           QByteArrayLiteral("compositingenabled"), QGuiApplication::primaryScreen()) != nullptr;
            }, 10000)) << "xcompmgr never took the screen";
        }
        Start start; // a first start: the guide shows in the window
        // The guide's window grows and moves once it has shown: look again until it settled.
        QString corner, card;
        const auto looksRight = [&] {
            const std::optional<QRect> window = windowGeometry(start.pid());
            if (!window)
                return false;
            corner = screenColourAt(window->topLeft() + QPoint(2, 2));
            card = screenColourAt(window->topLeft() + QPoint(window->width() / 2, 14));
            const QString black = QStringLiteral("#000000");
            if (card.isEmpty() || card == black || corner == black)
                return false;
            // The rounded card shows the desktop (as the compositing manager paints it) at its
            // corners; without one the card fills the window to its corners.
            return composited ? corner != card : corner == card;
        };
        EXPECT_TRUE(waitUntil(looksRight, 15000)) << "corner " << corner.toStdString() << ", card " << card.toStdString();
        compositor.terminate();
        compositor.waitForFinished(5000);
    }
}

// At log-out the desktop sends SIGTERM (a terminal's Ctrl+C SIGINT, a closed one SIGHUP): the
// program ends as its Quit ends it, with a normal exit, not killed in the middle of a write.
TEST(ProgramDesktopTest, TheSignalsThatEndAProgramEndItAsQuitDoes)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        test::prepareReturningUser(tinyModel);
        Start start;
        ASSERT_TRUE(waitUntil([&] { return showsItsWindow(start.pid()); }, 30000)) << "the window never came up";
        ASSERT_TRUE(waitUntil([&] { return !showsItsWindow(start.pid()); }, 30000)) << "start-up never hid the window";
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(start.pid()), signalNumber);
        EXPECT_EQ(start.exitCode(15000), 0);
        std::printf("ended %lld ms after the signal\n", static_cast<long long>(clock.elapsed()));
    }
}

/// The host and the application library in this process, as the executable runs them.
class RunningProgramTest : public test::WholeProgramTest
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startProgram(tinyModel)); }
};

TEST_F(RunningProgramTest, AFailureOfATaskNobodyAwaitsIsLogged)
{
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { logged.append(message); });
    startDetached([]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("lost on the way");
    }());
    const bool seen = QTest::qWaitFor([] { return logged.contains(QStringLiteral("Uncaught error: lost on the way")); },
                                      5000);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(seen) << logged.join(u'\n').toStdString();
}

// A new text replaces an enhancement that is still running (a second hot-key press on another
// selection does this): the replaced round's turn stops instead of holding the model.
TEST_F(RunningProgramTest, ReplacingAnEnhancementStopsTheTurnOfTheReplacedOne)
{
    auto *runner = dynamic_cast<LlamaCppInferenceRunner *>(&app->container().inferenceRunner());
    ASSERT_NE(runner, nullptr);
    QSignalSpy turns(runner, &LlamaCppInferenceRunner::turnEnded);
    PaletteController &palette = app->shell().palette();

    palette.showEnhancementModal(QStringLiteral("write a long story about a lighthouse keeper and the sea"));
    EnhancementModalController *replaced = palette.enhancement();
    ASSERT_NE(replaced, nullptr);
    replaced->start();
    palette.showEnhancementModal(QStringLiteral("summarise my meeting notes"));
    EnhancementModalController *current = palette.enhancement();
    ASSERT_NE(current, replaced);
    current->start();

    ASSERT_TRUE(QTest::qWaitFor([&] { return turns.count() >= 2; }, 240000));
    EXPECT_TRUE(turns.at(0).front().value<GenerationStats>().stopped) << "the replaced round ran to its end";
    EXPECT_FALSE(turns.at(1).front().value<GenerationStats>().stopped);
}
