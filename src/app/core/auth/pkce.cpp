/*
 * Makes the random values of a sign-in and compares byte strings. codeVerifier and state both draw
 * from randomString and differ only in length, while codeChallenge derives its text from a
 * verifier, so the same verifier has to be kept until the sign-in is completed. Nothing is stored
 * here, and each call of the random functions gives a new value.
 */
#include "core/auth/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace quillon::Pkce {

namespace {

constexpr char unreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
// sizeof also counts the terminating NUL, 67 in all; without the minus one, an index could pick
// that NUL as a character.
constexpr int unreservedCount = sizeof(unreserved) - 1;
static_assert(unreservedCount == 66);

} // namespace

QString randomString(int length)
{
    // bounded() rejects draws that would bias the result, so each character is uniform.
    QRandomGenerator *secure = QRandomGenerator::system();
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(QLatin1Char(unreserved[secure->bounded(unreservedCount)]));
    return text;
}

QString codeVerifier()
{
    return randomString(64);
}

QString state()
{
    return randomString(32);
}

// The 32 digest bytes make 44 base64 characters, the last one "=", so the result has 43.
QString codeChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    const qsizetype length = std::max(a.size(), b.size());
    // Unequal lengths must count on their own: the loop pads the shorter input with zeros, so "a"
    // and "a" followed by a zero byte would otherwise compare equal.
    unsigned difference = a.size() == b.size() ? 0U : 1U;
    for (qsizetype i = 0; i < length; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        // Differences are gathered without leaving the loop early, so the time follows the longer
        // length and not the position of the first mismatch.
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

} // namespace quillon::Pkce
