#pragma once

// The whole program on a private X server: the host and the application library wired as the
// quillon executable wires them, started as a returning user's session starts it.

#include "appmain.h"
#include "core/models/installedmodel.h"
#include "core/preferences/preferencesservice.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/enhancement/enhancementmodalcontroller.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/startup/appshell.h"
#include "quickitems.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillon::test {

/// Preferences of a user who finished onboarding long ago, in this test's private config
/// folder, so that start-up ends with the window tucked away and the hot-keys registered. With
/// a model file, that model counts as installed.
inline void prepareReturningUser(const std::optional<QString> &modelPath = std::nullopt)
{
    QCoreApplication::setApplicationName(QStringLiteral("Quillon"));
    const QString configDirectory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(configDirectory);
    PreferencesService preferences(configDirectory + QStringLiteral("/preferences.ini"));
    preferences.setOnboardingCompleted();
    if (!modelPath)
        return;
    InstalledModel model;
    model.modelId = QFileInfo(*modelPath).completeBaseName();
    model.installPath = *modelPath;
    model.bytes = QFileInfo(*modelPath).size();
    model.installedAt = QDateTime::currentDateTimeUtc();
    model.lastVerifiedAt = model.installedAt;
    preferences.setInstalledModel(model);
}

class WholeProgramTest : public ::testing::Test
{
protected:
    /// Starts the program for a returning user and waits until start-up has tucked the window
    /// away. With a model file, that model counts as installed.
    void startProgram(const std::optional<QString> &modelPath = std::nullopt)
    {
        ASSERT_TRUE(host.desktop().isConnected());
        if (modelPath) {
            ASSERT_TRUE(QFileInfo::exists(*modelPath));
        }
        prepareReturningUser(modelPath);
        app = std::make_unique<QuillonApplication>(host.appSide(), HostServices{.hotKeys = &hotKeys}, adjustEnvironment);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 20000))
            << "start-up never tucked the window away";
    }

    void TearDown() override
    {
        app.reset();
        for (const auto &client : clients) {
            client->kill();
            client->waitForFinished(5000);
        }
    }

    AppShell &shell() { return app->shell(); }
    PaletteController &palette() { return shell().palette(); }

    /// Runs rounds until the comparison shows, skipping any questions the model asks.
    static void waitForComparison(EnhancementModalController &modal)
    {
        const bool ended = QTest::qWaitFor([&] {
            if (modal.phaseName() == QLatin1String("questions"))
                modal.skipQuestions();
            return modal.phaseName() == QLatin1String("comparison") || modal.phaseName() == QLatin1String("error");
        }, 240000);
        if (modal.phaseName() == QLatin1String("error"))
            FAIL() << "the enhancement failed: " << modal.errorMessage().toStdString();
        if (!ended)
            FAIL() << "no result within four minutes, the dialog shows " << modal.phaseName().toStdString();
    }

    /// Starts an X client, ended with the test, and waits until the window manager has it (or
    /// the window which picks) in front; none when it never came.
    std::optional<quillon::host::WindowInfo> startInFront(
        const QString &program, const QStringList &arguments,
        const std::function<bool(const quillon::host::WindowInfo &)> &which = {})
    {
        clients.push_back(std::make_unique<QProcess>());
        QProcess &client = *clients.back();
        client.start(program, arguments);
        EXPECT_TRUE(client.waitForStarted(10000)) << program.toStdString();
        const qint64 pid = client.processId();
        const auto wanted = [&](const quillon::host::WindowInfo &window) { return which ? which(window) : window.pid == pid; };
        std::optional<quillon::host::WindowInfo> active;
        const bool inFront = QTest::qWaitFor([&] {
            active = host.desktop().windows().activeWindow();
            return active && wanted(*active);
        }, 15000);
        return inFront ? active : std::nullopt;
    }

    [[nodiscard]] bool waitForActivePid(qint64 pid)
    {
        return QTest::qWaitFor([&] {
            const auto active = host.desktop().windows().activeWindow();
            return active && active->pid == pid;
        }, 10000);
    }

    static void xdotool(const QStringList &arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }
    static void key(const QString &chord) { xdotool({QStringLiteral("key"), chord}); }
    /// Clicks the item's centre with the X server's pointer, as the user's mouse does: where the
    /// window shows the item, once it has drawn it.
    static void pointerClick(QQuickItem *item)
    {
        EXPECT_TRUE(waitForFrame(item->window()));
        const QPoint at = screenCentre(item);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    /// The floating enhance button, while it is on screen.
    static QWindow *overlayButton()
    {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::ToolTip && window->isVisible())
                return window;
        }
        return nullptr;
    }

    /// Clicks the floating enhance button with the X server's pointer once it shows.
    static void clickTheFloatingButton()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return overlayButton() != nullptr; }, 5000)) << "the button never appeared";
        const QPoint centre = overlayButton()->geometry().center();
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    }

    quillon::host::HostProgram host;
    quillon::host::X11HotKeyService hotKeys;
    /// What the test changes in the user's environment: the maker's services it stands in for,
    /// its certificate authority, its catalogue.
    EnvironmentAdjustment adjustEnvironment;
    std::unique_ptr<QuillonApplication> app;
    std::vector<std::unique_ptr<QProcess>> clients;
};

} // namespace quillon::test
