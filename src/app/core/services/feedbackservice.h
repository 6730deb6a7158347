#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace quillon {

class AccessTokenSource;
class HttpClient;

/// Sends the signed-in user's message to the account service.
class FeedbackService final
{
public:
    FeedbackService(HttpClient &http, QUrl feedbackUrl, AccessTokenSource &tokens);

    /// Completes when the service accepted the message (204). Throws ApiException "Not
    /// authenticated" without an access token and "Feedback submission failed: <status>" for
    /// any other answer; network failures pass through as they come.
    QCoro::Task<void> submit(QString message);

private:
    HttpClient &m_http;
    QUrl m_feedbackUrl;
    AccessTokenSource &m_tokens;
};

} // namespace quillon
