/*
 * Converts the installed-model record to JSON and back. Both directions share the key constants,
 * and the read helpers throw at the first bad member, so fromJson returns a complete record or
 * none.
 */
#include "core/models/installedmodel.h"

#include <QJsonValue>

#include <cmath>

namespace quillon {

namespace {

// These keys are part of the stored form: after renaming one, records written earlier fail to read
// with "is missing".
const auto modelIdKey = QStringLiteral("model_id");
const auto installPathKey = QStringLiteral("install_path");
const auto installedAtKey = QStringLiteral("installed_at");
const auto lastVerifiedAtKey = QStringLiteral("last_verified_at");
const auto bytesKey = QStringLiteral("bytes");
const auto sha256Key = QStringLiteral("sha256");

QString toIsoUtc(const QDateTime &time)
{
    // Converting to UTC first is what makes the text end in "Z". An invalid time becomes empty
    // text, which readTime refuses.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QString readString(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    // A JSON null is not undefined, so it falls through to the type test.
    if (value.isUndefined())
        throw InstalledModelFormatException(key, QStringLiteral("is missing"));
    if (!value.isString())
        throw InstalledModelFormatException(key, QStringLiteral("is not a string"));
    return value.toString();
}

QDateTime readTime(const QJsonObject &json, const QString &key)
{
    const QString text = readString(json, key);
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        throw InstalledModelFormatException(key, QStringLiteral("is not an ISO-8601 time: ") + text);
    // Text without an offset is read as local time, so the conversion may change its hour but not
    // the instant.
    return time.toUTC();
}

qint64 readInteger(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined())
        throw InstalledModelFormatException(key, QStringLiteral("is missing"));
    // QJsonValue keeps integers written without a fraction exactly, beyond 2^53 too.
    const double asDouble = value.toDouble();
    // 2.5 truncates to 2 and is refused, while 3.0 passes as 3.
    if (!value.isDouble() || std::trunc(asDouble) != asDouble)
        throw InstalledModelFormatException(key, QStringLiteral("is not a whole number"));
    return value.toInteger();
}

} // namespace

// The base class is built first, so member is copied into the message before it is moved into
// m_member.
InstalledModelFormatException::InstalledModelFormatException(QString member, const QString &problem)
    : AppException(QStringLiteral("installed model member \"") + member + QStringLiteral("\" ") + problem,
                   QStringLiteral("The installed model record could not be read."))
    , m_member(std::move(member))
{
}

QJsonObject InstalledModel::toJson() const
{
    return QJsonObject{
        {modelIdKey, modelId},
        {installPathKey, installPath},
        {installedAtKey, toIsoUtc(installedAt)},
        {lastVerifiedAtKey, toIsoUtc(lastVerifiedAt)},
        {bytesKey, bytes},
        {sha256Key, sha256},
    };
}

InstalledModel InstalledModel::fromJson(const QJsonObject &json)
{
    // The order of these reads decides which member is named when several are bad. Unknown keys
    // are ignored.
    InstalledModel model;
    model.modelId = readString(json, modelIdKey);
    model.installPath = readString(json, installPathKey);
    model.installedAt = readTime(json, installedAtKey);
    model.lastVerifiedAt = readTime(json, lastVerifiedAtKey);
    model.bytes = readInteger(json, bytesKey);
    model.sha256 = readString(json, sha256Key);
    return model;
}

} // namespace quillon
