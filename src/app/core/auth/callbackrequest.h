#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillon {

/// What the loopback server answers to one request, and whether the sign-in's wait ends.
struct CallbackReply
{
    enum class Outcome {
        /// Not the callback: answered, and the wait goes on.
        keepWaiting,
        /// The callback with the right state and a code.
        code,
        /// The callback, but a wrong state, an error or no code: the sign-in is cancelled.
        noCode,
    };

    // A default reply is the plain "Not found".
    Outcome outcome = Outcome::keepWaiting;
    int status = 404;
    QByteArray contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    QByteArray body = QByteArrayLiteral("Not found");
    /// Set for Outcome::code.
    QString code;

    /// The whole HTTP/1.1 response, closing the connection.
    [[nodiscard]] QByteArray toHttp() const;
};

/// The request head is complete once it holds an empty line; a head longer than this is refused.
inline constexpr qsizetype maxCallbackRequestHead = 64 * 1024;

/// The answer to one request head (request line and headers, as received) on the loopback
/// server of a sign-in that expects this state. Any bytes at all are handled: the port is open
/// to every program on the machine.
[[nodiscard]] CallbackReply handleCallbackRequest(const QByteArray &requestHead, const QString &expectedState);

} // namespace quillon
