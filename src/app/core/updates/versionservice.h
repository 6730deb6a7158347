#pragma once

#include <QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <variant>

namespace quillon {

class HttpClient;

/// What the maker's release document says.
struct VersionInfo
{
    QString latestVersion;
    QString minimumVersion;
    /// The page the update prompts open.
    QString downloadPageUrl;
    friend bool operator==(const VersionInfo &, const VersionInfo &) = default;
};

struct VersionCheckSuccess
{
    VersionInfo info;
};

struct VersionCheckError
{
    QString message;
};

using VersionCheckResult = std::variant<VersionCheckSuccess, VersionCheckError>;

/// Fetches the release document and compares the running version with it.
class VersionService final
{
public:
    static constexpr std::chrono::seconds fetchTimeLimit{10};

    /// Trusts the system's certificate authorities and the extra ones given (tests trust their
    /// stand-in's).
    explicit VersionService(QUrl releaseDocumentUrl, QList<QSslCertificate> extraCaCertificates = {},
                            std::chrono::milliseconds timeLimit = fetchTimeLimit);
    VersionService(VersionService &&) noexcept;
    ~VersionService();

    [[nodiscard]] const QUrl &releaseDocumentUrl() const { return m_url; }

    /// Never throws: every failure comes back as an error with its text, and is logged.
    QCoro::Task<VersionCheckResult> checkVersion() const;

    /// Negative, zero or positive as the running version is older than, equal to or newer than
    /// other.
    [[nodiscard]] static int compareVersions(const QString &other);
    [[nodiscard]] static bool isUpdateRequired(const QString &minimumVersion);

private:
    QUrl m_url;
    // A client of the checks' own, apart from the account service's: a check ends inside its
    // reply's signal, where no client may be destroyed.
    std::unique_ptr<HttpClient> m_client;
    std::chrono::milliseconds m_timeLimit;
};

} // namespace quillon
