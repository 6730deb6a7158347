/*
 * Posts a message as JSON with a bearer token and headers naming the app version and platform. The
 * token is fetched anew for each submission and comes first, because without one no request is
 * made. Failures detected here carry a technical text and one shared sentence for the user.
 */
#include "core/services/feedbackservice.h"

#include "core/auth/accesstokensource.h"
#include "core/errors/appexception.h"
#include "core/network/httpclient.h"
#include "core/updates/appversion.h"
#include "core/utils/platformname.h"

#include <QJsonObject>

namespace quillon {

namespace {

const QString couldNotSend = QStringLiteral("Couldn't send feedback — please try again");

} // namespace

FeedbackService::FeedbackService(HttpClient &http, QUrl feedbackUrl, AccessTokenSource &tokens)
    : m_http(http)
    , m_feedbackUrl(std::move(feedbackUrl))
    , m_tokens(tokens)
{
}

QCoro::Task<void> FeedbackService::submit(QString message)
{
    const std::optional<QString> token = co_await m_tokens.getAccessToken();
    if (!token)
        throw ApiException(QStringLiteral("Not authenticated"), couldNotSend);
    const HttpHeaders headers{
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()},
        {QByteArrayLiteral("X-App-Version"), appVersion.toUtf8()},
        {QByteArrayLiteral("X-Platform"), platformName.toUtf8()},
    };
    const QJsonObject body{{QStringLiteral("body"), message}, {QStringLiteral("appScreen"), QStringLiteral("main")}};
    const HttpResponse response = co_await m_http.postJson(m_feedbackUrl, QJsonDocument(body), headers);
    // Only 204 passes, so even a 200 throws, with the text "Feedback submission failed: 200".
    if (response.status != 204)
        throw ApiException(QStringLiteral("Feedback submission failed: %1").arg(response.status), couldNotSend);
}

} // namespace quillon
