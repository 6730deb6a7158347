#pragma once

#include "core/auth/accesstokensource.h"
#include "standinaccountservice.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace quillon::test {

/// A user signed in to the stand-in service the way a browser does it: the login form is posted,
/// and the code its redirect carries is exchanged with the PKCE verifier. Hands out the access
/// token it got until signOut.
class SignedInUser final : public AccessTokenSource
{
public:
    // Keeps a reference, so the service must outlive this object.
    explicit SignedInUser(StandInAccountService &service) : m_service(service) {}

    /// Signs in; false (with a test failure) when the service refused.
    bool signIn()
    {
        // Each Id128 form is 32 hex digits, so the verifier has 64 characters, within the 43 to
        // 128 that PKCE allows.
        const QByteArray verifier = (QUuid::createUuid().toByteArray(QUuid::Id128)
                                     + QUuid::createUuid().toByteArray(QUuid::Id128));
        // The 32-byte hash becomes 43 characters of URL-safe base64 once the padding is dropped,
        // as the S256 method requires.
        const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
        // The redirect is read and not followed, so nothing has to listen at this address.
        form.addQueryItem(QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:9/callback"));
        form.addQueryItem(QStringLiteral("state"), QStringLiteral("state-1"));
        form.addQueryItem(QStringLiteral("email"), StandInAccountService::email);
        form.addQueryItem(QStringLiteral("password"), StandInAccountService::password);
        form.addQueryItem(QStringLiteral("action"), QStringLiteral("allow"));
        std::unique_ptr<QNetworkReply> login(send(QStringLiteral("/auth/login"), "application/x-www-form-urlencoded",
                                                  form.toString(QUrl::FullyEncoded).toUtf8()));
        // A refused login without a Location header gives an empty URL and so an empty code, which
        // is caught below before the exchange is tried.
        const QUrl redirect(QString::fromUtf8(login->rawHeader("Location")));
        const QString code = QUrlQuery(redirect).queryItemValue(QStringLiteral("code"));
        if (code.isEmpty()) {
            ADD_FAILURE() << "the login form gave no code";
            return false;
        }
        // Here the verifier itself is sent; the login carried only its hash.
        const QJsonObject exchange{{QStringLiteral("code"), code},
                                   {QStringLiteral("codeVerifier"), QString::fromLatin1(verifier)},
                                   {QStringLiteral("deviceId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                   {QStringLiteral("deviceName"), QStringLiteral("Quillon Desktop")}};
        std::unique_ptr<QNetworkReply> tokens(send(QStringLiteral("/api/auth/code-exchange"), "application/json",
                                                   QJsonDocument(exchange).toJson()));
        // A body that is not a JSON object, or has no string under accessToken, comes out as an
        // empty string, so one check covers these failures.
        const QString token = QJsonDocument::fromJson(tokens->readAll()).object().value(QStringLiteral("accessToken")).toString();
        if (token.isEmpty()) {
            ADD_FAILURE() << "the code exchange gave no token";
            return false;
        }
        // Stored after both steps have worked; a failed signIn leaves an earlier token as it was.
        m_token = token;
        return true;
    }

    // Forgets the token locally and sends nothing, so tests can still expect a request count of 0
    // afterwards.
    void signOut() { m_token.reset(); }

    QCoro::Task<std::optional<QString>> getAccessToken() override
    {
        // QCoro 0.8 moves from an lvalue given to co_return: hand it a copy, not the member.
        std::optional<QString> token = m_token;
        co_return token;
    }

private:
    // Posts and waits for the reply, which the caller must delete. After 15 seconds without an end
    // it records a test failure and still returns the unfinished reply.
    QNetworkReply *send(const QString &path, const QByteArray &type, const QByteArray &body)
    {
        QNetworkRequest request(m_service.baseUrl().resolved(QUrl(path)));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_service.caCertificates());
        request.setSslConfiguration(tls);
        // Qt 6 follows redirects by default. That would chase the callback address and lose the
        // Location header signIn reads.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, type);
        QNetworkReply *reply = m_network.post(request, body);
        EXPECT_TRUE(QTest::qWaitFor([reply] { return reply->isFinished(); }, 15000));
        return reply;
    }

    StandInAccountService &m_service;
    QNetworkAccessManager m_network;
    std::optional<QString> m_token;
};

} // namespace quillon::test
