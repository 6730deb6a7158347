#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

namespace quillon {

class AuthNotifier;

/// The sign-in page's rules (AuthScreen.qml draws them): one sign-in at a time, its error or
/// "Sign in failed.", and "Cancel", which ends the sign-in: the browser's page can no longer
/// reach the program, and the page is ready for a new one.
class AuthScreenController final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool signingIn READ isSigningIn NOTIFY changed)
    /// The error shown under the button; empty when none.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    /// Set once the keyring refused the session: the page says it will not be remembered.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    explicit AuthScreenController(AuthNotifier &auth, QObject *parent = nullptr);

    [[nodiscard]] bool isSigningIn() const { return m_signingIn; }
    [[nodiscard]] const QString &error() const { return m_error; }
    [[nodiscard]] QString notice() const;

    /// Does nothing while a sign-in it started is still marked.
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    /// The user is signed in: the page's way forward.
    void signedIn();

private:
    QCoro::Task<void> runSignIn(int attempt);

    AuthNotifier &m_auth;
    bool m_signingIn = false;
    QString m_error;
    /// Counts sign-ins and cancels; only the latest sign-in unmarks the page or moves it on.
    int m_attempt = 0;
};

} // namespace quillon
