// The palette's hot-key on a real X server, in the whole program, with real GTK editors in
// front: from the key press to Quillon's window holding the focus with a frame drawn. The
// application in front decides how long its selection takes (nothing, a line, 150 KB, an
// application that stopped answering); none of it may hold the window back. Prints p50 and
// p95 of 20 shows per case.
//
// Usage, inside a private desktop:
//   tests/support/x11-session.sh build/bench/bench/bench_palette_hotkey [--without-overlay]
// --without-overlay switches the floating button off, to see the show apart from the button's
// own questions to the editor.

#include "eventloop.h"
#include "appmain.h"
#include "await.h"
#include "core/preferences/preferencesservice.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/startup/appshell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace quillon;
using namespace quillon::bench;

namespace {

constexpr quint32 keyControl = 0xffe3;
constexpr quint32 keyShift = 0xffe1;
constexpr quint32 keyHome = 0xff50;
constexpr quint32 keyEnd = 0xff57;
constexpr quint32 keyA = 0x61;
constexpr quint32 keyP = 0x70;
// Counted shows per case; one more uncounted show runs before them. With 20 values the p95 is the
// second slowest, so a single outlier does not move it.
constexpr int shows = 20;

// Ends the whole program with status 1 when a step fails. The condition is evaluated in release
// builds too, unlike assert, so callers can put real work in it, such as a file write or a signal.
void require(bool done, const char *what)
{
    if (!done) {
        std::fprintf(stderr, "bench_palette_hotkey: %s\n", what);
        std::exit(1);
    }
}

// Nearest-rank percentile: the result is one of the measured values, not an interpolation. It
// sorts its own copy, so the caller's list keeps its order. p is a whole percentage from 1 to 100.
double percentile(std::vector<double> values, int p)
{
    std::sort(values.begin(), values.end());
    // Has to come before the index is worked out, because size() - 1 is unsigned and would wrap on
    // an empty list.
    if (values.empty())
        return 0.0;
    // Adding 99 before dividing by 100 rounds the rank up. For 20 values, p 95 gives 1999 / 100 =
    // 19, so index 18; p 50 gives 1099 / 100 = 10, so index 9.
    const auto index = std::min(values.size() - 1, (values.size() * std::size_t(p) + 99) / 100 - 1);
    return values[index];
}

void prepareReturningUser(bool withOverlay)
{
    // AppConfigLocation contains the application name, so the name has to be set before the path
    // is asked for.
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    const QString configDirectory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(configDirectory);
    PreferencesService preferences(configDirectory + QStringLiteral("/preferences.ini"));
    preferences.setOnboardingCompleted();
    preferences.setContextOverlayEnabled(withOverlay);
}

QString writeFile(const QTemporaryDir &directory, const QString &name, const QByteArray &text)
{
    const QString path = directory.filePath(name);
    QFile file(path);
    // A short write fails as well. The file is flushed and closed when QFile goes out of scope,
    // before an editor is given the path.
    require(file.open(QIODevice::WriteOnly) && file.write(text) == text.size(), "cannot write the documents");
    return path;
}

QByteArray largeDocument()
{
    QByteArray text;
    // Stops after the first whole line that reaches 153600 bytes, so the text ends with a newline
    // and runs slightly over 150 KB.
    for (int line = 0; text.size() < 150 * 1024; ++line)
        text += "Line " + QByteArray::number(line) + ": the quick brown fox jumps over the lazy dog again.\n";
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
#ifndef NDEBUG
    std::printf("note: this is not a release build; the figures are not representative\n");
#endif
    require(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X server (run it through x11-session.sh)");
    const bool withOverlay = !QCoreApplication::arguments().contains(QStringLiteral("--without-overlay"));
    prepareReturningUser(withOverlay);

    host::HostProgram hostProgram;
    host::X11HotKeyService hotKeys;
    require(hostProgram.desktop().isConnected(), "no X connection");
    // Takes a pointer to hotKeys, so the service is declared first and is destroyed after the
    // application.
    QuillonApplication quillon(hostProgram.appSide(), HostServices{.hotKeys = &hotKeys});
    AppShell &shell = quillon.shell();
    QQuickWindow &window = quillon.window();
    require(runUntil([&] { return shell.windowService().isHidden(); }, 30000), "start-up never hid the window");

    host::ActiveWindows &windows = hostProgram.desktop().windows();
    host::SyntheticKeys &keys = hostProgram.desktop().keys();
    QTemporaryDir directory;
    std::vector<std::unique_ptr<QProcess>> editors;
    // Starts an editor and waits until the active window belongs to its process. That match means
    // the returned pid is set, which lets later code dereference it. The program must show its
    // window from the started process itself, not hand the file to another one.
    const auto startEditor = [&](const QString &program, const QString &path) {
        editors.push_back(std::make_unique<QProcess>());
        QProcess &editor = *editors.back();
        editor.start(program, {path});
        require(editor.waitForStarted(10000), "an editor did not start");
        std::optional<host::WindowInfo> front;
        require(runUntil([&] {
            front = windows.activeWindow();
            return front && front->pid == editor.processId();
        }, 20000), "an editor never came to the front");
        return *front;
    };
    // Activation is only a request, so this waits until the window is reported active.
    const auto bringToFront = [&](const host::WindowInfo &editor) {
        windows.requestActivation(editor.id);
        require(runUntil([&] {
            const auto active = windows.activeWindow();
            return active && active->id == editor.id;
        }, 10000), "an editor did not come back to the front");
    };

    const host::WindowInfo mousepad = startEditor(QStringLiteral("mousepad"), writeFile(directory, QStringLiteral("large.txt"), largeDocument()));
    const host::WindowInfo gedit = startEditor(QStringLiteral("gedit"),
                                               writeFile(directory, QStringLiteral("hung.txt"), "an editor that stopped answering\n"));
    // Registered on the accessibility bus and answering, before it stops.
    require(runUntil([&] { return hostProgram.desktop().accessibleText().focusedElement(*gedit.pid) != nullptr; }, 20000),
            "gedit never showed on the accessibility bus");

    struct Case
    {
        const char *label;
        // Refers to a local of main, which has to outlive the list of cases.
        const host::WindowInfo &editor;
        /// The keys that make the selection; none for the editor that is stopped instead.
        QList<host::KeyChord> select;
    };
    // Each inner group is one chord, posted in order: Ctrl+Home, then Shift+End selects the first
    // line. An empty list marks the editor to be stopped, so even the case with nothing selected
    // needs a chord; its Ctrl+End drops any selection.
    const std::vector<Case> cases{
        {"nothing selected (mousepad)", mousepad, {{{keyControl, keyEnd}}}},
        {"a line selected (mousepad)", mousepad, {{{keyControl, keyHome}}, {{keyShift, keyEnd}}}},
        {"150 KB selected (mousepad)", mousepad, {{{keyControl, keyA}}}},
        {"hung accessible application (gedit, stopped)", gedit, {}},
    };

    std::printf("bench_palette_hotkey: hot-key press to the window focused and drawn, %d shows per case, floating button "
                "%s (goal p95 <= 50 ms)\n",
                shows, withOverlay ? "on" : "off");
    for (const Case &benchCase : cases) {
        bringToFront(benchCase.editor);
        const bool hung = benchCase.select.isEmpty();
        for (const host::KeyChord &chord : benchCase.select)
            keys.post(chord);
        // Stopped only after it came to the front. The runs below still bring it forward, so
        // activation has to work without the editor answering.
        if (hung)
            require(::kill(pid_t(*benchCase.editor.pid), SIGSTOP) == 0, "cannot stop gedit");
        // Gives the editor time to act on the posted keys before anything is timed.
        runFor(500);

        std::vector<double> focused;
        std::vector<double> drawn;
        std::vector<double> both;
        for (int run = -1; run < shows; ++run) { // the first run warms up and is not counted
            bringToFront(benchCase.editor);
            runFor(150);
            QElapsedTimer clock;
            // Negative means not seen yet; both handlers keep only their first time.
            double focusedMs = -1;
            double drawnMs = -1;
            // activeChanged also fires when the window loses the focus, hence the isActive check.
            const auto onActive = QObject::connect(&window, &QWindow::activeChanged, &window, [&] {
                if (window.isActive() && focusedMs < 0)
                    focusedMs = double(clock.nsecsElapsed()) / 1e6;
            });
            // Direct, so the clock is read at the swap itself and not when the event loop gets to
            // a queued call.
            const auto onFrame = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
                if (drawnMs < 0 && window.isVisible())
                    drawnMs = double(clock.nsecsElapsed()) / 1e6;
            }, Qt::DirectConnection);
            // Both handlers are connected by now, and the time includes the key's way through the
            // X server.
            clock.start();
            keys.post({{keyControl, keyShift, keyP}});
            require(runUntil([&] { return focusedMs >= 0 && drawnMs >= 0; }, 60000), "the palette never came up");
            // The handlers capture this run's locals by reference, so they must be gone before the
            // run ends.
            QObject::disconnect(onActive);
            QObject::disconnect(onFrame);
            if (run >= 0) {
                focused.push_back(focusedMs);
                drawn.push_back(drawnMs);
                // The slower of the two within the same run. Its p95 can therefore lie above both
                // separate p95 figures, when different runs were slow in each.
                both.push_back(std::max(focusedMs, drawnMs));
            }
            // The next run has to start from a hidden window again.
            test::await(shell.windowService().hide());
        }
        if (hung)
            ::kill(pid_t(*benchCase.editor.pid), SIGCONT);
        std::printf("  %-46s p50 %6.1f ms, p95 %6.1f ms  (focused p95 %.1f, first frame p95 %.1f)\n", benchCase.label,
                    percentile(both, 50), percentile(both, 95), percentile(focused, 95), percentile(drawn, 95));
    }

    for (const auto &editor : editors) {
        // Kills outright, so no editor can hold up the end with a question; waiting lets it go
        // before the temporary directory is removed.
        editor->kill();
        editor->waitForFinished(5000);
    }
    return 0;
}
