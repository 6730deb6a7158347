#pragma once

#include <QString>

/// The secrets of one browser sign-in (OAuth 2.0 with PKCE, S256).
namespace quillon::Pkce {

/// length characters drawn uniformly, from the system's cryptographically secure generator,
/// from the 66 unreserved characters A–Z, a–z, 0–9, "-", ".", "_", "~".
[[nodiscard]] QString randomString(int length);
/// 64 random characters.
[[nodiscard]] QString codeVerifier();
/// 32 random characters, matched on the callback.
[[nodiscard]] QString state();
/// base64url of the SHA-256 of the verifier's UTF-8 bytes, without "=".
[[nodiscard]] QString codeChallenge(const QString &verifier);
/// Equal texts, in a time that does not depend on where they differ.
[[nodiscard]] bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace quillon::Pkce
