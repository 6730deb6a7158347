/*
 * Reads and writes take separate paths here. The getters go through readString or readBool to the
 * long-lived m_settings, while the setters and removals all end in writeValue, which opens a
 * short-lived QSettings, syncs it and throws if the result is an error. Shortcuts and the
 * installed model are stored as JSON text, encoded and decoded by the two helpers at the top, so
 * malformed text shows up when it is read, not when the service is built.
 */
#include "core/preferences/preferencesservice.h"

#include "core/preferences/preferencekeys.h"
#include "core/preferences/preferenceserrors.h"
#include "core/theme/appthemeoption.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace quillon {

namespace {

// Meant for a status already known to be an error: everything except FormatError, NoError
// included, is worded as a failed write.
QString statusReason(QSettings::Status status)
{
    return status == QSettings::FormatError ? QStringLiteral("the file is malformed")
                                            : QStringLiteral("the file could not be written");
}

// Text can fail in two ways, both reported under the key: it does not parse, or it parses to
// something else. For example [1,2] is valid JSON but an array, so it is refused by the second
// check.
QJsonObject decodeObject(QAnyStringView key, const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw PreferencesDecodeException(key.toString(), error.errorString());
    if (!document.isObject())
        throw PreferencesDecodeException(key.toString(), QStringLiteral("not a JSON object"));
    return document.object();
}

// The compact form has no line breaks or indentation, which the INI format would have to escape.
QString encodeObject(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// The base class is initialised before m_key, so the message is built while key still holds its
// text; the move comes afterwards.
PreferencesWriteException::PreferencesWriteException(QString key, const QString &path, const QString &reason)
    : AppException(QStringLiteral("writing \"") + key + QStringLiteral("\" to ") + path + QStringLiteral(" failed: ")
                       + reason,
                   QStringLiteral("Your settings could not be saved."))
    , m_key(std::move(key))
{
}

PreferencesDecodeException::PreferencesDecodeException(QString key, QString decoderMessage)
    : AppException(QStringLiteral("stored \"") + key + QStringLiteral("\" does not decode: ") + decoderMessage,
                   QStringLiteral("Your settings could not be read."))
    , m_key(std::move(key))
    , m_decoderMessage(std::move(decoderMessage))
{
}

// m_filePath is declared before m_settings and so is initialised first. Opening the settings from
// it relies on that order, because iniFilePath has already been moved from.
PreferencesService::PreferencesService(QString iniFilePath)
    : m_filePath(std::move(iniFilePath))
    , m_settings(m_filePath, QSettings::IniFormat)
{
}

bool PreferencesService::hasCompletedOnboarding() const
{
    return readBool(PreferenceKeys::onboardingCompleted, false);
}

void PreferencesService::setOnboardingCompleted()
{
    writeBool(PreferenceKeys::onboardingCompleted, true);
}

void PreferencesService::setModelPickerCompleted()
{
    writeBool(PreferenceKeys::onboardingModelPickerCompleted, true);
}

std::optional<QString> PreferencesService::getThemeOption() const
{
    if (auto option = readString(PreferenceKeys::themeOption))
        return option;
    // The earlier mode decides whether there is a fallback at all: a stored family without a mode
    // gives none. The mapped id is only returned, not written back, so the mapping runs again on
    // each call until setThemeOption stores an id.
    const std::optional<QString> mode = readString(PreferenceKeys::themeMode);
    if (!mode)
        return std::nullopt;
    return AppThemeOption::fromLegacy(readString(PreferenceKeys::themeFamily), *mode).id();
}

void PreferencesService::setThemeOption(const QString &id)
{
    writeString(PreferenceKeys::themeOption, id);
}

bool PreferencesService::isContextOverlayEnabled() const
{
    return readBool(PreferenceKeys::contextOverlayEnabled, true);
}

void PreferencesService::setContextOverlayEnabled(bool enabled)
{
    writeBool(PreferenceKeys::contextOverlayEnabled, enabled);
}

bool PreferencesService::isLaunchAtStartupEnabled() const
{
    return readBool(PreferenceKeys::launchAtStartup, false);
}

void PreferencesService::setLaunchAtStartupEnabled(bool enabled)
{
    writeBool(PreferenceKeys::launchAtStartup, enabled);
}

QJsonObject PreferencesService::getCustomShortcuts() const
{
    const std::optional<QString> text = readString(PreferenceKeys::customShortcuts);
    // Empty text has to be caught here, since the JSON parser reports it as an error and
    // decodeObject would throw.
    if (!text || text->isEmpty())
        return {};
    return decodeObject(PreferenceKeys::customShortcuts, *text);
}

void PreferencesService::setCustomShortcuts(const QJsonObject &shortcuts)
{
    writeString(PreferenceKeys::customShortcuts, encodeObject(shortcuts));
}

void PreferencesService::clearCustomShortcuts()
{
    removeKey(PreferenceKeys::customShortcuts);
}

std::optional<InstalledModel> PreferencesService::getInstalledModel() const
{
    const std::optional<QString> text = readString(PreferenceKeys::installedModel);
    if (!text || text->isEmpty())
        return std::nullopt;
    return InstalledModel::fromJson(decodeObject(PreferenceKeys::installedModel, *text));
}

void PreferencesService::setInstalledModel(const InstalledModel &model)
{
    writeString(PreferenceKeys::installedModel, encodeObject(model.toJson()));
}

bool PreferencesService::isTelemetryConsentGranted() const
{
    return readBool(PreferenceKeys::telemetryConsentGranted, false);
}

void PreferencesService::setTelemetryConsentGranted(bool granted)
{
    writeBool(PreferenceKeys::telemetryConsentGranted, granted);
}

QString PreferencesService::getTelemetryQueue() const
{
    // The default covers only an absent key; a queue stored as an empty string comes back empty,
    // not as "[]".
    return readString(PreferenceKeys::telemetryQueue).value_or(QStringLiteral("[]"));
}

void PreferencesService::setTelemetryQueue(const QString &queueJson)
{
    writeString(PreferenceKeys::telemetryQueue, queueJson);
}

void PreferencesService::clearTelemetryQueue()
{
    removeKey(PreferenceKeys::telemetryQueue);
}

bool PreferencesService::containsKey(QAnyStringView key) const
{
    return m_settings.contains(key);
}

std::optional<QString> PreferencesService::readString(QAnyStringView key) const
{
    // An invalid QVariant is how QSettings reports a missing key, which keeps "absent" apart from
    // "stored but empty".
    const QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    // The INI reader splits an unquoted value at commas; our own writes are quoted, but a
    // hand-edited file may not be.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool PreferencesService::readBool(QAnyStringView key, bool defaultValue) const
{
    // Values loaded from an INI file arrive as text, and toBool takes an empty string, "0" and
    // "false" as false and other text as true, so a hand-edited "no" reads as true.
    return m_settings.value(key, defaultValue).toBool();
}

void PreferencesService::writeString(QAnyStringView key, const QString &value)
{
    writeValue(key, value);
}

void PreferencesService::writeBool(QAnyStringView key, bool value)
{
    writeValue(key, value);
}

void PreferencesService::removeKey(QAnyStringView key)
{
    // A removal takes the same route as a write, so it too is synced and can throw
    // PreferencesWriteException.
    writeValue(key, std::nullopt);
}

void PreferencesService::writeValue(QAnyStringView key, const std::optional<QVariant> &value)
{
    // QSettings keeps the first error it meets for the life of the object, so each write gets a
    // fresh instance: one refused write must not make every later one look failed. Instances
    // on the same path share one in-memory copy, so m_settings sees the change at once.
    QSettings writer(m_filePath, QSettings::IniFormat);
    if (value)
        writer.setValue(key, *value);
    else
        writer.remove(key);
    // setValue and remove change only memory; the file is written here, so the status says nothing
    // about the write until this call is done.
    writer.sync();
    if (writer.status() != QSettings::NoError)
        throw PreferencesWriteException(key.toString(), m_filePath, statusReason(writer.status()));
}

} // namespace quillon
