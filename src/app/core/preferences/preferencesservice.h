#pragma once

#include "core/models/installedmodel.h"

#include <QAnyStringView>
#include <QJsonObject>
#include <QSettings>
#include <QString>

#include <optional>

namespace quillon {

/// The one typed gateway to the user's small settings, kept in an INI file (keys in
/// preferencekeys.h). Reads come from the in-memory copy. Every write reaches the file before
/// it returns, so nothing needs saving at exit; a write that the file refuses throws
/// PreferencesWriteException, and the value stays visible in memory for this run.
class PreferencesService final
{
public:
    explicit PreferencesService(QString iniFilePath);

    PreferencesService(const PreferencesService &) = delete;
    PreferencesService &operator=(const PreferencesService &) = delete;

    [[nodiscard]] const QString &filePath() const { return m_filePath; }

    [[nodiscard]] bool hasCompletedOnboarding() const;
    void setOnboardingCompleted();
    void setModelPickerCompleted();

    /// The stored theme option id unchanged (unknown ids included); without one, the option
    /// that the earlier theme_mode/theme_family pair maps to; none when neither was stored.
    [[nodiscard]] std::optional<QString> getThemeOption() const;
    void setThemeOption(const QString &id);

    /// True when never set.
    [[nodiscard]] bool isContextOverlayEnabled() const;
    void setContextOverlayEnabled(bool enabled);

    [[nodiscard]] bool isLaunchAtStartupEnabled() const;
    void setLaunchAtStartupEnabled(bool enabled);

    /// Bindings that differ from the defaults, keyed by action name; empty when absent or empty.
    /// Throws PreferencesDecodeException when the stored text is not a JSON object.
    [[nodiscard]] QJsonObject getCustomShortcuts() const;
    void setCustomShortcuts(const QJsonObject &shortcuts);
    void clearCustomShortcuts();

    /// None when absent or empty. Throws PreferencesDecodeException when the text is not a JSON
    /// object, InstalledModelFormatException when a member is missing or mistyped.
    [[nodiscard]] std::optional<InstalledModel> getInstalledModel() const;
    void setInstalledModel(const InstalledModel &model);

    [[nodiscard]] bool isTelemetryConsentGranted() const;
    void setTelemetryConsentGranted(bool granted);

    /// The JSON array text of events not yet uploaded; "[]" when absent.
    [[nodiscard]] QString getTelemetryQueue() const;
    void setTelemetryQueue(const QString &queueJson);
    void clearTelemetryQueue();

    // Untyped access for the few keys their owners keep directly on the store
    // (auth_device_id, auth_migrated_to_secure, the earlier sign-in keys).

    [[nodiscard]] bool containsKey(QAnyStringView key) const;
    [[nodiscard]] std::optional<QString> readString(QAnyStringView key) const;
    [[nodiscard]] bool readBool(QAnyStringView key, bool defaultValue) const;
    void writeString(QAnyStringView key, const QString &value);
    void writeBool(QAnyStringView key, bool value);
    void removeKey(QAnyStringView key);

private:
    /// Stores value under key, or removes key when value is none.
    void writeValue(QAnyStringView key, const std::optional<QVariant> &value);

    QString m_filePath;
    QSettings m_settings;
};

} // namespace quillon
