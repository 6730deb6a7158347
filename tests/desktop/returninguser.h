#pragma once

#include "core/models/installedmodel.h"
#include "core/preferences/preferencesservice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

} // namespace quillon::test
