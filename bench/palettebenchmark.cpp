// Measures the palette where users feel it: start-up to the first frame, showing the window,
// a keystroke in a large library, idle memory, and whether a hidden Quillon stays asleep.
// Prints figures from one run; build in Release to quote them.

#include "eventloop.h"
#include "fakehost.h"
#include "palettefixture.h"

#include "core/models/installedmodel.h"
#include "core/preferences/preferencesservice.h"
#include "core/services/clipboardservice.h"
#include "core/utils/promptvalidator.h"
#include "presentation/mainwindow.h"
#include "presentation/onboarding/onboardingnotifier.h"
#include "presentation/providers/appcontainer.h"
#include "presentation/root/qmlexposure.h"
#include "presentation/startup/appshell.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QCoroTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ctime>

using namespace quillon;

namespace {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::min(values.size() - 1, std::size_t(p / 100.0 * double(values.size())));
    return values.at(index);
}

qint64 statusField(const QString &path, const char *field)
{
    QFile status(path);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Context switches of every thread: each one is the process waking up for something.
qint64 wakeUps()
{
    qint64 total = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        const QString path = QStringLiteral("/proc/self/task/%1/status").arg(task);
        total += statusField(path, "voluntary_ctxt_switches:") + statusField(path, "nonvoluntary_ctxt_switches:");
    }
    return total;
}

// A benchmark that timed out measured nothing; say so instead of printing a number.
void require(bool done)
{
    if (!done) {
        std::fprintf(stderr, "timed out waiting for the application\n");
        std::exit(1);
    }
}

// Runs the event loop the way the application does, without the polling sleeps of QTest's
// waits, until something calls loop.quit().
void runUntilQuit(QEventLoop &loop, int timeoutMs = 10000)
{
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    timeout.start(timeoutMs);
    require(loop.exec() == 0);
}

/// From a request to the first frame the window swaps after it.
double msToFrame(QQuickWindow &window, const std::function<void()> &request)
{
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::SingleShotConnection);
    clock.start();
    request();
    runUntilQuit(loop);
    return double(clock.nsecsElapsed()) / 1e6;
}

// The machine's load over the last minute, against its cores: on a shared machine the wall
// times above include waiting for one.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    const QString load = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0)
                                                         : QStringLiteral("?");
    return QStringLiteral("%1 on %2 cores").arg(load).arg(QThread::idealThreadCount());
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest time the UI thread went without running a 1 ms timer: how long it was stalled.
// On a machine shared with other work a wait for a core counts too, so the longest stretch of
// the thread's own CPU time between two ticks is kept beside it.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestNs = std::max(m_longestNs, m_sinceLast.nsecsElapsed());
            m_sinceLast.restart();
            const double cpu = threadCpuMs();
            m_longestCpuMs = std::max(m_longestCpuMs, cpu - m_cpuAtLast);
            m_cpuAtLast = cpu;
        });
        m_sinceLast.start();
        m_cpuAtLast = threadCpuMs();
        m_timer.start();
    }
    /// Beyond the timer's own millisecond.
    [[nodiscard]] double longestMs() const { return std::max(0.0, double(m_longestNs) / 1e6 - 1.0); }
    [[nodiscard]] double longestCpuMs() const { return m_longestCpuMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longestNs = 0;
    double m_cpuAtLast = 0;
    double m_longestCpuMs = 0;
};


class TimerEventCounter final : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
    qint64 count = 0;
};

void fill(test::AppFixture &app, int prompts)
{
    QList<qint64> folders;
    for (const char *name : {"Writing", "Code review", "Research", "Marketing", "Support"})
        folders.append(app.addFolder(QLatin1String(name)));
    const QStringList words{"review", "draft", "summarise", "plan", "explain", "rewrite", "email", "query",
                            "release", "notes", "bug", "design", "outline", "feedback", "test", "meeting"};
    for (int i = 0; i < prompts; ++i) {
        const QString title = words[i % words.size()] + QLatin1Char(' ') + words[(i * 7 + 3) % words.size()]
            + QStringLiteral(" #%1").arg(i);
        const QString content = QStringLiteral("Please %1 the following %2 and %3 it for a busy reader. Item %4.")
                                    .arg(words[(i * 3) % words.size()], words[(i * 5 + 1) % words.size()],
                                         words[(i * 11 + 2) % words.size()])
                                    .arg(i);
        test::await(app.database().createPrompt(content, i % 3 == 0 ? std::nullopt : std::optional(folders[i % 5]),
                                                title));
    }
}

/// The app as the host builds it, over a fixture's container.
struct App
{
    test::AppFixture &fixture;
    MainWindow window;
    std::unique_ptr<AppShell> shell;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;

    explicit App(test::AppFixture &f) : fixture(f) {}

    void build()
    {
        window.showCentred();
        shell = std::make_unique<AppShell>(*fixture.container, window, StartupServices{});
        test::await(shell->prepare());
        exposeToQml(engine, *fixture.container, *shell);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Quillon/QuillonApp.qml")));
        auto *item = qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext()));
        item->setParentItem(window.contentItem());
        component.completeCreate();
        root.reset(item);
    }

    /// Milliseconds until the next frame reaches the screen.
    bool waitForFrame()
    {
        bool swapped = false;
        const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
        window.update();
        const bool ok = QTest::qWaitFor([&swapped] { return swapped; }, 5000);
        QObject::disconnect(connection);
        return ok;
    }
};

double measureStartUp(test::AppFixture &fixture, App *&out)
{
    QElapsedTimer clock;
    clock.start();
    out = new App(fixture);
    out->build();
    QEventLoop loop;
    double firstFrameMs = 0;
    QObject::connect(&out->window, &QQuickWindow::frameSwapped, &loop, [&] {
        firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    }, Qt::SingleShotConnection);
    runUntilQuit(loop);
    return firstFrameMs;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer processClock;
    processClock.start();
    QGuiApplication application(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("Inter")));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const double applicationMs = double(processClock.nsecsElapsed()) / 1e6;

    // 1. Start-up to the first frame, with 1,000 prompts in the store.
    test::AppFixture small;
    // A user who finished the guide long ago: start-up ends in the palette.
    small.container->preferences()->setOnboardingCompleted();
    fill(small, 1000);
    App *app = nullptr;
    const double startUpMs = measureStartUp(small, app);
    std::printf("start-up to first frame:          %7.1f ms  (goal <= 300; application object %.1f ms before it)\n",
                startUpMs, applicationMs);
    require(QTest::qWaitFor([&] { return small.library().filteredPrompts().hasValue(); }, 10000));

    // 2. A screen in the palette's place, from the request to its first frame on screen; a
    // repaint of the unchanged window is the reference.
    {
        std::vector<double> repaints;
        std::map<PaletteController::Dialog, std::vector<double>> opened;
        PaletteController &palette = app->shell->palette();
        for (int round = 0; round < 15; ++round) {
            repaints.push_back(msToFrame(app->window, [&] { app->window.update(); }));
            for (const PaletteController::Dialog dialog : {PaletteController::Dialog::settings, PaletteController::Dialog::about}) {
                opened[dialog].push_back(msToFrame(app->window, [&] { palette.showDialog(dialog); }));
                msToFrame(app->window, [&] { palette.closeDialog(dialog); });
            }
        }
        const double repaint = percentile(repaints, 50);
        const double settings = percentile(opened[PaletteController::Dialog::settings], 50);
        const double about = percentile(opened[PaletteController::Dialog::about], 50);
        std::printf("request to first frame, settings: %7.1f ms median, %.1f ms worst (goal <= 100); about %.1f ms; "
                    "%.1fx and %.1fx a plain repaint (%.1f ms)\n",
                    settings, *std::max_element(opened[PaletteController::Dialog::settings].begin(),
                                                opened[PaletteController::Dialog::settings].end()),
                    about, settings / std::max(repaint, 0.001), about / std::max(repaint, 0.001), repaint);
    }

    // 2b. The editor and the preview of a prompt as long as the forms allow, from the request to
    // the first frame that shows it.
    {
        const QString longContent = [] {
            QString text;
            for (int paragraph = 0; text.size() < PromptValidator::maxContentLength; ++paragraph)
                text += QStringLiteral("Paragraph %1: explain the design, list the risks and the tests, then "
                                       "rewrite the summary for a busy reader who skims.\n\n").arg(paragraph);
            return text.left(PromptValidator::maxContentLength);
        }();
        const qint64 longId = small.addPrompt(QStringLiteral("The longest prompt"), longContent);
        for (int i = 0; i < 5; ++i)
            test::await(small.database().incrementUsage(longId));
        require(QTest::qWaitFor([&] {
            const auto &shown = small.library().filteredPrompts();
            return shown.hasValue() && shown.value().size() > 0 && shown.value().at(0).id == longId;
        }, 10000));
        app->waitForFrame();
        PaletteController &palette = app->shell->palette();
        std::map<PaletteController::Dialog, std::vector<double>> opened;
        for (int round = 0; round < 5; ++round) {
            opened[PaletteController::Dialog::edit].push_back(msToFrame(app->window, [&] { palette.editSelectedPrompt(); }));
            msToFrame(app->window, [&] { palette.closeDialog(PaletteController::Dialog::edit); });
            opened[PaletteController::Dialog::preview].push_back(msToFrame(app->window, [&] { palette.previewSelectedPrompt(); }));
            msToFrame(app->window, [&] { palette.closeDialog(PaletteController::Dialog::preview); });
        }
        const auto &edits = opened[PaletteController::Dialog::edit];
        const auto &previews = opened[PaletteController::Dialog::preview];
        std::printf("a 50,000-character prompt opened to first frame: editor %.1f ms median, %.1f ms worst; "
                    "preview %.1f ms median, %.1f ms worst (goal <= 100)\n",
                    percentile(edits, 50), percentile(edits, 100), percentile(previews, 50), percentile(previews, 100));
        std::fflush(stdout);
        test::await(small.database().deletePrompt(longId));
    }

    // 2. show() to the window on screen; the selection is read while the window comes up.
    std::vector<double> shows;
    std::vector<double> captures;
    std::vector<double> frames;
    for (int i = 0; i < 15; ++i) {
        test::await(app->shell->windowService().hide());
        if (app->window.isVisible())
            app->waitForFrame();
        bool swapped = false;
        QEventLoop loop;
        QElapsedTimer clock;
        double presentedMs = -1;
        // Mapping marks the moment the window is brought back.
        QObject::connect(&app->window, &QWindow::visibleChanged, &app->window, [&](bool visible) {
            if (visible && presentedMs < 0)
                presentedMs = double(clock.nsecsElapsed()) / 1e6;
        });
        QObject::connect(&app->window, &QQuickWindow::frameSwapped, &app->window, [&] {
            if (!swapped && presentedMs >= 0) {
                swapped = true;
                const double total = double(clock.nsecsElapsed()) / 1e6;
                shows.push_back(total);
                captures.push_back(presentedMs);
                frames.push_back(total - presentedMs);
                loop.quit();
            }
        });
        clock.start();
        app->shell->windowService().show();
        runUntilQuit(loop);
        QTest::qWait(WindowService::refocusAfterShow.count() + 20);
        QObject::disconnect(&app->window, &QQuickWindow::frameSwapped, &app->window, nullptr);
        QObject::disconnect(&app->window, &QWindow::visibleChanged, &app->window, nullptr);
    }
    std::printf("show() to window exposed:         %7.1f ms median, %.1f ms worst (goal <= 30)\n",
                percentile(shows, 50), percentile(shows, 100));
    std::printf("  of which capture (channel calls, timer slack) %.1f ms, mapping to first frame %.1f ms (medians)\n",
                percentile(captures, 50), percentile(frames, 50));

    // Where the capture's time goes: one call over the host channel, and a 50 ms wait.
    std::vector<double> calls;
    std::vector<double> sleeps;
    std::vector<double> clipboardReads;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        test::await(small.container->textInsertion().activatePreviousApp());
        calls.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        test::await(QCoro::sleepFor(std::chrono::milliseconds(50)));
        sleeps.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        [[maybe_unused]] const auto text = small.container->clipboard().getFromClipboard();
        clipboardReads.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("  one host channel call %.2f ms; a 50 ms wait takes %.1f ms; a clipboard read %.2f ms (medians)\n",
                percentile(calls, 50), percentile(sleeps, 50), percentile(clipboardReads, 50));

    // The onboarding on request (the tray's replay) to its first frame, against the palette
    //    coming back in its place. A model on record lets the guide complete.
    InstalledModel onRecord;
    onRecord.modelId = QStringLiteral("bench");
    onRecord.installPath = small.dir.filePath(QStringLiteral("bench.gguf"));
    onRecord.installedAt = QDateTime::currentDateTimeUtc();
    onRecord.lastVerifiedAt = onRecord.installedAt;
    small.container->preferences()->setInstalledModel(onRecord);
    OnboardingNotifier &onboarding = small.container->onboardingNotifier();
    const auto frameAfter = [&app](const std::function<void()> &request) {
        QEventLoop loop;
        QElapsedTimer clock;
        double ms = -1;
        QObject::connect(&app->window, &QQuickWindow::frameSwapped, &loop, [&] {
            ms = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }, Qt::SingleShotConnection);
        clock.start();
        request();
        app->window.update();
        runUntilQuit(loop);
        // Let the window settle at its new size before the next request.
        QTest::qWait(30);
        return ms;
    };
    std::vector<double> guides;
    std::vector<double> palettes;
    for (int i = 0; i < 10; ++i) {
        guides.push_back(frameAfter([&] { onboarding.startOnboarding(); }));
        palettes.push_back(frameAfter([&] { onboarding.completeOnboarding(); }));
    }
    require(std::all_of(guides.cbegin(), guides.cend(), [](double ms) { return ms >= 0; }));
    std::printf("onboarding requested to first frame: %5.1f ms median, %.1f ms worst (goal <= 100); "
                "%.2fx the palette coming back (%.1f ms)\n",
                percentile(guides, 50), percentile(guides, 100), percentile(guides, 50) / percentile(palettes, 50),
                percentile(palettes, 50));

    // 4 and 5 first, on the 1,000-prompt library: idle memory and wake-ups while hidden.
    test::await(app->shell->windowService().hide());
    QTest::qWait(500);
    const qint64 rssKb = statusField(QStringLiteral("/proc/self/status"), "VmRSS:");
    std::printf("idle RSS, 1,000 prompts, no model: %6.1f MB (goal <= 80)\n", double(rssKb) / 1024.0);

    // One timer ends the wait, so the loop itself adds a single wake-up to what is counted.
    const auto measureHidden = [&application](const char *label, std::chrono::seconds duration) {
        TimerEventCounter timers;
        application.installEventFilter(&timers);
        const qint64 wakeUpsBefore = wakeUps();
        QElapsedTimer idle;
        idle.start();
        {
            QEventLoop loop;
            QTimer::singleShot(duration, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const double idleSeconds = double(idle.nsecsElapsed()) / 1e9;
        const double switches = double(wakeUps() - wakeUpsBefore) / idleSeconds;
        application.removeEventFilter(&timers);
        std::printf("%-35s%6.2f timer events/s, %.2f thread wake-ups/s over %.0f s "
                    "(the one timer ending the wait included)\n",
                    label, double(timers.count) / idleSeconds, switches, idleSeconds);
    };
    measureHidden("hidden and idle:", std::chrono::seconds(10));
    // Hidden while an enhancement is open: its glow and spinner must not keep turning.
    app->shell->palette().showEnhancementModal(QStringLiteral("a rough prompt"));
    QTest::qWait(500);
    test::await(app->shell->windowService().hide());
    QTest::qWait(500);
    measureHidden("hidden, enhancement open:", std::chrono::seconds(5));
    delete app;

    // 3. A keystroke to the repainted list with 10,000 prompts.
    test::AppFixture large;
    large.container->preferences()->setOnboardingCompleted();
    fill(large, 10000);
    App *big = nullptr;
    measureStartUp(large, big);
    require(QTest::qWaitFor([&] { return large.library().filteredPrompts().hasValue()
                                 && large.library().prompts().value().size() == 10000; }, 30000));
    big->waitForFrame();
    const QString typed = QStringLiteral("review plan");
    std::vector<double> keystrokes;
    std::vector<double> keystrokeHandled;
    std::vector<double> keystrokeCpu;
    std::vector<double> rankings;
    auto press = [&](Qt::Key key, const QString &text) {
        QElapsedTimer clock;
        QEventLoop loop;
        const auto connection = QObject::connect(&big->window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        clock.start();
        const double cpuBefore = threadCpuMs();
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&big->window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&big->window, &up);
        keystrokeHandled.push_back(double(clock.nsecsElapsed()) / 1e6);
        runUntilQuit(loop);
        keystrokes.push_back(double(clock.nsecsElapsed()) / 1e6);
        keystrokeCpu.push_back(threadCpuMs() - cpuBefore);
        QObject::disconnect(connection);
    };
    for (int round = 0; round < 3; ++round) {
        for (const QChar c : typed)
            press(Qt::Key(c.toUpper().unicode()), QString(c));
        for (qsizetype i = 0; i < typed.size(); ++i)
            press(Qt::Key_Backspace, QString());
    }
    // The ranking alone, on the same queries, for the share of a keystroke it takes.
    for (qsizetype length = typed.size(); length >= 0; --length) {
        QElapsedTimer clock;
        clock.start();
        large.library().setSearchQuery(typed.left(length));
        rankings.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("keystroke to repainted list, 10,000 prompts: p50 %.1f ms, p95 %.1f ms over %zu keys (goal p95 <= 8); "
                "UI thread's CPU p50 %.1f ms, p95 %.1f ms; ranking alone p50 %.1f ms (%.0f%% of a keystroke)\n",
                percentile(keystrokes, 50), percentile(keystrokes, 95), keystrokes.size(), percentile(keystrokeCpu, 50),
                percentile(keystrokeCpu, 95), percentile(rankings, 50),
                100.0 * percentile(rankings, 50) / std::max(percentile(keystrokes, 50), 0.001));
    // The platform paints a requested frame only after its update wait (5 ms unless
    // QT_QPA_UPDATE_IDLE_TIME says otherwise); the key itself is handled before that.
    std::printf("  key handled, list rows updated: p50 %.1f ms, p95 %.1f ms; machine load average %s\n",
                percentile(keystrokeHandled, 50), percentile(keystrokeHandled, 95), qPrintable(loadAverage()));

    // 6. A write to the library (a prompt used, as Enter does) while the palette shows it: the store
    // delivers all 10,000 prompts again. The UI thread must not stall while that is taken in.
    const QList<Prompt> stored = large.library().prompts().value();
    const auto measureWrites = [&](const char *label, const QString &query) {
        large.library().setSearchQuery(query);
        std::vector<double> stalls;
        std::vector<double> cpuStalls;
        std::vector<double> untilShown;
        for (int i = 0; i < 10; ++i) {
            const Prompt &used = stored[(i * 997) % stored.size()];
            const int usesBefore = [&] {
                for (const Prompt &p : large.library().prompts().value())
                    if (p.id == used.id)
                        return p.usageCount;
                return -1;
            }();
            StallMeter stall;
            QElapsedTimer clock;
            clock.start();
            test::await(large.database().incrementUsage(used.id));
            require(bench::runUntil([&] {
                const QList<Prompt> &now = large.library().prompts().value();
                return std::any_of(now.begin(), now.end(), [&](const Prompt &p) {
                    return p.id == used.id && p.usageCount == usesBefore + 1;
                });
            }, 10000));
            untilShown.push_back(double(clock.nsecsElapsed()) / 1e6);
            // Whatever else the write set off (folder counts, the tray's recent prompts) runs too.
            bench::runFor(150);
            stalls.push_back(stall.longestMs());
            cpuStalls.push_back(stall.longestCpuMs());
            big->waitForFrame();
        }
        std::printf("  %-28s longest UI-thread stall p50 %.1f ms, worst %.1f ms (goal <= 8); of its own CPU time "
                    "p50 %.1f ms, worst %.1f ms; written to shown p50 %.0f ms\n",
                    label, percentile(stalls, 50), percentile(stalls, 100), percentile(cpuStalls, 50),
                    percentile(cpuStalls, 100), percentile(untilShown, 50));
    };
    // The same meter over the same stretch with nothing written: what the machine's other work
    // alone makes the loop wait, for comparison on a shared machine.
    {
        std::vector<double> idleStalls;
        for (int i = 0; i < 10; ++i) {
            StallMeter stall;
            bench::runFor(300);
            idleStalls.push_back(stall.longestMs());
        }
        std::printf("a prompt used, 10,000 prompts, 10 writes each (the loop left alone for as long stalls "
                    "p50 %.1f ms, worst %.1f ms; load average %s):\n",
                    percentile(idleStalls, 50), percentile(idleStalls, 100), qPrintable(loadAverage()));
    }
    measureWrites("no query:", QString());
    measureWrites("query \"review\" standing:", QStringLiteral("review"));
    delete big;

    return 0;
}
