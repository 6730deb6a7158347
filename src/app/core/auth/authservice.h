#pragma once

#include "core/auth/accesstokensource.h"
#include "core/auth/authtypes.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class HttpClient;
struct HttpResponse;
class PreferencesService;
class SecureStore;
struct ServiceEndpoints;

/// The signed-in session: the tokens and the cached profile in the secure store, the code
/// exchange, refresh, the profile and sign-out against the account service.
///
/// exchangeCode, refreshToken, getAccessToken and getProfile never throw: they answer an error
/// result or none. The others pass a failure of the secure store on to their caller.
///
/// When the secure store refuses a new session, the session is kept in memory for this run
/// (the user stays signed in until the program ends) and sessionNotRemembered is emitted.
///
/// When it refuses to delete a session on sign-out, what it still holds is never read again:
/// not in this run, and in later runs the deletion is tried again before anything is read.
class AuthService final : public QObject, public AccessTokenSource
{
    Q_OBJECT

public:
    /// A sign-in stays valid this many whole days after the last token issue.
    static constexpr int sessionValidityDays = 7;
    /// Telling the service of a sign-out is a courtesy; a network that never answers is let go
    /// of after this long.
    static constexpr std::chrono::seconds signOutNoticeTimeout{3};

    /// Preferences may be absent: the device identifier then lasts one run.
    AuthService(HttpClient &http, const ServiceEndpoints &endpoints, SecureStore &secureStore,
                PreferencesService *preferences, std::shared_ptr<const Clock> clock, QObject *parent = nullptr);
    ~AuthService() override;

    /// Stores the session only while stillWanted (when given) says so once the service answered.
    QCoro::Task<AuthResult> exchangeCode(QString code, QString codeVerifier, std::function<bool()> stillWanted = {});
    /// Callers that ask while a refresh is under way share its result: the service replaces the
    /// refresh token on every refresh, so a second one sent alongside would be refused.
    QCoro::Task<AuthResult> refreshToken();
    QCoro::Task<std::optional<QString>> getAccessToken() override;
    /// Fetches the profile, refreshing the tokens once when the service no longer accepts them.
    QCoro::Task<std::optional<UserProfile>> getProfile();
    /// The profile stored with the session, without asking the service.
    QCoro::Task<std::optional<UserProfile>> getCachedProfile();
    /// Tokens are stored and were issued fewer than sessionValidityDays whole days ago.
    QCoro::Task<bool> hasValidSession();
    /// Forgets the session here, then tells the service in the background, which has
    /// signOutNoticeTimeout to answer (its answer and any failure are ignored). Ends once the
    /// session is forgotten; throws when the secure store refused to delete it.
    QCoro::Task<void> logout();
    /// Deletes the five stored entries; the device identifier stays. Refreshes and code
    /// exchanges under way store nothing when they end.
    QCoro::Task<void> clearTokens();

    /// False while the current session lives only in memory.
    [[nodiscard]] bool isSessionRemembered() const;

Q_SIGNALS:
    /// The secure store refused a new session; it lasts until the program ends. Once per run.
    void sessionNotRemembered();

private:
    /// The refresh under way. Every caller awaits its task, which ends with its request however
    /// long the service lives, so no caller is left waiting for a service that is gone.
    struct Refresh
    {
        QCoro::Task<void> task;
        AuthResult result;
    };

    QCoro::Task<void> runRefresh(Refresh &refresh);
    QCoro::Task<AuthResult> refreshOnce();
    /// Runs before every read of the secure store.
    QCoro::Task<void> prepareStore();
    QCoro::Task<void> migrateToSecureStorage();
    /// Deletes what a sign-out of an earlier run could not.
    QCoro::Task<void> finishEarlierSignOut();
    QCoro::Task<std::optional<QString>> readEntry(QString key);
    QCoro::Task<void> writeEntry(QString key, QString value);
    QCoro::Task<void> storeSession(AuthTokens tokens, QJsonObject user);
    /// Stores a sign-in response's session only while stillWanted says so.
    QCoro::Task<AuthResult> handleAuthResponse(HttpResponse response, std::function<bool()> stillWanted);
    /// True while no sign-out happened since this was made.
    [[nodiscard]] std::function<bool()> untilSignedOut();
    /// Also remembered in the preferences, for the next run to finish the deletion.
    void setStoreHoldsSignedOutSession(bool holds);
    [[nodiscard]] QString deviceId();
    [[nodiscard]] QDateTime nowUtc() const;

    HttpClient &m_http;
    const ServiceEndpoints &m_endpoints;
    SecureStore &m_secureStore;
    PreferencesService *m_preferences;
    std::shared_ptr<const Clock> m_clock;
    /// The session the secure store refused, keyed as it would be stored; none while the
    /// store holds the session.
    std::optional<QHash<QString, QString>> m_unsavedSession;
    bool m_toldNotRemembered = false;
    /// The store refused to delete a signed-out session: what it holds is not this session.
    bool m_storeHoldsSignedOutSession = false;
    /// Counts sign-outs, so that requests under way at one store nothing afterwards.
    int m_signOuts = 0;
    std::shared_ptr<Refresh> m_refresh;
    /// Without preferences the device identifier lasts one run.
    QString m_runDeviceId;
};

} // namespace quillon
