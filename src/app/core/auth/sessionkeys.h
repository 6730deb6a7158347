#pragma once

#include <QLatin1String>

#include <array>

/// The entries of a signed-in session in the secure credential store. They are in users'
/// keyrings: never rename one.
namespace quillon::SessionKeys {

inline constexpr QLatin1String accessToken{"auth_access_token"};
inline constexpr QLatin1String refreshToken{"auth_refresh_token"};
inline constexpr QLatin1String tokenExpiresAt{"auth_token_expires_at"};
inline constexpr QLatin1String tokenIssuedAt{"auth_token_issued_at"};
inline constexpr QLatin1String userProfile{"auth_user_profile"};
inline constexpr std::array<QLatin1String, 5> all{accessToken, refreshToken, tokenExpiresAt, tokenIssuedAt, userProfile};

} // namespace quillon::SessionKeys
