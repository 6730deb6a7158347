#include "await.h"
#include "core/network/httpclient.h"
#include "core/network/serviceendpoints.h"
#include "standinaccountservice.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test
{
protected:
    StandInAccountService service;
    HttpClient client{service.caCertificates()};
};

TEST_F(HttpClientTest, AnswersOfEveryStatusComeBackWithTheirBody)
{
    ASSERT_TRUE(service.isRunning());
    // Sent without a token, so the service refuses it; the refusal comes back with its JSON body
    // and is not thrown.
    const HttpResponse missing = await(client.get(service.endpoints().accountUrl(QStringLiteral("/api/me"))));
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.jsonObject().value(QStringLiteral("code")).toString(), QStringLiteral("unauthorized"));

    service.fail(QStringLiteral("/api/me"), {.kind = StandInAccountService::FaultKind::nonJson, .status = 502, .times = 1});
    const HttpResponse broken = await(client.get(service.endpoints().accountUrl(QStringLiteral("/api/me"))));
    EXPECT_EQ(broken.status, 502);
    EXPECT_FALSE(broken.isJson());
    EXPECT_THROW((void)broken.jsonObject(), JsonFormatException);
    // Two calls, two requests: the client does not repeat a request because of an error status.
    EXPECT_EQ(service.count(QStringLiteral("/api/me"), QStringLiteral("GET")), 2);
}

TEST_F(HttpClientTest, RequestsWithoutAnAnswerThrowByKind)
{
    ASSERT_TRUE(service.isRunning());
    // Turns the outcome into a value: the exception's kind, or an empty optional when an answer
    // came, so an unexpected success fails the comparison.
    const auto kindOf = [](QCoro::Task<HttpResponse> task) {
        try {
            await(std::move(task));
        } catch (const HttpException &error) {
            return std::optional(error.kind());
        }
        return std::optional<HttpException::Kind>();
    };
    const QUrl me = service.endpoints().accountUrl(QStringLiteral("/api/me"));

    // Without the test CA the certificate is refused, as any unknown one must be.
    HttpClient untrusting;
    EXPECT_EQ(kindOf(untrusting.get(me)), HttpException::Kind::connection);

    service.fail(QStringLiteral("/api/me"), {.kind = StandInAccountService::FaultKind::slow, .delay = 3s, .times = 1});
    // The service holds its answer for 3 s and the caller allows 300 ms, so the client's limit is
    // reached first.
    EXPECT_EQ(kindOf(client.get(me, {}, 300ms)), HttpException::Kind::timeout);

    // Every time: Qt sends a request again once when a kept-alive connection drops.
    service.fail(QStringLiteral("/api/me"), {.kind = StandInAccountService::FaultKind::dropConnection});
    EXPECT_EQ(kindOf(client.get(me)), HttpException::Kind::connection);
}

TEST_F(HttpClientTest, ABodyFarBeyondAnyDocumentIsDroppedWhileItArrives)
{
    ASSERT_TRUE(service.isRunning());
    const QUrl release = service.endpoints().accountUrl(QStringLiteral("/api/me"));
    service.fail(QStringLiteral("/api/me"), {.kind = StandInAccountService::FaultKind::endlessBody, .times = 1});
    try {
        await(client.get(release));
        // Reached only when the oversized body was returned as an ordinary answer.
        ADD_FAILURE() << "a gigabyte body was read whole";
    } catch (const HttpException &error) {
        EXPECT_EQ(error.kind(), HttpException::Kind::other);
        EXPECT_TRUE(error.message().contains(QStringLiteral("larger than"))) << error.message().toStdString();
    }
    // The next answer on the same client is whole again.
    EXPECT_EQ(await(client.get(release)).status, 401);
}

TEST(ServiceEndpointsTest, PathsAreAppendedToTheBaseUnchanged)
{
    ServiceEndpoints endpoints;
    // Without a base address the result is an empty URL, not a bare path.
    EXPECT_FALSE(endpoints.hasAccountService());
    EXPECT_TRUE(endpoints.accountUrl(QStringLiteral("/api/me")).isEmpty());
    // The base has a path and a closing slash: /base/ and /api/auth/refresh must join as
    // /base/api/auth/refresh. Resolving the second as a URL reference would drop /base.
    endpoints.accountService = QUrl(QStringLiteral("https://accounts.example.test/base/"));
    endpoints.downloadStore = QUrl(QStringLiteral("https://downloads.example.test"));
    EXPECT_EQ(endpoints.accountUrl(QStringLiteral("/api/auth/refresh")).toString(),
              QStringLiteral("https://accounts.example.test/base/api/auth/refresh"));
    EXPECT_EQ(endpoints.releaseDocumentUrl().toString(),
              QStringLiteral("https://downloads.example.test/releases/version.json"));
}

} // namespace
} // namespace quillon::test
