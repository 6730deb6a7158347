#pragma once

#include "core/auth/authtypes.h"

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <memory>

namespace quillon {

class AuthService;
class BrowserDesktop;
class LoopbackServer;
struct ServiceEndpoints;

/// Signs the user in through their browser: the service's login page with a PKCE challenge,
/// the code received on a one-shot server on 127.0.0.1, then the code exchange.
class BrowserAuthService final
{
public:
    static constexpr std::chrono::seconds callbackTimeout{300};

    BrowserAuthService(AuthService &auth, const ServiceEndpoints &endpoints, BrowserDesktop &desktop);
    /// Sign-ins still waiting for their browser end as cancelled.
    ~BrowserAuthService();
    BrowserAuthService(const BrowserAuthService &) = delete;
    BrowserAuthService &operator=(const BrowserAuthService &) = delete;

    /// Never throws; every failure is an error result with the text the user sees. The
    /// loopback server is closed and the window back on top before it returns. A new sign-in
    /// ends the ones before it, as cancel does.
    QCoro::Task<AuthResult> startAuth();
    /// Ends every sign-in under way: its loopback server stops accepting at once, and it
    /// returns "Authentication was cancelled." without storing a session, even when its code
    /// is already being exchanged.
    void cancel();

    /// The login address for one sign-in.
    [[nodiscard]] static QUrl loginUrl(const ServiceEndpoints &endpoints, const QString &challenge, quint16 port,
                                       const QString &state);

    /// Tests shorten the wait for the callback.
    void setCallbackTimeout(std::chrono::milliseconds timeout) { m_callbackTimeout = timeout; }

private:
    struct Attempt;
    class AttemptScope;

    AuthService &m_auth;
    const ServiceEndpoints &m_endpoints;
    BrowserDesktop &m_desktop;
    std::chrono::milliseconds m_callbackTimeout = callbackTimeout;
    /// The sign-ins under way; once cancelled, one is gone from here while it winds down.
    QList<std::shared_ptr<Attempt>> m_attempts;
};

} // namespace quillon
