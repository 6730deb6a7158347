/*
 * Provides the HTTPS endpoints that download tests talk to, all on the loopback address. A
 * throwaway certificate authority and server key are made first by running openssl in a temporary
 * folder, and both servers read those files, so the certificates must exist before a server is
 * built. One server is a real nginx child process, whose requests are recovered from its access
 * log after it has stopped. The other runs in-process on two TLS listeners that share one request
 * record: one follows a plan of faults, the other answers normally as the target of redirects.
 */
#include "httpsservers.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

namespace quillon::test {

namespace {

// Blocks for up to 30 seconds. A program that cannot start, times out, crashes or exits non-zero
// counts as failure, which lets callers chain steps with && and stop at the first that fails.
bool runTool(const QString &program, const QStringList &arguments, const QString &directory)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    // Merged so that the warning below also carries what the tool wrote to stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << "failed:" << process.readAll();
        return false;
    }
    return true;
}

// Port 0 makes the system pick an unused port. The probe closes on return, which frees the number
// for nginx but does not reserve it.
quint16 freeLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Tests the TCP connection only, with no TLS handshake, and waits at most 200 ms.
bool acceptsConnections(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

// Builds the chain in three dependent steps: a self-signed authority, a server key with its
// signing request, then the server certificate signed by that authority. File names are relative
// because openssl runs inside the temporary folder.
TestCertificates::TestCertificates()
{
    const QString dir = m_dir.path();
    const QString ec = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    QFile extensions(dir + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        qWarning() << "cannot write the certificate extensions";
        return;
    }
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n");
    // Closing flushes the text to disk before openssl reads it in the last step.
    extensions.close();
    const QString openssl = QStringLiteral("openssl");
    // True only if all three runs succeed. The -nodes option leaves the keys without a passphrase,
    // so nothing prompts for one here or when a server loads its key.
    m_valid = runTool(openssl,
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"),
                       curve, QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=Quillon Test CA"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                       QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-addext"),
                       QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                       QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                      dir)
        && runTool(openssl,
                   {QStringLiteral("req"), QStringLiteral("-newkey"), ec, QStringLiteral("-pkeyopt"), curve,
                    QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                    QStringLiteral("server.csr")},
                   dir)
        && runTool(openssl,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                    QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                    QStringLiteral("server.pem")},
                   dir);
}

// The path is returned whether or not the file was made, so check isValid() first; the same goes
// for the two paths below.
QString TestCertificates::authorityFile() const
{
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

QString TestCertificates::certificateFile() const
{
    return m_dir.filePath(QStringLiteral("server.pem"));
}

QString TestCertificates::keyFile() const
{
    return m_dir.filePath(QStringLiteral("server.key"));
}

// ---------------------------------------------------------------------------------------------

NginxServer::NginxServer(const TestCertificates &certificates, qint64 bytesPerSecond)
{
    const QString t = m_dir.path();
    QDir(t).mkpath(QStringLiteral("www"));
    // nginx creates only the last folder of each temp path in the configuration, so their parent
    // has to exist beforehand.
    QDir(t).mkpath(QStringLiteral("tmp"));
    // nginx cannot report a port it picked itself: take a free one and retry if another
    // process grabs it first.
    for (int tries = 0; tries < 5 && !m_port; ++tries) {
        const quint16 port = freeLocalPort();
        QFile config(t + QStringLiteral("/nginx.conf"));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qWarning() << "cannot write nginx.conf";
            return;
        }
        // One process, running as the test's own user, so it can read the private temporary
        // folder; the access log records each request's Range header.
        config.write(QStringLiteral(R"(daemon off;
master_process off;
pid %1/nginx.pid;
error_log %1/error.log info;
events { worker_connections 64; }
http {
  log_format ranges '$request_method $uri $status "$http_range"';
  access_log %1/access.log ranges;
  client_body_temp_path %1/tmp/body;  proxy_temp_path %1/tmp/proxy;  fastcgi_temp_path %1/tmp/fastcgi;
  uwsgi_temp_path %1/tmp/uwsgi;       scgi_temp_path %1/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:%2 ssl;
    ssl_certificate %3;
    ssl_certificate_key %4;
    root %1/www;
    limit_rate %5;
  }
}
)")
                         .arg(t)
                         .arg(port)
                         .arg(certificates.certificateFile(), certificates.keyFile())
                         .arg(bytesPerSecond)
                         .toUtf8());
        // Each arg() call fills the lowest-numbered marker left, so the order above must follow %1
        // to %5. The file is closed so that nginx reads a complete configuration.
        config.close();

        m_nginx.setProcessChannelMode(QProcess::MergedChannels);
        // With "daemon off" the child process is nginx itself, so its state and process id can be
        // used directly. The -e option sends messages from before the configuration is read to the
        // same error log.
        m_nginx.start(QStringLiteral("/usr/sbin/nginx"),
                      {QStringLiteral("-p"), t, QStringLiteral("-c"), t + QStringLiteral("/nginx.conf"), QStringLiteral("-e"),
                       t + QStringLiteral("/error.log")});
        if (!m_nginx.waitForStarted(10000)) {
            qWarning().noquote() << "nginx did not start:" << m_nginx.errorString();
            return;
        }
        // A started process may not be listening yet, so the port is polled every 20 ms for up to
        // 10 seconds.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_nginx.state() == QProcess::Running && !acceptsConnections(port))
            QThread::msleep(20);
        // m_port is set only here, once a connection succeeds; until then it stays 0, which keeps
        // the retry loop going and isRunning() false.
        if (m_nginx.state() == QProcess::Running && acceptsConnections(port))
            m_port = port;
        else
            m_nginx.waitForFinished(5000);
    }
    if (!m_port)
        qWarning().noquote() << "nginx did not answer:" << m_nginx.readAll();
}

// Stopping here, before the members are destroyed, means nginx is told to finish while its folder
// still exists.
NginxServer::~NginxServer()
{
    stop();
}

void NginxServer::stop()
{
    // SIGQUIT: nginx finishes what it is answering (and logs it) before it exits.
    if (m_nginx.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_nginx.processId()), SIGQUIT);
        // The fallback for an nginx that has not finished within 10 seconds, for example while
        // sending a rate-limited body: it is killed, and then waited for so that the process is
        // reaped.
        if (!m_nginx.waitForFinished(10000)) {
            m_nginx.kill();
            m_nginx.waitForFinished(5000);
        }
    }
}

bool NginxServer::isRunning() const
{
    return m_port != 0 && m_nginx.state() == QProcess::Running;
}

QString NginxServer::root() const
{
    return m_dir.filePath(QStringLiteral("www"));
}

QUrl NginxServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

// Afterwards the server is down and isRunning() is false. An access log that cannot be opened
// gives an empty list.
QList<ReceivedRequest> NginxServer::stopAndReadRequests()
{
    stop();
    QList<ReceivedRequest> requests;
    QFile log(m_dir.filePath(QStringLiteral("access.log")));
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : log.readAll().split('\n')) {
        // GET /model.gguf 206 "bytes=100-"
        const QList<QByteArray> fields = line.split(' ');
        // Skips the empty piece that split() leaves after the log's final newline.
        if (fields.size() < 4)
            continue;
        // A Range value may itself contain spaces, so everything after the status is joined again.
        // The quotes are then cut off: "bytes=100-" is 12 characters with them, and mid(1, 10)
        // leaves bytes=100-.
        QByteArray range = fields.mid(3).join(' ');
        range = range.mid(1, range.size() - 2);
        // nginx logs a missing header as a dash, while ReceivedRequest uses an empty value for
        // that.
        if (range == "-")
            range.clear();
        requests.append({fields[0], fields[1], range, fields[2].toInt()});
    }
    return requests;
}

// ---------------------------------------------------------------------------------------------

namespace {

/// Accepts TLS connections with the test certificate and hands each one on once it is
/// encrypted.
class TlsListener final : public QTcpServer
{
public:
    TlsListener(QSslConfiguration configuration, std::function<void(QSslSocket *)> onRequest, QObject *parent)
        : QTcpServer(parent)
        , m_configuration(std::move(configuration))
        , m_onRequest(std::move(onRequest))
    {
    }

protected:
    // Overridden to make a QSslSocket from the raw descriptor instead of the plain socket
    // QTcpServer would queue. The socket belongs to the listener and deletes itself once
    // disconnected.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(m_configuration);
        // Shared with the lambda below, so the buffer lives as long as that connection does.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // A header block can arrive in several reads, so the accumulated bytes are searched
            // for the blank line that ends it. The "answered" flag limits each connection to one
            // answer, even if more bytes follow.
            if (buffer->contains("\r\n\r\n") && !socket->property("answered").toBool()) {
                socket->setProperty("answered", true);
                socket->setProperty("request", *buffer);
                m_onRequest(socket);
            }
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QSslConfiguration m_configuration;
    std::function<void(QSslSocket *)> m_onRequest;
};

QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

struct FaultyHttpsServer::Private
{
    QByteArray body;
    QList<Answer> plan;
    QList<ReceivedRequest> requests;
    QList<QByteArray> rawHeaders;
    TlsListener *origin = nullptr;
    TlsListener *elsewhere = nullptr;

    // Parses the stored request, picks an answer, sends it and records the request with the status
    // sent. Only the planned listener consumes the plan, so a followed redirect does not use up an
    // entry.
    void answer(QSslSocket *socket, bool planned)
    {
        const QByteArray request = socket->property("request").toByteArray();
        const QByteArray head = request.left(request.indexOf("\r\n\r\n"));
        const QList<QByteArray> lines = head.split('\n');
        // value() yields an empty item when the line is too short, and trimmed() drops the
        // carriage return left by splitting at newlines.
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        ReceivedRequest received{requestLine.value(0), requestLine.value(1), {}, 0};
        for (const QByteArray &line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            // Header names are case-insensitive in HTTP, hence the lower-casing.
            if (colon > 0 && line.left(colon).trimmed().toLower() == "range")
                received.range = line.mid(colon + 1).trimmed();
        }
        rawHeaders.append(head);

        const Answer answer = planned && !plan.isEmpty() ? plan.takeFirst() : Answer::normal;
        qint64 start = 0;
        // Only the first offset is read; the answer runs to the end of the body. For "bytes=100-"
        // the dash is at index 9, so mid(6, 3) gives 100.
        if (received.range.startsWith("bytes=") && answer != Answer::ignoreRange)
            start = received.range.mid(6, received.range.indexOf('-') - 6).toLongLong();

        // The declared length is separate from the content so that an answer can promise more
        // bytes than it sends.
        auto send = [&](int status, const QList<QByteArray> &headers, const QByteArray &content, qint64 declaredLength) {
            received.status = status;
            QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
            for (const QByteArray &header : headers)
                response += header + "\r\n";
            response += "Content-Length: " + QByteArray::number(declaredLength) + "\r\nConnection: close\r\n\r\n";
            socket->write(response);
            socket->write(content);
        };

        switch (answer) {
        case Answer::serviceUnavailable:
            send(503, {}, "busy\n", 5);
            break;
        case Answer::notFound:
            send(404, {}, "nothing here\n", 13);
            break;
        case Answer::redirectElsewhere:
            // Differs from the first listener in both host name and port, so a client sees another
            // origin, yet the same certificate covers it.
            send(302,
                 {"Location: https://localhost:" + QByteArray::number(elsewhere->serverPort()) + received.path},
                 {}, 0);
            break;
        default: {
            if (start >= body.size()) {
                send(416, {"Content-Range: bytes */" + QByteArray::number(body.size())}, {}, 0);
                break;
            }
            // For wrongBytes one byte in every 4096 is flipped, starting with the first: 10000
            // bytes change at 0, 4096 and 8192. XOR with a non-zero value always alters a byte,
            // and the length stays the same.
            QByteArray content = body.mid(start);
            if (answer == Answer::wrongBytes)
                for (qsizetype i = 0; i < content.size(); i += 4096)
                    content[i] = char(content[i] ^ 0x5a);
            // With a 1000-byte body and start 100 this reads "bytes 100-999/1000". A start of 0,
            // even from "bytes=0-", is answered as a plain 200.
            const QList<QByteArray> headers = start > 0 ? QList<QByteArray>{"Content-Range: bytes " + QByteArray::number(start)
                                                                             + '-' + QByteArray::number(body.size() - 1) + '/'
                                                                             + QByteArray::number(body.size())}
                                                        : QList<QByteArray>{};
            const int status = start > 0 ? 206 : 200;
            if (answer == Answer::oneByteShort) {
                // The server's own length is one byte short, so the transfer ends cleanly.
                send(status, headers, content.left(content.size() - 1), content.size() - 1);
            } else if (answer == Answer::dropMidway) {
                // 900 bytes left means 450 sent under a Content-Length of 900, so the client can
                // tell that the transfer broke off.
                send(status, headers, content.left(content.size() / 2), content.size());
                socket->disconnectFromHost();
                break;
            } else if (answer == Answer::stall) {
                // Returns without reaching the disconnect below, yet still records the request.
                send(status, headers, content.left(1024), content.size());
                // Held open and silent until the client gives up or the server goes.
                return finish(std::move(received));
            } else {
                send(status, headers, content, content.size());
            }
        }
        }
        // Qt sends data still waiting to be written before it closes the connection.
        socket->disconnectFromHost();
        finish(std::move(received));
    }

    void finish(ReceivedRequest received) { requests.append(std::move(received)); }
};

// If the certificate files cannot be read, both listeners stay null and isListening() reports
// false.
FaultyHttpsServer::FaultyHttpsServer(const TestCertificates &certificates, QByteArray body, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->body = std::move(body);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QFile certificate(certificates.certificateFile());
    QFile key(certificates.keyFile());
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot read the test certificate";
        return;
    }
    configuration.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
    // The server asks clients for no certificate; checking the server's own is up to the client.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    d->origin = new TlsListener(configuration, [this](QSslSocket *socket) { d->answer(socket, true); }, this);
    d->elsewhere = new TlsListener(configuration, [this](QSslSocket *socket) { d->answer(socket, false); }, this);
    if (!d->origin->listen(QHostAddress::LocalHost, 0) || !d->elsewhere->listen(QHostAddress::LocalHost, 0))
        qWarning() << "the fault-injecting server cannot listen";
}

// Defined here because unique_ptr needs the complete Private type to delete it.
FaultyHttpsServer::~FaultyHttpsServer() = default;

// Replaces whatever is left of an earlier plan rather than adding to it.
void FaultyHttpsServer::plan(QList<Answer> answers)
{
    d->plan = std::move(answers);
}

bool FaultyHttpsServer::isListening() const
{
    return d->origin && d->origin->isListening() && d->elsewhere->isListening();
}

// Uses the first listener directly, so call it only when isListening() is true.
QUrl FaultyHttpsServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(d->origin->serverPort()).arg(path));
}

// Covers both listeners: a followed redirect shows up as two entries, 302 and then the second
// answer.
QList<ReceivedRequest> FaultyHttpsServer::requests() const
{
    return d->requests;
}

// Entries line up by index with requests(), as one pass through answer() adds to both.
QList<QByteArray> FaultyHttpsServer::rawHeaders() const
{
    return d->rawHeaders;
}

} // namespace quillon::test
