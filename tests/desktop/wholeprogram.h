#pragma once

// The whole program on a private X server: the host and the application library wired as the
// quillon executable wires them, started as a returning user's session starts it.

#include "appmain.h"
#include "core/models/installedmodel.h"
#include "core/preferences/preferencesservice.h"
#include "hostprogram.h"
#include "hotkeys/x11hotkeyservice.h"
#include "presentation/palette/palettecontroller.h"
#include "presentation/startup/appshell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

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
        if (modelPath)
            ASSERT_TRUE(QFileInfo::exists(*modelPath));
        prepareReturningUser(modelPath);
        app = std::make_unique<QuillonApplication>(host.appSide(), HostServices{.hotKeys = &hotKeys});
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell().windowService().isHidden(); }, 20000))
            << "start-up never tucked the window away";
    }

    void TearDown() override { app.reset(); }

    AppShell &shell() { return app->shell(); }
    PaletteController &palette() { return shell().palette(); }

    quillon::host::HostProgram host;
    quillon::host::X11HotKeyService hotKeys;
    std::unique_ptr<QuillonApplication> app;
};

} // namespace quillon::test
