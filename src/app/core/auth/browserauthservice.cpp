#include "core/auth/browserauthservice.h"

#include "core/auth/authservice.h"
#include "core/auth/browserdesktop.h"
#include "core/auth/loopbackserver.h"
#include "core/auth/pkce.h"
#include "core/errors/appexception.h"
#include "core/network/serviceendpoints.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>

namespace quillon {

namespace {

/// Keeps the server among the waiting ones while startAuth waits, and restores the window's
/// place on top however startAuth leaves, after the server is closed.
class SignInScope final
{
public:
    SignInScope(BrowserDesktop &desktop, LoopbackServer &server, QList<LoopbackServer *> &waiting)
        : m_desktop(desktop)
        , m_server(server)
        , m_waiting(waiting)
    {
        m_waiting.append(&m_server);
    }
    ~SignInScope()
    {
        m_waiting.removeOne(&m_server);
        m_server.close();
        m_desktop.setWindowAlwaysOnTop(true);
    }
    SignInScope(const SignInScope &) = delete;
    SignInScope &operator=(const SignInScope &) = delete;

private:
    BrowserDesktop &m_desktop;
    LoopbackServer &m_server;
    QList<LoopbackServer *> &m_waiting;
};

} // namespace

BrowserAuthService::BrowserAuthService(AuthService &auth, const ServiceEndpoints &endpoints, BrowserDesktop &desktop)
    : m_auth(auth)
    , m_endpoints(endpoints)
    , m_desktop(desktop)
{
}

BrowserAuthService::~BrowserAuthService()
{
    // QCoro resumes a signal's awaiter from the event loop, which may never turn again: each
    // cancelled startAuth is resumed here and ends, while this service is still whole.
    for (const QPointer<LoopbackServer> server : QList(m_waiting)) {
        server->cancel();
        if (server)
            QCoreApplication::sendPostedEvents(server, QEvent::MetaCall);
    }
}

QUrl BrowserAuthService::loginUrl(const ServiceEndpoints &endpoints, const QString &challenge, quint16 port,
                                  const QString &state)
{
    const QString redirect = QStringLiteral("http://127.0.0.1:%1/callback").arg(port);
    const QString query = QStringLiteral("?code_challenge=") + challenge + QStringLiteral("&redirect_uri=")
                          + QString::fromLatin1(QUrl::toPercentEncoding(redirect)) + QStringLiteral("&state=") + state;
    return QUrl(endpoints.accountUrl(QStringLiteral("/auth/login")).toString(QUrl::FullyEncoded) + query,
                QUrl::StrictMode);
}

QCoro::Task<AuthResult> BrowserAuthService::startAuth()
{
    const QString verifier = Pkce::codeVerifier();
    const QString state = Pkce::state();
    LoopbackServer server(state);
    try {
        if (!server.listen())
            co_return AuthResult::failure(QStringLiteral("Authentication failed: ") + server.errorString());
        SignInScope scope(m_desktop, server, m_waiting);
        const QUrl login = loginUrl(m_endpoints, Pkce::codeChallenge(verifier), server.port(), state);

        m_desktop.setWindowAlwaysOnTop(false);
        if (!m_desktop.openInBrowser(login))
            co_return AuthResult::failure(QStringLiteral("Could not open browser. Please try again."));

        const std::optional<std::optional<QString>> callback =
            co_await qCoro(&server, &LoopbackServer::finished, m_callbackTimeout);
        if (!callback)
            co_return AuthResult::failure(QStringLiteral("Authentication timed out. Please try again."));
        if (!*callback)
            co_return AuthResult::failure(QStringLiteral("Authentication was cancelled."));
        co_return co_await m_auth.exchangeCode(**callback, verifier);
    } catch (const AppException &error) {
        server.close();
        co_return AuthResult::failure(QStringLiteral("Authentication failed: ") + error.message());
    } catch (const std::exception &error) {
        server.close();
        co_return AuthResult::failure(QStringLiteral("Authentication failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace quillon
