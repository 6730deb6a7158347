// libFuzzer target for the sign-in's loopback server: whatever bytes any program on the machine
// sends to its port, the answer must be well-formed, end the wait only for the callback, hand
// out a code only with the right state, and never carry the request's markup into the page.

#include "core/auth/callbackpages.h"
#include "core/auth/callbackrequest.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace quillon;

namespace {

// The state the fuzzed requests are checked against; the seed corpus carries it.
const QString expectedState = QStringLiteral("fuzz-state-0123456789abcdefghijk");

[[noreturn]] void violated(const char *what, const QByteArray &request)
{
    std::fprintf(stderr, "callback invariant violated: %s\nrequest: %s\n", what, request.toPercentEncoding().constData());
    std::abort();
}

void require(bool holds, const char *what, const QByteArray &request)
{
    if (!holds)
        violated(what, request);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray request(reinterpret_cast<const char *>(data), qsizetype(size));
    const CallbackReply reply = handleCallbackRequest(request, expectedState);

    const QByteArray requestLine = request.left(request.indexOf("\r\n") < 0 ? request.size() : request.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    const QByteArray target = parts.size() == 3 ? parts[1] : QByteArray();
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));

    switch (reply.outcome) {
    case CallbackReply::Outcome::code:
        require(reply.status == 200, "a code comes with 200", request);
        require(!reply.code.isEmpty(), "a code is never empty", request);
        require(path == "/callback", "only the callback hands out a code", request);
        require(target.contains("state=" + expectedState.toUtf8()), "a code needs the right state", request);
        require(reply.body == CallbackPages::successHtml(), "a code shows the success page", request);
        break;
    case CallbackReply::Outcome::noCode:
        require(reply.status == 400, "a cancelled sign-in answers 400", request);
        require(path == "/callback", "only the callback ends the wait", request);
        require(reply.code.isEmpty(), "no code without the outcome", request);
        break;
    case CallbackReply::Outcome::keepWaiting:
        require(reply.status == 400 || reply.status == 404, "other requests get 400 or 404", request);
        require(path != "/callback" || reply.status == 400, "the callback path always ends the wait", request);
        require(reply.body == "Not found" || reply.body == "Bad request", "other requests get plain text", request);
        break;
    }
    if (reply.outcome == CallbackReply::Outcome::noCode) {
        // The message is the only part that varies; none of the request's markup gets through.
        const QByteArray empty = CallbackPages::errorHtml(QString());
        for (const char special : {'<', '>', '"'})
            require(reply.body.count(special) == empty.count(special), "the error page escapes the message", request);
    }
    const QByteArray http = reply.toHttp();
    const qsizetype headEnd = http.indexOf("\r\n\r\n");
    require(headEnd > 0 && http.mid(headEnd + 4) == reply.body, "the body follows the head", request);
    require(http.contains("Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n"), "the length is right",
            request);
    return 0;
}
