/*
 * Drives the sign-in page by starting the browser sign-in as a detached coroutine and publishing
 * its outcome through signals. A counter tells the current attempt from those that were cancelled.
 */
#include "presentation/auth/authscreencontroller.h"

#include "core/auth/authnotifier.h"
#include "core/errors/detachedtask.h"

#include <QPointer>

namespace quillon {

AuthScreenController::AuthScreenController(AuthNotifier &auth, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
{
    connect(&m_auth, &AuthNotifier::sessionRememberedChanged, this, &AuthScreenController::changed);
}

QString AuthScreenController::notice() const
{
    return m_auth.isSessionRemembered() ? QString() : AuthNotifier::notRememberedText();
}

void AuthScreenController::signIn()
{
    if (m_signingIn)
        return;
    m_error.clear();
    m_signingIn = true;
    Q_EMIT changed();
    // Comes last because the coroutine runs at once up to its first suspension and may even finish
    // there; marking the page afterwards would undo its result.
    startDetached(runSignIn(++m_attempt));
}

void AuthScreenController::cancel()
{
    // With attempt 1 pending, this makes the counter 2, so attempt 1 returns without touching the
    // page when it resumes.
    ++m_attempt;
    m_auth.cancelSignIn();
    m_signingIn = false;
    m_error.clear();
    Q_EMIT changed();
}

QCoro::Task<void> AuthScreenController::runSignIn(int attempt)
{
    QPointer<AuthScreenController> self(this);
    co_await m_auth.signInWithBrowser();
    // The pointer is tested first, since m_attempt cannot be read once the controller is
    // destroyed.
    if (!self || attempt != m_attempt)
        co_return;
    const bool authenticated = m_auth.state().status == AuthStatus::authenticated;
    m_signingIn = false;
    m_error = authenticated ? QString() : m_auth.state().error.value_or(QStringLiteral("Sign in failed."));
    Q_EMIT changed();
    if (authenticated)
        Q_EMIT signedIn();
}

} // namespace quillon
