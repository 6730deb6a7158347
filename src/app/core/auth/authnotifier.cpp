/*
 * Holds the sign-in state the views show and changes it as the stored session, a browser sign-in
 * or a sign-out dictates. Each change goes through setState(), which signals only real
 * differences. Since the coroutines can be overtaken while they wait, they check afterwards that
 * the notifier still exists, and a turn counter makes the result of a cancelled or replaced
 * sign-in count for nothing.
 */
#include "core/auth/authnotifier.h"

#include "core/auth/authservice.h"
#include "core/auth/browserauthservice.h"
#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"

#include <QDebug>
#include <QPointer>

namespace quillon {

AuthNotifier::AuthNotifier(AuthService *auth, BrowserAuthService *browserAuth, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_browserAuth(browserAuth)
{
    if (!isAvailable())
        return;
    connect(m_auth, &AuthService::sessionNotRemembered, this, [this] {
        m_sessionRemembered = false;
        Q_EMIT sessionRememberedChanged();
        Q_EMIT sessionNotRemembered();
    });
    // Set before init() starts, because init() may finish without suspending and clear the flag at
    // once.
    m_checking = true;
    startDetached(init());
}

AuthNotifier::Status AuthNotifier::status() const
{
    switch (m_state.status) {
    case AuthStatus::unauthenticated: return Status::unauthenticated;
    case AuthStatus::loading: return Status::loading;
    case AuthStatus::authenticated: return Status::authenticated;
    case AuthStatus::error: return Status::error;
    }
    return Status::unauthenticated;
}

void AuthNotifier::setState(AuthState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

QCoro::Task<void> AuthNotifier::init()
{
    QPointer<AuthNotifier> self(this);
    setState(m_state.loading());
    // Stays at the default, signed out, if there is no valid session, no profile can be had or a
    // call throws.
    AuthState next;
    try {
        if (co_await m_auth->hasValidSession()) {
            std::optional<UserProfile> profile = co_await m_auth->getCachedProfile();
            // The service is asked only when no profile is cached; a cached one is shown first and
            // refreshed below.
            if (!profile)
                profile = co_await m_auth->getProfile();
            if (profile)
                next = AuthState{AuthStatus::authenticated, profile, std::nullopt};
        }
    } catch (...) {
        qDebug().noquote() << "Auth init failed (falling back to unauthenticated): "
                                  + describeError(std::current_exception());
    }
    if (!self)
        co_return;
    // A sign-in that ended meanwhile knows better than the stored session.
    if (m_state.status == AuthStatus::loading)
        setState(next);
    m_checking = false;
    if (next.status == AuthStatus::authenticated)
        co_await refreshProfileSilently();
}

QCoro::Task<void> AuthNotifier::refreshProfileSilently()
{
    QPointer<AuthNotifier> self(this);
    const std::optional<UserProfile> profile = co_await m_auth->getProfile();
    // A missing profile leaves the shown one in place, and one that arrives after a sign-out is
    // dropped.
    if (self && profile && m_state.status == AuthStatus::authenticated)
        setState(AuthState{AuthStatus::authenticated, profile, std::nullopt});
}

QCoro::Task<std::optional<QString>> AuthNotifier::signInWithBrowser()
{
    if (!isAvailable())
        co_return std::nullopt;
    QPointer<AuthNotifier> self(this);
    // If this sign-in takes turn 1 and a cancel raises the counter to 2, the check after the wait
    // fails and the state is left alone.
    const int turn = ++m_signInTurn;
    setState(m_state.loading());
    const AuthResult result = co_await m_browserAuth->startAuth();
    if (!self || turn != m_signInTurn)
        co_return result.errorCode;
    if (result.isSuccess()) {
        setState(AuthState{AuthStatus::authenticated, result.user, std::nullopt});
        co_return std::nullopt;
    }
    setState(AuthState{AuthStatus::error, std::nullopt, result.error});
    co_return result.errorCode;
}

void AuthNotifier::cancelSignIn()
{
    if (!isAvailable() || m_state.status != AuthStatus::loading)
        return;
    // Raised before cancel(), so a sign-in that resumes during that call already finds its turn
    // over.
    ++m_signInTurn;
    m_browserAuth->cancel();
    // A user still held in the state stays signed in; without one the state returns to signed out.
    setState(AuthState{m_state.user ? AuthStatus::authenticated : AuthStatus::unauthenticated, m_state.user, std::nullopt});
}

QCoro::Task<void> AuthNotifier::signOut()
{
    if (!isAvailable())
        co_return;
    // Local and at once: the views show the user signed out before the keyring or the service
    // is asked anything, and no sign-in under way can sign them in again.
    ++m_signInTurn;
    m_browserAuth->cancel();
    setState(AuthState{});
    QPointer<AuthNotifier> self(this);
    try {
        co_await m_auth->logout();
    } catch (...) {
        // The session stays unused all the same; the user learns that the keyring still holds it.
        qDebug().noquote() << "Sign out could not clear the keyring: " + describeError(std::current_exception());
        // The notifier may have been destroyed while logout() was under way.
        if (self)
            Q_EMIT signOutNotCleared();
    }
}

} // namespace quillon
