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

#include <functional>
#include <utility>

namespace quillon {

struct BrowserAuthService::Attempt
{
    QPointer<LoopbackServer> server;
    bool cancelled = false;
};

/// Keeps the attempt among the ones under way while startAuth runs, and restores the window's
/// place on top however startAuth leaves, after the server is closed.
class BrowserAuthService::AttemptScope final
{
public:
    AttemptScope(BrowserDesktop &desktop, std::shared_ptr<Attempt> attempt, QList<std::shared_ptr<Attempt>> &attempts)
        : m_desktop(desktop)
        , m_attempt(std::move(attempt))
        , m_attempts(attempts)
    {
        m_attempts.append(m_attempt);
    }
    ~AttemptScope()
    {
        m_attempts.removeOne(m_attempt);
        m_attempt->server->close();
        m_desktop.setWindowAlwaysOnTop(true);
    }
    AttemptScope(const AttemptScope &) = delete;
    AttemptScope &operator=(const AttemptScope &) = delete;

private:
    BrowserDesktop &m_desktop;
    std::shared_ptr<Attempt> m_attempt;
    QList<std::shared_ptr<Attempt>> &m_attempts;
};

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
    const QList<std::shared_ptr<Attempt>> attempts = m_attempts;
    cancel();
    for (const std::shared_ptr<Attempt> &attempt : attempts) {
        if (attempt->server)
            QCoreApplication::sendPostedEvents(attempt->server, QEvent::MetaCall);
    }
}

void BrowserAuthService::cancel()
{
    for (const std::shared_ptr<Attempt> &attempt : std::exchange(m_attempts, {})) {
        attempt->cancelled = true;
        if (attempt->server)
            attempt->server->cancel();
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
    // One sign-in at a time: an older one left waiting could still end after this one and
    // undo what it did.
    cancel();
    const QString verifier = Pkce::codeVerifier();
    const QString state = Pkce::state();
    LoopbackServer server(state);
    try {
        if (!server.listen())
            co_return AuthResult::failure(QStringLiteral("Authentication failed: ") + server.errorString());
        const auto attempt = std::make_shared<Attempt>(Attempt{&server});
        AttemptScope scope(m_desktop, attempt, m_attempts);
        const QUrl login = loginUrl(m_endpoints, Pkce::codeChallenge(verifier), server.port(), state);

        m_desktop.setWindowAlwaysOnTop(false);
        if (!m_desktop.openInBrowser(login))
            co_return AuthResult::failure(QStringLiteral("Could not open browser. Please try again."));

        const std::optional<std::optional<QString>> callback =
            co_await qCoro(&server, &LoopbackServer::finished, m_callbackTimeout);
        if (!callback)
            co_return AuthResult::failure(QStringLiteral("Authentication timed out. Please try again."));
        if (!*callback || attempt->cancelled)
            co_return AuthResult::failure(QStringLiteral("Authentication was cancelled."));
        // Named before co_await: GCC 12 mishandles a converted temporary in a suspending call.
        std::function<bool()> stillWanted = [attempt] { return !attempt->cancelled; };
        co_return co_await m_auth.exchangeCode(**callback, verifier, std::move(stillWanted));
    } catch (const AppException &error) {
        server.close();
        co_return AuthResult::failure(QStringLiteral("Authentication failed: ") + error.message());
    } catch (const std::exception &error) {
        server.close();
        co_return AuthResult::failure(QStringLiteral("Authentication failed: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace quillon
