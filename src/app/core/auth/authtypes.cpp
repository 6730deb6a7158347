/*
 * Turns the account service's JSON into typed tokens and profiles, answering none instead of a
 * partly filled value.
 */
#include "core/auth/authtypes.h"

namespace quillon {

std::optional<AuthTokens> AuthTokens::fromJson(const QJsonObject &response)
{
    const QJsonValue access = response.value(QStringLiteral("accessToken"));
    const QJsonValue refresh = response.value(QStringLiteral("refreshToken"));
    const QJsonValue expires = response.value(QStringLiteral("expiresAt"));
    // A missing member is an undefined value, so isString() covers absence as well as a wrong
    // type.
    if (!access.isString() || !refresh.isString() || !expires.isString())
        return std::nullopt;
    const QDateTime expiresAt = QDateTime::fromString(expires.toString(), Qt::ISODateWithMs);
    if (!expiresAt.isValid())
        return std::nullopt;
    // The original expiry text travels along with the parsed time.
    return AuthTokens{access.toString(), refresh.toString(), expiresAt, expires.toString()};
}

std::optional<UserProfile> UserProfile::fromJson(const QJsonObject &object)
{
    const QJsonValue email = object.value(QStringLiteral("email"));
    if (!email.isString())
        return std::nullopt;
    return UserProfile{email.toString()};
}

} // namespace quillon
