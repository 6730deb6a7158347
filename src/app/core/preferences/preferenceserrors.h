#pragma once

#include "core/errors/appexception.h"

namespace quillon {

/// The preference file could not be written; the new value may live on in memory only.
class PreferencesWriteException final : public AppException
{
public:
    /// key: the key being written or removed; path: the preference file.
    PreferencesWriteException(QString key, const QString &path, const QString &reason);

    [[nodiscard]] const QString &key() const { return m_key; }

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("PreferencesWriteException"); }

private:
    QString m_key;
};

/// A stored JSON value (custom_shortcuts, installed_model) does not decode.
class PreferencesDecodeException final : public AppException
{
public:
    PreferencesDecodeException(QString key, QString decoderMessage);

    [[nodiscard]] const QString &key() const { return m_key; }
    /// The JSON decoder's own description of what is wrong.
    [[nodiscard]] const QString &decoderMessage() const { return m_decoderMessage; }

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("PreferencesDecodeException"); }

private:
    QString m_key;
    QString m_decoderMessage;
};

} // namespace quillon
