/*
 * Runs a Python script as a child process and talks to it over its standard input and output, one
 * line of compact JSON each way. The script's first line carries the port, the CA file's path and
 * the key hash, which the URL and certificate getters then use. After that, the control methods
 * build an object with a "cmd" key and hand it to command(), which blocks until one answer line
 * has come back. Answers carry no id here, so they are matched to commands by order alone. Trouble
 * is recorded as a test failure, and the caller gets an empty object instead of an exception.
 */
#include "standinaccountservice.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace quillon::test {

namespace {

constexpr int startTimeoutMs = 30000;
constexpr int answerTimeoutMs = 10000;

QString faultKindName(StandInAccountService::FaultKind kind)
{
    // There is no default case, so a compiler can warn when a new FaultKind has no name here. The
    // strings are the script's vocabulary and differ from the enumerators: dropConnection is sent
    // as "close".
    switch (kind) {
    case StandInAccountService::FaultKind::status: return QStringLiteral("status");
    case StandInAccountService::FaultKind::nonJson: return QStringLiteral("nonjson");
    case StandInAccountService::FaultKind::slow: return QStringLiteral("slow");
    case StandInAccountService::FaultKind::dropConnection: return QStringLiteral("close");
    case StandInAccountService::FaultKind::endlessBody: return QStringLiteral("endless");
    }
    return {};
}

} // namespace

StandInAccountService::StandInAccountService()
{
    // Standard output is the answer channel, so only standard error is passed through to the
    // test's own output, where the script's messages stay visible.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(QUILLON_STANDIN_ACCOUNT_SERVICE), m_work.path()});
    if (!m_process.waitForStarted(startTimeoutMs)) {
        ADD_FAILURE() << "the stand-in account service did not start";
        return;
    }
    // Ends on a full line, or when nothing more arrives in time. In the second case the parse
    // below yields an empty object, the port becomes 0 and the check at the end reports it.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(startTimeoutMs)) {
    }
    const QJsonObject hello = QJsonDocument::fromJson(m_process.readLine()).object();
    m_port = quint16(hello.value(QStringLiteral("port")).toInt());
    m_caPath = hello.value(QStringLiteral("ca")).toString();
    m_spki = hello.value(QStringLiteral("spki")).toString();
    if (!m_port)
        ADD_FAILURE() << "the stand-in account service did not report its port";
}

StandInAccountService::~StandInAccountService()
{
    // Also covers a script that never started. The process is stopped in this body, before the
    // members go, so m_work's folder still exists while the script shuts down.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // End of input is the request to stop; the script gets ten seconds to act on it before it is
    // killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QUrl StandInAccountService::baseUrl() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port));
}

QList<QSslCertificate> StandInAccountService::caCertificates() const
{
    return QSslCertificate::fromPath(m_caPath, QSsl::Pem);
}

ServiceEndpoints StandInAccountService::endpoints() const
{
    ServiceEndpoints endpoints;
    endpoints.accountService = baseUrl();
    endpoints.downloadStore = baseUrl();
    endpoints.extraCaCertificates = caCertificates();
    return endpoints;
}

QJsonObject StandInAccountService::command(const QJsonObject &command)
{
    if (m_process.state() != QProcess::Running) {
        ADD_FAILURE() << "the stand-in account service is not running";
        return {};
    }
    // Compact JSON holds no raw line break, since those inside strings are escaped, so the added
    // newline marks the end of the command.
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    m_process.waitForBytesWritten(answerTimeoutMs);
    // An answer may arrive in pieces, so this reads on until a whole line is there. The time limit
    // applies to each wait, not to the answer as a whole.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(answerTimeoutMs)) {
            ADD_FAILURE() << "the stand-in account service did not answer";
            return {};
        }
    }
    const QJsonObject answer = QJsonDocument::fromJson(m_process.readLine()).object();
    // A refusal fails the test but the answer is still returned, so callers go on with whatever
    // keys it has.
    if (answer.contains(QStringLiteral("error")))
        ADD_FAILURE() << "stand-in command refused: " << answer.value(QStringLiteral("error")).toString().toStdString();
    return answer;
}

QJsonArray StandInAccountService::requests(const QString &path)
{
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("requests")}};
    if (!path.isEmpty())
        request.insert(QStringLiteral("path"), path);
    return command(request).value(QStringLiteral("requests")).toArray();
}

int StandInAccountService::count(const QString &path, const QString &method)
{
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("count")}};
    if (!path.isEmpty())
        request.insert(QStringLiteral("path"), path);
    if (!method.isEmpty())
        request.insert(QStringLiteral("method"), method);
    // -1 stands for no usable answer, which keeps a failed command apart from a true count of 0.
    return command(request).value(QStringLiteral("count")).toInt(-1);
}

QStringList StandInAccountService::secrets()
{
    QStringList all;
    for (const QJsonValue &secret : command({{QStringLiteral("cmd"), QStringLiteral("secrets")}}).value(QStringLiteral("secrets")).toArray())
        all.append(secret.toString());
    return all;
}

void StandInAccountService::resetRequests()
{
    command({{QStringLiteral("cmd"), QStringLiteral("reset-requests")}});
}

void StandInAccountService::fail(const QString &path, const Fault &fault)
{
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("fault")},
                        {QStringLiteral("path"), path},
                        {QStringLiteral("kind"), faultKindName(fault.kind)},
                        {QStringLiteral("status"), fault.status}};
    // The script is sent seconds, so 1500 ms becomes 1.5. A zero delay is left out of the command,
    // and so is a times of 0, which means no limit.
    if (fault.delay.count() > 0)
        request.insert(QStringLiteral("delay"), double(fault.delay.count()) / 1000.0);
    if (fault.times > 0)
        request.insert(QStringLiteral("times"), fault.times);
    command(request);
}

void StandInAccountService::clearFaults()
{
    command({{QStringLiteral("cmd"), QStringLiteral("clear-faults")}});
}

void StandInAccountService::setTokenLifetime(std::chrono::seconds lifetime)
{
    command({{QStringLiteral("cmd"), QStringLiteral("token-lifetime")}, {QStringLiteral("seconds"), qint64(lifetime.count())}});
}

void StandInAccountService::expireAccessTokens()
{
    command({{QStringLiteral("cmd"), QStringLiteral("expire-access-tokens")}});
}

void StandInAccountService::tamperWithCallback(const std::optional<QString> &state, const std::optional<QString> &code)
{
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("callback")}};
    // An absent value leaves its key out, while an empty string is still sent as "". With both
    // absent, the bare command goes out.
    if (state)
        request.insert(QStringLiteral("state"), *state);
    if (code)
        request.insert(QStringLiteral("code"), *code);
    command(request);
}

void StandInAccountService::setDenyError(const QString &text)
{
    command({{QStringLiteral("cmd"), QStringLiteral("deny-error")}, {QStringLiteral("text"), text}});
}

void StandInAccountService::setReleaseDocument(const std::optional<QJsonObject> &document)
{
    // The key is sent in either case: an explicit null says that there is no document.
    command({{QStringLiteral("cmd"), QStringLiteral("release")},
             {QStringLiteral("document"), document ? QJsonValue(*document) : QJsonValue(QJsonValue::Null)}});
}

} // namespace quillon::test
