// The enhance hot-key's path on a real X server, in the whole program: from the key press to a
// frame on screen that shows the enhancement dialog. The flow waits on purpose for the
// application in front (to come forward, to answer the copy key) and for the window manager (to
// hand over the focus); the rest is what Quillon itself costs. Prints the median of ten runs
// and where the time goes.
//
// Usage, inside a private desktop with a model the dialog can use:
//   tests/support/x11-session.sh build/bench/bench/bench_enhance_hotkey build/debug/models/tiny-qwen2.gguf

#include "eventloop.h"
#include "appmain.h"
#include "await.h"
#include "core/models/installedmodel.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/clipboardservice.h"
#include "core/services/textinsertionservice.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/startup/appshell.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace quillon;
using namespace quillon::bench;

namespace {

constexpr quint32 keyControl = 0xffe3;
constexpr quint32 keyShift = 0xffe1;
constexpr quint32 keyA = 0x61;
constexpr quint32 keyE = 0x65;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void require(bool done, const char *what)
{
    if (!done) {
        std::fprintf(stderr, "bench_enhance_hotkey: %s\n", what);
        std::exit(1);
    }
}


double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

/// A user who finished onboarding long ago, with the model installed.
void prepareReturningUser(const QString &modelPath)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    const QString configDirectory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(configDirectory);
    PreferencesService preferences(configDirectory + QStringLiteral("/preferences.ini"));
    preferences.setOnboardingCompleted();
    InstalledModel model;
    model.modelId = QFileInfo(modelPath).completeBaseName();
    model.installPath = modelPath;
    model.bytes = QFileInfo(modelPath).size();
    model.installedAt = QDateTime::currentDateTimeUtc();
    model.lastVerifiedAt = model.installedAt;
    preferences.setInstalledModel(model);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
#ifndef NDEBUG
    std::printf("note: this is not a release build; the figures are not representative\n");
#endif
    if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: bench_enhance_hotkey <model.gguf>   (inside tests/support/x11-session.sh)\n");
        return 2;
    }
    require(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X server (run it through x11-session.sh)");
    prepareReturningUser(QString::fromLocal8Bit(argv[1]));

    host::HostProgram hostProgram;
    host::X11HotKeyService hotKeys;
    require(hostProgram.desktop().isConnected(), "no X connection");
    QuillonApplication quillon(hostProgram.appSide(), HostServices{.hotKeys = &hotKeys});
    AppShell &shell = quillon.shell();
    PaletteController &palette = shell.palette();
    QQuickWindow &window = quillon.window();
    require(runUntil([&] { return shell.windowService().isHidden(); }, 30000), "start-up never hid the window");

    // The editor the user works in, its text selected.
    QTemporaryDir directory;
    QProcess editor;
    const QString selected = QStringLiteral("write a short note to my team about the release moving to friday");
    editor.start(QStringLiteral(QUILLON_BENCH_EDITOR), {directory.filePath(QStringLiteral("editor.txt")), selected});
    require(editor.waitForStarted(10000), "the editor did not start");
    host::ActiveWindows &windows = hostProgram.desktop().windows();
    std::optional<host::WindowInfo> editorWindow;
    require(runUntil([&] {
        editorWindow = windows.activeWindow();
        return editorWindow && editorWindow->pid == editor.processId();
    }, 15000), "the editor never came to the front");
    host::SyntheticKeys &keys = hostProgram.desktop().keys();

    // The editor in front with its text selected. Qt's editor announces the selection on PRIMARY,
    // which the flow reads without a key; with PRIMARY taken by someone else, as with
    // applications that never set it, it copies with Ctrl+C and waits for the answer.
    const auto editorInFront = [&](bool primaryElsewhere) {
        windows.requestActivation(editorWindow->id);
        require(runUntil([&] {
            const auto active = windows.activeWindow();
            return active && active->id == editorWindow->id;
        }, 10000), "the editor did not come back to the front");
        keys.post({{keyControl, keyA}});
        runFor(100);
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        // The copy must change the clipboard to count as a selection.
        QGuiApplication::clipboard()->setText(QStringLiteral("something copied earlier ") + stamp);
        if (primaryElsewhere)
            QGuiApplication::clipboard()->setText(QStringLiteral("selected elsewhere ") + stamp, QClipboard::Selection);
        runFor(300);
    };

    const auto measure = [&](const char *label, bool throughCopy) {
        const double fixedMs = double((throughCopy ? WindowService::enhanceCopyWaits.afterActivation
                                                           + WindowService::enhanceCopyWaits.afterCopy
                                                     : std::chrono::milliseconds(0))
                                      .count()
                                      + WindowService::refocusAfterShow.count());
        std::vector<double> shownMs;
        std::vector<double> mappedMs;
        std::vector<double> dialogMs;
        constexpr int runs = 10;
        for (int run = -1; run < runs; ++run) { // the first run warms up and is not counted
            editorInFront(throughCopy);
            QElapsedTimer clock;
            double mapped = -1;
            double dialogSet = -1;
            double shown = -1;
            const auto onVisible = QObject::connect(&window, &QWindow::visibleChanged, &window, [&](bool visible) {
                if (visible && mapped < 0)
                    mapped = msSince(clock);
            });
            const auto onDialog = QObject::connect(&palette, &PaletteController::dialogsChanged, &palette, [&] {
                if (palette.enhancement() && dialogSet < 0)
                    dialogSet = msSince(clock);
            });
            const auto onFrame = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
                if (shown < 0 && dialogSet >= 0 && window.isVisible())
                    shown = msSince(clock);
            }, Qt::DirectConnection);
            clock.start();
            keys.post({{keyControl, keyShift, keyE}});
            require(runUntil([&] { return shown >= 0; }, 10000), "the enhancement dialog never came up");
            QObject::disconnect(onVisible);
            QObject::disconnect(onDialog);
            QObject::disconnect(onFrame);
            require(palette.enhancementText() == selected, "the dialog does not hold the editor's selection");
            if (run >= 0) {
                shownMs.push_back(shown);
                mappedMs.push_back(mapped);
                dialogMs.push_back(dialogSet);
            }
            palette.closeEnhancement();
            test::await(shell.windowService().hide());
            runFor(500); // the round the dialog started finishes unseen
        }
        std::printf("  %s\n    hot-key to the dialog on screen: %6.1f ms, %5.1f ms beyond the %.0f ms of fixed waits (goal <= 60)\n",
                    label, median(shownMs), median(shownMs) - fixedMs, fixedMs);
        std::printf("    window mapped after %.1f ms, dialog opened after %.1f ms, its first frame %.1f ms later\n",
                    median(mappedMs), median(dialogMs), median(shownMs) - median(dialogMs));
    };
    constexpr int runs = 10;
    std::printf("bench_enhance_hotkey: medians of %d runs\n", runs);
    measure("selection read without a key (the editor holds PRIMARY):", false);
    measure("selection copied with Ctrl+C (PRIMARY held elsewhere):", true);

    // Where the capture spends its time: each call over the host channel on its own.
    TextInsertionService &insertion = quillon.container().textInsertion();
    std::vector<double> save, terminal, activate, copy, clipboard;
    for (int i = 0; i < runs; ++i) {
        editorInFront(false);
        QElapsedTimer clock;
        clock.start();
        test::await(insertion.savePreviousApp());
        save.push_back(msSince(clock));
        clock.restart();
        [[maybe_unused]] const auto text = test::await(insertion.getSelectedTextFromTerminal());
        terminal.push_back(msSince(clock));
        clock.restart();
        [[maybe_unused]] const auto before = quillon.container().clipboard().getFromClipboard();
        clipboard.push_back(msSince(clock));
        clock.restart();
        test::await(insertion.activatePreviousApp());
        activate.push_back(msSince(clock));
        clock.restart();
        test::await(insertion.simulateCopy());
        copy.push_back(msSince(clock));
    }
    std::printf("  host calls: savePreviousApp %.1f, getSelectedTextFromTerminal %.1f, clipboard read %.1f, "
                "activatePreviousApp %.1f, simulateCopy %.1f ms\n",
                median(save), median(terminal), median(clipboard), median(activate), median(copy));

    // The dialog alone, on a window already on screen.
    std::vector<double> open, firstFrame;
    test::await(shell.windowService().showWithoutCapture());
    runFor(200);
    for (int i = 0; i < runs; ++i) {
        bool swapped = false;
        const auto onFrame = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { swapped = true; },
                                              Qt::DirectConnection);
        QElapsedTimer clock;
        clock.start();
        palette.showEnhancementModal(selected);
        open.push_back(msSince(clock));
        require(runUntil([&] { return swapped; }, 5000), "no frame after opening the dialog");
        firstFrame.push_back(msSince(clock));
        QObject::disconnect(onFrame);
        palette.closeEnhancement();
        runFor(300);
    }
    std::printf("  opening the dialog on a shown window: %.1f ms in the call, %.1f ms to its first frame\n",
                median(open), median(firstFrame));

    editor.kill();
    editor.waitForFinished(5000);
    return 0;
}
