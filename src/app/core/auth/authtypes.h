#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quillon {

struct AuthTokens
{
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
    /// The expiry exactly as the service wrote it; that text is what the secure store keeps.
    QString expiresAtText;

    /// None when a member is missing or the expiry is no ISO-8601 time.
    [[nodiscard]] static std::optional<AuthTokens> fromJson(const QJsonObject &response);
};

struct UserProfile
{
    QString email;

    /// None without a text "email".
    [[nodiscard]] static std::optional<UserProfile> fromJson(const QJsonObject &object);
    friend bool operator==(const UserProfile &, const UserProfile &) = default;
};

/// The outcome of a sign-in, code exchange or refresh.
struct AuthResult
{
    std::optional<UserProfile> user;
    std::optional<AuthTokens> tokens;
    std::optional<QString> error;
    /// The service's machine-readable code for the error.
    std::optional<QString> errorCode;
    std::optional<QJsonObject> errorDetails;

    [[nodiscard]] bool isSuccess() const { return user && tokens; }
    [[nodiscard]] static AuthResult failure(QString error, std::optional<QString> code = std::nullopt,
                                            std::optional<QJsonObject> details = std::nullopt)
    {
        return {std::nullopt, std::nullopt, std::move(error), std::move(code), std::move(details)};
    }
};

enum class AuthStatus { unauthenticated, loading, authenticated, error };

struct AuthState
{
    AuthStatus status = AuthStatus::unauthenticated;
    std::optional<UserProfile> user;
    std::optional<QString> error;

    /// Keeps profile and error, and marks the state as loading.
    [[nodiscard]] AuthState loading() const { return {AuthStatus::loading, user, error}; }
    friend bool operator==(const AuthState &, const AuthState &) = default;
};

} // namespace quillon
