#pragma once

#include "core/auth/authtypes.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace quillon {

class AuthService;
class BrowserAuthService;

/// The sign-in state the views show (the authProvider cell). Exists once per run; it checks
/// the stored session as soon as it is made.
class AuthNotifier final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    /// The signed-in e-mail address; empty without a profile.
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)
    /// The last sign-in's error; empty when none.
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    /// False in a build without an account service: there is nothing to sign in to.
    Q_PROPERTY(bool available READ isAvailable CONSTANT)
    /// False once the keyring refused the session: it ends with this run.
    Q_PROPERTY(bool sessionRemembered READ isSessionRemembered NOTIFY sessionRememberedChanged)

public:
    enum class Status { unauthenticated, loading, authenticated, error };
    Q_ENUM(Status)

    /// What the user is told when the keyring refuses the session.
    [[nodiscard]] static QString notRememberedText()
    {
        return QStringLiteral("Your sign-in will not be remembered: no keyring is available.");
    }
    /// What the user is told when the keyring refuses to delete the session at sign-out.
    [[nodiscard]] static QString signOutNotClearedText()
    {
        return QStringLiteral("Signed out, but the keyring refused to delete your sign-in. Quillon will not use it "
                              "and will try to delete it again when it next starts.");
    }

    /// Without services (a build without an account service) it stays signed out.
    AuthNotifier(AuthService *auth, BrowserAuthService *browserAuth, QObject *parent = nullptr);

    [[nodiscard]] const AuthState &state() const { return m_state; }
    [[nodiscard]] Status status() const;
    [[nodiscard]] QString email() const { return m_state.user ? m_state.user->email : QString(); }
    [[nodiscard]] QString error() const { return m_state.error.value_or(QString()); }
    [[nodiscard]] bool isAvailable() const { return m_auth && m_browserAuth; }
    [[nodiscard]] bool isSessionRemembered() const { return m_sessionRemembered; }
    /// True until the start-up check of the stored session has ended.
    [[nodiscard]] bool isCheckingStoredSession() const { return m_checking; }

    /// The service's error code on failure, none on success. Only the latest sign-in changes
    /// the state: one that a newer sign-in, a cancel or a sign-out overtook leaves it alone.
    QCoro::Task<std::optional<QString>> signInWithBrowser();
    /// Ends the sign-in under way (its loopback server stops accepting) and returns to the
    /// state before it, without an error.
    void cancelSignIn();
    /// Signed out at once; ends once the keyring has forgotten the session, while the service
    /// is told in the background.
    QCoro::Task<void> signOut();

Q_SIGNALS:
    void stateChanged();
    void sessionRememberedChanged();
    /// The keyring refused a new session: tell the user, once.
    void sessionNotRemembered();
    /// The keyring refused to delete the session at sign-out: tell the user.
    void signOutNotCleared();

private:
    QCoro::Task<void> init();
    QCoro::Task<void> refreshProfileSilently();
    void setState(AuthState state);

    AuthService *m_auth;
    BrowserAuthService *m_browserAuth;
    AuthState m_state;
    bool m_sessionRemembered = true;
    bool m_checking = false;
    /// Counts sign-ins, cancels and sign-outs; a sign-in acts on its end only while it is the
    /// last of them.
    int m_signInTurn = 0;
};

} // namespace quillon
