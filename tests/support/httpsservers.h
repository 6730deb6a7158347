#pragma once

// Real HTTPS servers on 127.0.0.1 for download tests. Every server trusts nothing but a test
// certificate authority made with openssl when the test runs; the program under test trusts it
// only because the test hands it the authority's file (AppEnvironment::trustedCertificatesFile,
// DownloadSettings::trustedCertificatesFile). Each object removes what it made when destroyed.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace quillon::test {

/// A certificate authority and a server certificate for 127.0.0.1 and localhost, valid two days.
class TestCertificates
{
public:
    /// Runs openssl; leaves isValid false (and says why on the log) when it cannot.
    TestCertificates();

    [[nodiscard]] bool isValid() const { return m_valid; }
    /// The authority, PEM: what a client must trust.
    [[nodiscard]] QString authorityFile() const;
    [[nodiscard]] QString certificateFile() const;
    [[nodiscard]] QString keyFile() const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

/// One request a server received.
struct ReceivedRequest
{
    QByteArray method;
    QByteArray path;
    /// The Range header's value; empty when none was sent.
    QByteArray range;
    int status = 0;
};

/// Debian's nginx serving a folder over HTTPS on a free port of 127.0.0.1: real answers for 200,
/// 206 (and 416) and 404. Stopped and its folder removed when the object goes.
class NginxServer
{
public:
    /// With a rate, each answer's body is sent at most that many bytes per second, as a slow
    /// line delivers it; zero is as fast as the machine goes.
    explicit NginxServer(const TestCertificates &certificates, qint64 bytesPerSecond = 0);
    ~NginxServer();

    /// Started and answering.
    [[nodiscard]] bool isRunning() const;
    /// The folder served as "/"; put files in it at any time.
    [[nodiscard]] QString root() const;
    /// https://127.0.0.1:<port><path>
    [[nodiscard]] QUrl url(const QString &path) const;
    /// Stops nginx and returns every request it answered, from its access log, oldest first.
    /// nginx writes a request's line only after the answer has gone out, so a client can hold
    /// the answer before the line is there; once nginx has stopped, every line is.
    [[nodiscard]] QList<ReceivedRequest> stopAndReadRequests();

private:
    void stop();

    QTemporaryDir m_dir;
    QProcess m_nginx;
    quint16 m_port = 0;
};

/// A small HTTPS server of our own that answers each request as planned, for what a real server
/// will not do on request. It serves one body at any path, honouring Range unless the plan says
/// otherwise. Runs on the thread that made it; the event loop must turn for it to answer.
class FaultyHttpsServer final : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        /// 200 with the whole body, or 206 with the asked-for tail.
        normal,
        /// As normal, but the connection closes one byte before the end.
        oneByteShort,
        /// As normal, but the connection drops after about half of what was asked for.
        dropMidway,
        /// 503 with a short text body.
        serviceUnavailable,
        /// 404 with a short text body.
        notFound,
        /// 200 and the whole body even when a range was asked for.
        ignoreRange,
        /// As normal, with the body's bytes altered (same length).
        wrongBytes,
        /// Headers and the first bytes, then silence with the connection held open.
        stall,
        /// 302 to the same path on a second listener of this server (another origin, as a CDN
        /// is), which answers normally.
        redirectElsewhere,
    };

    FaultyHttpsServer(const TestCertificates &certificates, QByteArray body, QObject *parent = nullptr);
    ~FaultyHttpsServer() override;

    /// How the next requests are answered, one answer per request; once the plan runs out every
    /// request is answered normally.
    void plan(QList<Answer> answers);
    [[nodiscard]] bool isListening() const;
    [[nodiscard]] QUrl url(const QString &path = QStringLiteral("/model.gguf")) const;
    [[nodiscard]] QList<ReceivedRequest> requests() const;
    /// Requests' header blocks as received, for checking what a client sends (no credentials).
    [[nodiscard]] QList<QByteArray> rawHeaders() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quillon::test
