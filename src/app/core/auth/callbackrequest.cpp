/*
 * Decides how the loopback server answers a request during a sign-in. handleCallbackRequest checks
 * the request line, then the path, the state, and finally the code or error. Each step that fails
 * returns its own reply, whose outcome says whether the wait goes on. toHttp turns a reply into
 * bytes for the socket.
 */
#include "core/auth/callbackrequest.h"

#include "core/auth/callbackpages.h"
#include "core/auth/pkce.h"

#include <QList>
#include <QUrlQuery>

namespace quillon {

namespace {

const QByteArray htmlType = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray textType = QByteArrayLiteral("text/plain; charset=utf-8");

CallbackReply notFound()
{
    return {};
}

// Malformed requests leave the sign-in waiting, so stray traffic on the port does not end it.
CallbackReply badRequest()
{
    return {CallbackReply::Outcome::keepWaiting, 400, textType, QByteArrayLiteral("Bad request"), {}};
}

// Unlike the two replies above, this one ends the wait.
CallbackReply cancelled(const QString &message)
{
    return {CallbackReply::Outcome::noCode, 400, htmlType, CallbackPages::errorHtml(message), {}};
}

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    default: return "Error";
    }
}

// The first value of name; forms send spaces as "+".
std::optional<QString> queryValue(const QUrlQuery &query, const QString &name)
{
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

QByteArray CallbackReply::toHttp() const
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    response += "Content-Type: " + contentType + "\r\n";
    // Counts the bytes of the encoded body, as HTTP requires, not its characters.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    return response + body;
}

CallbackReply handleCallbackRequest(const QByteArray &requestHead, const QString &expectedState)
{
    const qsizetype lineEnd = requestHead.indexOf("\r\n");
    const QByteArray requestLine = lineEnd < 0 ? requestHead : requestHead.left(lineEnd);
    const QList<QByteArray> parts = requestLine.split(' ');
    // "GET /callback HTTP/1.1" splits into exactly three parts; a doubled space adds an empty one
    // and is refused.
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[2].startsWith("HTTP/"))
        return badRequest();

    const QByteArray &target = parts[1];
    const qsizetype questionMark = target.indexOf('?');
    const QByteArray path = questionMark < 0 ? target : target.left(questionMark);
    if (path != "/callback")
        return notFound();

    QByteArray rawQuery = questionMark < 0 ? QByteArray() : target.mid(questionMark + 1);
    // Done before decoding, while a real plus sign is still "%2B" and so is left alone: "a+b%2Bc"
    // reads as "a b+c".
    rawQuery.replace('+', "%20");
    const QUrlQuery query(QString::fromUtf8(rawQuery));

    const std::optional<QString> state = queryValue(query, QStringLiteral("state"));
    // Checked before code and error are read, so neither is used from a request with the wrong
    // state.
    if (!state || !Pkce::constantTimeEquals(state->toUtf8(), expectedState.toUtf8()))
        return cancelled(QStringLiteral("Security validation failed. Please try again."));

    const std::optional<QString> code = queryValue(query, QStringLiteral("code"));
    // An empty code counts as none and falls through to the error text.
    if (code && !code->isEmpty())
        return {CallbackReply::Outcome::code, 200, htmlType, CallbackPages::successHtml(), *code};

    const std::optional<QString> error = queryValue(query, QStringLiteral("error"));
    return cancelled(error && !error->isEmpty() ? *error : QStringLiteral("No authorisation code received."));
}

} // namespace quillon
