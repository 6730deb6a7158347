#include "await.h"
#include "core/updates/appversion.h"
#include "core/updates/versioncomparison.h"
#include "core/updates/versionservice.h"
#include "presentation/updates/versionupdatechecker.h"
#include "standinaccountservice.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// Version ordering.

struct Ordering
{
    const char *older;
    const char *newer;
};

TEST(VersionComparison, OrdersByCoreThenPreReleasePrecedence)
{
    // A pre-release sorts below its release, and with equal beginnings the one with more
    // identifiers is higher, so preview.31 comes before preview.31.1. The last pair has 20-digit
    // numbers, beyond what 64 bits hold, so numeric identifiers cannot simply be converted to an
    // integer and compared.
    const Ordering cases[] = {
        {"v0.1.0-preview.31", "0.2.0"},
        {"0.1.0-preview.31", "0.1.0"},
        {"0.1.0-preview.9", "0.1.0-preview.31"},
        {"0.1.0-preview.31", "0.1.0-preview.31.1"},
        {"0.1.0-1", "0.1.0-alpha"},                 // numeric identifiers are lower
        {"0.1.0-alpha", "0.1.0-beta"},
        {"0.1.0-Beta", "0.1.0-alpha"},              // by character code: upper case first
        {"0.9.9", "0.10.0"},                        // components compare as numbers
        {"1.2", "1.2.1"},                           // missing components read as 0
        {"v0.1.0-preview.31", "v1.2.0"},            // a "v" on both sides
        {"0.1.0-rc.99999999999999999998", "0.1.0-rc.99999999999999999999"},
    };
    for (const Ordering &c : cases) {
        SCOPED_TRACE(std::string(c.older) + " < " + c.newer);
        EXPECT_LT(compareVersions(QString::fromLatin1(c.older), QString::fromLatin1(c.newer)), 0);
        // Compared in both directions, because a comparison that answered "lower" for everything
        // would pass the first check alone.
        EXPECT_GT(compareVersions(QString::fromLatin1(c.newer), QString::fromLatin1(c.older)), 0);
    }
}

TEST(VersionComparison, TreatsTheseAsEqual)
{
    // Build metadata after the "+" has no influence, whether one side has it or both do.
    const Ordering cases[] = {
        {"0.1.0", "v0.1.0"},
        {"0.1.0", "V0.1.0"},
        {"0.1.0+build.5", "0.1.0"},
        {"1.0.0-rc.1+a", "1.0.0-rc.1+b"},
        {"1", "1.0.0"},
        {"1.2.3.4", "1.2.3.9"},                     // only three components count
        {"x.1.0", "0.1.0"},                         // what does not read as a number is 0
    };
    for (const Ordering &c : cases) {
        SCOPED_TRACE(std::string(c.older) + " == " + c.newer);
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.older), QString::fromLatin1(c.newer)), 0);
    }
}

TEST(VersionComparison, DropsOnlyOneLeadingV)
{
    // One "v" is dropped, which leaves "v1.0.0". Its first component does not read as a number and
    // counts as 0, so the whole is 0.0.0 and sorts below 0.0.1.
    EXPECT_LT(compareVersions(u"vv1.0.0", u"0.0.1"), 0);
    // With one argument the other side is the running version, so comparing appVersion gives 0.
    EXPECT_EQ(VersionService::compareVersions(appVersion), 0);
    // The argument is the minimum version: an update is required when it is above the running one.
    EXPECT_TRUE(VersionService::isUpdateRequired(QStringLiteral("v1.2.0")));
    EXPECT_FALSE(VersionService::isUpdateRequired(QStringLiteral("0.1.0-preview.30")));
}

// Fetching the release document from a real HTTPS server.

class VersionServiceTest : public ::testing::Test
{
protected:
    // Makes a new service for each call, so a test can shorten the time limit for a single check.
    VersionService service(std::chrono::milliseconds limit = VersionService::fetchTimeLimit) const
    {
        return VersionService(standIn.endpoints().releaseDocumentUrl(), standIn.caCertificates(), limit);
    }
    // A complete document with every field the service reads. Tests that need a faulty one remove
    // or replace a field of it.
    static QJsonObject document(const QString &latest, const QString &minimum)
    {
        return {{QStringLiteral("latestVersion"), latest},
                {QStringLiteral("minimumVersion"), minimum},
                {QStringLiteral("downloadPageUrl"), QStringLiteral("https://example.test/download")},
                {QStringLiteral("downloads"), QJsonObject{{QStringLiteral("linux"), QStringLiteral("q.tar.gz")}}}};
    }
    // The marker for success equals none of the expected error texts, so an unexpected success
    // shows up plainly in the failure output.
    static QString errorOf(const VersionCheckResult &result)
    {
        const auto *error = std::get_if<VersionCheckError>(&result);
        return error ? error->message : QStringLiteral("<success>");
    }

    StandInAccountService standIn;
};

TEST_F(VersionServiceTest, ReadsTheDocumentAndFallsBackToTheReleaseNotes)
{
    standIn.setReleaseDocument(document(QStringLiteral("v0.2.0"), QStringLiteral("0.1.0")));
    VersionCheckResult result = await(service().checkVersion());
    ASSERT_TRUE(std::holds_alternative<VersionCheckSuccess>(result)) << errorOf(result).toStdString();
    // The version strings are handed on as written; the "v" of the latest version is still there.
    EXPECT_EQ(std::get<VersionCheckSuccess>(result).info,
              (VersionInfo{QStringLiteral("v0.2.0"), QStringLiteral("0.1.0"), QStringLiteral("https://example.test/download")}));

    QJsonObject notesOnly = document(QStringLiteral("0.2.0"), QStringLiteral("0.1.0"));
    notesOnly.remove(QStringLiteral("downloadPageUrl"));
    // The release notes address stands in as the download page when the document has no
    // downloadPageUrl.
    notesOnly.insert(QStringLiteral("releaseNotesUrl"), QStringLiteral("https://example.test/notes"));
    standIn.setReleaseDocument(notesOnly);
    result = await(service().checkVersion());
    ASSERT_TRUE(std::holds_alternative<VersionCheckSuccess>(result)) << errorOf(result).toStdString();
    EXPECT_EQ(std::get<VersionCheckSuccess>(result).info.downloadPageUrl, QStringLiteral("https://example.test/notes"));
}

TEST_F(VersionServiceTest, EveryFailureBecomesItsErrorText)
{
    QJsonObject withoutPages = document(QStringLiteral("0.2.0"), QStringLiteral("0.1.0"));
    // With neither a download page nor release notes, there is nothing left to fall back on.
    withoutPages.remove(QStringLiteral("downloadPageUrl"));
    QJsonObject numericVersion = document(QStringLiteral("0.2.0"), QStringLiteral("0.1.0"));
    // A version given as the number 2 is treated like a missing one and not converted to text.
    numericVersion.insert(QStringLiteral("latestVersion"), 2);

    standIn.setReleaseDocument(withoutPages);
    EXPECT_EQ(errorOf(await(service().checkVersion())), QStringLiteral("Missing required fields in manifest"));
    standIn.setReleaseDocument(numericVersion);
    EXPECT_EQ(errorOf(await(service().checkVersion())), QStringLiteral("Missing required fields in manifest"));
    standIn.setReleaseDocument(std::nullopt);
    EXPECT_EQ(errorOf(await(service().checkVersion())), QStringLiteral("Server returned 404"));

    // A valid document is put back first, so the errors that follow come from the faults and not
    // from the content.
    standIn.setReleaseDocument(document(QStringLiteral("0.2.0"), QStringLiteral("0.1.0")));
    // Faults are set by path, so this has to be the path of the release document's URL.
    const QString path = QStringLiteral("/releases/version.json");
    standIn.fail(path, {.kind = StandInAccountService::FaultKind::status, .status = 500, .times = 1});
    EXPECT_EQ(errorOf(await(service().checkVersion())), QStringLiteral("Server returned 500"));
    standIn.fail(path, {.kind = StandInAccountService::FaultKind::nonJson, .status = 200, .times = 1});
    EXPECT_TRUE(errorOf(await(service().checkVersion())).startsWith(QStringLiteral("Malformed response: ")));
    // The answer comes after 3000 ms but the limit is 300 ms, so the service gives up first.
    standIn.fail(path, {.kind = StandInAccountService::FaultKind::slow, .delay = std::chrono::milliseconds(3000), .times = 1});
    EXPECT_TRUE(errorOf(await(service(std::chrono::milliseconds(300)).checkVersion())).startsWith(QStringLiteral("Request timed out: ")));
    // Every try dropped: Qt asks again once on a connection closed before any answer.
    standIn.fail(path, {.kind = StandInAccountService::FaultKind::dropConnection});
    EXPECT_TRUE(errorOf(await(service().checkVersion())).startsWith(QStringLiteral("Network unreachable: ")));
    // The dropped connection was set without times and would otherwise stay in force.
    standIn.clearFaults();

    // A port nobody listens on.
    QTcpServer closed;
    // Listening without naming a port lets the system pick a free one. The number has to be read
    // before close, since a closed server reports port 0.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    VersionService refused(QUrl(QStringLiteral("https://127.0.0.1:%1/releases/version.json").arg(port)));
    EXPECT_TRUE(errorOf(await(refused.checkVersion())).startsWith(QStringLiteral("Network unreachable: ")));
    // Qt's network access does not handle this scheme, so the request fails without a timeout or a
    // connection problem and gets the remaining prefix, "HTTP error: ".
    VersionService unsupported(QUrl(QStringLiteral("gopher://127.0.0.1/releases/version.json")));
    EXPECT_TRUE(errorOf(await(unsupported.checkVersion())).startsWith(QStringLiteral("HTTP error: ")));
}

TEST_F(VersionServiceTest, TheCheckTellsRequiredFromAvailable)
{
    struct Case
    {
        const char *latest;
        const char *minimum;
        UpdateCheck::Outcome outcome;
    };
    // The minimum is what makes an update required: in the first two cases the latest version is
    // the same and only the minimum differs. The fourth and fifth have a latest version no newer
    // than the running one, so there is nothing to offer.
    const Case cases[] = {
        {"v1.2.0", "v1.0.0", UpdateCheck::Outcome::updateRequired},   // "v" no longer reads as 0
        {"v1.2.0", "0.1.0-preview.30", UpdateCheck::Outcome::updateAvailable},
        {"0.1.0-preview.32", "0.1.0-preview.31", UpdateCheck::Outcome::updateAvailable},
        {"v0.1.0-preview.31", "0.0.1", UpdateCheck::Outcome::upToDate},
        {"0.1.0-preview.4", "0.0.1", UpdateCheck::Outcome::upToDate},
    };
    // One checker serves all cases. It has to fetch the document anew on each check, or the later
    // cases would see the first one's versions.
    VersionUpdateChecker checker(service());
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.latest) + " / " + c.minimum);
        standIn.setReleaseDocument(document(QString::fromLatin1(c.latest), QString::fromLatin1(c.minimum)));
        const UpdateCheck check = await(checker.check());
        EXPECT_EQ(check.outcome, c.outcome);
        // The download address is filled in whatever the outcome, also when the app is up to date.
        EXPECT_EQ(check.downloadUrl, QStringLiteral("https://example.test/download"));
        if (c.outcome == UpdateCheck::Outcome::updateRequired) {
            // Holds the running version, the minimum as the document spells it, "v" included, and
            // the download page.
            EXPECT_EQ(check.required, (AppRootState::UpdateRequired{appVersion, QString::fromLatin1(c.minimum),
                                                                    QStringLiteral("https://example.test/download")}));
        }
    }
    // Without a document the server answers 404. That has to be reported as a failed check and not
    // as being up to date.
    standIn.setReleaseDocument(std::nullopt);
    EXPECT_EQ(await(checker.check()).outcome, UpdateCheck::Outcome::failed);
}

} // namespace
} // namespace quillon::test
