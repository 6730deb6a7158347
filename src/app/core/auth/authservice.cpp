/*
 * Keeps one signed-in session and talks to the account service on its behalf. Sign-in and refresh
 * replies meet in handleAuthResponse, which hands good ones to storeSession; that writes to the
 * secure store or, if the store refuses, to a map in memory. Reads go through readEntry, which
 * picks between the two and answers none once a signed-out session is stuck in the store. Token,
 * profile and refresh calls run prepareStore first, so that leftovers of earlier runs are dealt
 * with before a read. A sign-out counter ties the steps together: each request notes it before it
 * is sent, and its result is dropped if the counter has moved.
 */
#include "core/auth/authservice.h"

#include "core/auth/securestore.h"
#include "core/auth/sessionkeys.h"
#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/network/httpclient.h"
#include "core/network/serviceendpoints.h"
#include "core/preferences/preferencekeys.h"
#include "core/preferences/preferencesservice.h"

#include <QDebug>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

namespace quillon {

namespace {

using namespace std::chrono_literals;

const QString deviceName = QStringLiteral("Quillon Desktop");

// Call it only inside a catch block: elsewhere std::current_exception() is null and there is
// nothing to describe.
QString currentError()
{
    return describeError(std::current_exception());
}

QByteArray bearer(const QString &token)
{
    return QByteArrayLiteral("Bearer ") + token.toUtf8();
}

QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

/// Touches nothing but its arguments: it may outlive the service that started it.
QCoro::Task<void> tellServiceSignedOut(HttpClient &http, QUrl url, QString token)
{
    // The task runs detached, with no caller to take an exception, so a failure or timeout ends
    // here as a debug line.
    try {
        HttpHeaders headers;
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        headers.append({QByteArrayLiteral("Authorization"), bearer(token)});
        co_await http.post(url, headers, {}, AuthService::signOutNoticeTimeout);
    } catch (...) {
        qDebug().noquote() << "The account service did not hear of the sign-out: " + currentError();
    }
}

} // namespace

AuthService::AuthService(HttpClient &http, const ServiceEndpoints &endpoints, SecureStore &secureStore,
                         PreferencesService *preferences, std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_endpoints(endpoints)
    , m_secureStore(secureStore)
    , m_preferences(preferences)
    , m_clock(std::move(clock))
{
}

AuthService::~AuthService() = default;

bool AuthService::isSessionRemembered() const
{
    // Also true when nobody is signed in, since only a session held in memory makes it false.
    return !m_unsavedSession;
}

// UTC makes the issue time saved by storeSession end in "Z", so it reads back as the same instant
// even if the computer's time zone changes in between.
QDateTime AuthService::nowUtc() const
{
    return m_clock->now().toUTC();
}

// The first call makes the identifier and later calls repeat it, from the preferences or, without
// them, from this object. An empty stored value counts as missing and is replaced.
QString AuthService::deviceId()
{
    if (!m_preferences) {
        if (m_runDeviceId.isEmpty())
            m_runDeviceId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        return m_runDeviceId;
    }
    if (const std::optional<QString> stored = m_preferences->readString(PreferenceKeys::authDeviceId);
        stored && !stored->isEmpty())
        return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_preferences->writeString(PreferenceKeys::authDeviceId, made);
    return made;
}

// The member guards reads in this run; the preference carries the same fact into the next run,
// where finishEarlierSignOut looks for it. Passing false clears both, also when only the
// preference was still set from an earlier run.
void AuthService::setStoreHoldsSignedOutSession(bool holds)
{
    m_storeHoldsSignedOutSession = holds;
    if (!m_preferences)
        return;
    if (holds)
        m_preferences->writeBool(PreferenceKeys::authSignOutUnfinished, true);
    else if (m_preferences->containsKey(PreferenceKeys::authSignOutUnfinished))
        m_preferences->removeKey(PreferenceKeys::authSignOutUnfinished);
}

// The count is copied when the function is made, while the member is read at each call. Made at
// count 2, it answers true until clearTokens raises the count to 3, and false from then on.
std::function<bool()> AuthService::untilSignedOut()
{
    return [this, signOuts = m_signOuts] { return signOuts == m_signOuts; };
}

QCoro::Task<void> AuthService::prepareStore()
{
    // Migration goes first so that a deletion still owed also takes the entries migration has just
    // moved. The other way round, a signed-out session could return to the store after the
    // deletion.
    co_await migrateToSecureStorage();
    co_await finishEarlierSignOut();
}

QCoro::Task<void> AuthService::finishEarlierSignOut()
{
    // The member is already true when this run has tried and been refused, or when a deletion is
    // under way. Either way the store is not read, so the deletion is not repeated before each
    // read.
    if (m_storeHoldsSignedOutSession || !m_preferences
        || !m_preferences->readBool(PreferenceKeys::authSignOutUnfinished, false))
        co_return;
    try {
        // On refusal clearTokens has set the member again before it throws, so swallowing the
        // exception is enough: readEntry then answers none.
        co_await clearTokens();
    } catch (...) {
        qDebug().noquote() << "The keyring still refuses to delete the signed-out session: " + currentError();
    }
}

// Moves session entries from the preferences to the secure store. A failure leaves the done mark
// unset, so the next prepareStore goes on with the keys that remain; those already moved read as
// missing and are skipped.
QCoro::Task<void> AuthService::migrateToSecureStorage()
{
    if (!m_preferences || m_preferences->readBool(PreferenceKeys::authMigratedToSecure, false))
        co_return;
    try {
        for (const QLatin1String key : PreferenceKeys::legacyAuthKeys) {
            const std::optional<QString> value = m_preferences->readString(key);
            if (!value)
                continue;
            // Written before it is removed: if the store throws, the value is still in the
            // preferences for the next attempt.
            co_await m_secureStore.write(key, *value);
            m_preferences->removeKey(key);
        }
        m_preferences->writeBool(PreferenceKeys::authMigratedToSecure, true);
    } catch (...) {
        qDebug().noquote() << "Secure-storage migration skipped (keychain unavailable): " + currentError();
    }
}

QCoro::Task<std::optional<QString>> AuthService::readEntry(QString key)
{
    // Memory comes before the signed-out check, so a new session the store refused can be read
    // even while the store still holds an older, signed-out one.
    if (m_unsavedSession) {
        const auto found = m_unsavedSession->constFind(key);
        co_return found == m_unsavedSession->cend() ? std::nullopt : std::optional(*found);
    }
    if (m_storeHoldsSignedOutSession)
        co_return std::nullopt;
    co_return co_await m_secureStore.read(key);
}

QCoro::Task<void> AuthService::writeEntry(QString key, QString value)
{
    if (m_unsavedSession) {
        m_unsavedSession->insert(key, value);
        co_return;
    }
    co_await m_secureStore.write(key, value);
}

QCoro::Task<void> AuthService::storeSession(AuthTokens tokens, QJsonObject user)
{
    // Kept whole in a local because it is needed twice: if the third write fails, the catch block
    // still puts all five entries in memory, and the two already written are not read while that
    // copy exists.
    const QList<QPair<QString, QString>> entries{
        {SessionKeys::accessToken, tokens.accessToken},
        {SessionKeys::refreshToken, tokens.refreshToken},
        {SessionKeys::tokenExpiresAt, tokens.expiresAtText},
        {SessionKeys::tokenIssuedAt, nowUtc().toString(Qt::ISODateWithMs)},
        {SessionKeys::userProfile, compactJson(user)},
    };
    QPointer<AuthService> self(this);
    try {
        for (const auto &[key, value] : entries)
            co_await m_secureStore.write(key, value);
        if (self) {
            // The store took everything, so a copy in memory from an earlier refusal would now
            // hide the newer entries. Any signed-out session there has been overwritten, so reads
            // may resume.
            m_unsavedSession.reset();
            setStoreHoldsSignedOutSession(false);
        }
    } catch (...) {
        if (!self)
            co_return;
        qDebug().noquote() << "Failed to store session (keychain unavailable): " + currentError();
        // The user signed in; they stay signed in until the program ends.
        m_unsavedSession.emplace();
        for (const auto &[key, value] : entries)
            m_unsavedSession->insert(key, value);
        if (!m_toldNotRemembered) {
            m_toldNotRemembered = true;
            Q_EMIT sessionNotRemembered();
        }
    }
}

// Turns a reply of the sign-in or refresh endpoint into a result, and stores the session on the
// way. Status 200 or 201 must bring both tokens and user, otherwise it throws; its callers turn
// that into a failure result. With other statuses the error text is taken from the body, and
// members of the wrong type are ignored.
QCoro::Task<AuthResult> AuthService::handleAuthResponse(HttpResponse response, std::function<bool()> stillWanted)
{
    const QJsonObject body = response.jsonObject();
    if (response.status == 200 || response.status == 201) {
        const std::optional<AuthTokens> tokens = AuthTokens::fromJson(body);
        const QJsonObject user = body.value(QStringLiteral("user")).toObject();
        const std::optional<UserProfile> profile = UserProfile::fromJson(user);
        if (!tokens || !profile)
            throw ApiException(QStringLiteral("the sign-in response lacks its tokens or user"), QString());
        // A session the user let go of while the service answered must not come back.
        if (!stillWanted())
            co_return AuthResult::failure(QStringLiteral("Authentication was cancelled."));
        co_await storeSession(*tokens, user);
        co_return AuthResult{profile, tokens, std::nullopt, std::nullopt, std::nullopt};
    }
    const QJsonValue error = body.value(QStringLiteral("error"));
    const QJsonValue code = body.value(QStringLiteral("code"));
    const QJsonValue details = body.value(QStringLiteral("details"));
    co_return AuthResult::failure(error.isString() ? error.toString() : QStringLiteral("An error occurred"),
                                  code.isString() ? std::optional(code.toString()) : std::nullopt,
                                  details.isObject() ? std::optional(details.toObject()) : std::nullopt);
}

QCoro::Task<AuthResult> AuthService::exchangeCode(QString code, QString codeVerifier, std::function<bool()> stillWanted)
{
    try {
        // Made before the request goes out, so a sign-out during the exchange counts. Without a
        // stillWanted from the caller, only a sign-out can make the answer unwanted.
        std::function<bool()> wanted = [untilSignedOut = untilSignedOut(), stillWanted = std::move(stillWanted)] {
            return untilSignedOut() && (!stillWanted || stillWanted());
        };
        const QJsonObject request{
            {QStringLiteral("code"), code},
            {QStringLiteral("codeVerifier"), codeVerifier},
            {QStringLiteral("deviceId"), deviceId()},
            {QStringLiteral("deviceName"), deviceName},
        };
        HttpResponse response = co_await m_http.postJson(
            m_endpoints.accountUrl(QStringLiteral("/api/auth/code-exchange")), QJsonDocument(request));
        co_return co_await handleAuthResponse(std::move(response), std::move(wanted));
    } catch (const HttpException &error) {
        // Only failures of kind other show their own message; the remaining kinds all get the
        // advice to check the connection.
        if (error.kind() != HttpException::Kind::other)
            co_return AuthResult::failure(QStringLiteral("Connection error. Please check your internet."));
        co_return AuthResult::failure(QStringLiteral("Authentication failed: ") + error.message());
    } catch (const JsonFormatException &) {
        co_return AuthResult::failure(QStringLiteral("Unexpected response from server. Please try again."));
    } catch (const AppException &error) {
        co_return AuthResult::failure(QStringLiteral("Authentication failed: ") + error.message());
    } catch (...) {
        co_return AuthResult::failure(QStringLiteral("Authentication failed: ") + currentError());
    }
}

QCoro::Task<AuthResult> AuthService::refreshToken()
{
    // Held by each caller until its result is read: the refresh's own frame only borrows it.
    std::shared_ptr<Refresh> refresh = m_refresh;
    if (!refresh) {
        // m_refresh is set before runRefresh is called because a QCoro task starts running at
        // once. A refresh that ends without suspending then finds itself there and clears it,
        // instead of leaving a finished one for later callers to share.
        refresh = m_refresh = std::make_shared<Refresh>();
        refresh->task = runRefresh(*refresh);
    }
    co_await refresh->task;
    // A copy for each caller: QCoro moves from a named value handed to co_return.
    co_return AuthResult(refresh->result);
}

QCoro::Task<void> AuthService::runRefresh(Refresh &refresh)
{
    // The service may be gone when the request ends, so members are touched only if self still
    // stands. The result belongs to the shared Refresh and is set either way.
    QPointer<AuthService> self(this);
    refresh.result = co_await refreshOnce();
    if (self && m_refresh.get() == &refresh)
        m_refresh.reset();
}

QCoro::Task<AuthResult> AuthService::refreshOnce()
{
    try {
        co_await prepareStore();
        // Taken after prepareStore, which may itself run clearTokens and raise the count; taken
        // earlier, finishing an old sign-out would make this refresh look cancelled.
        std::function<bool()> wanted = untilSignedOut();
        const std::optional<QString> refresh = co_await readEntry(SessionKeys::refreshToken);
        if (!refresh)
            co_return AuthResult::failure(QStringLiteral("No refresh token"));
        const QJsonObject request{{QStringLiteral("refreshToken"), *refresh}, {QStringLiteral("deviceId"), deviceId()}};
        HttpResponse response = co_await m_http.postJson(m_endpoints.accountUrl(QStringLiteral("/api/auth/refresh")),
                                                         QJsonDocument(request));
        co_return co_await handleAuthResponse(std::move(response), std::move(wanted));
    } catch (...) {
        co_return AuthResult::failure(QStringLiteral("Connection error"));
    }
}

QCoro::Task<std::optional<QString>> AuthService::getAccessToken()
{
    try {
        co_await prepareStore();
        const std::optional<QString> token = co_await readEntry(SessionKeys::accessToken);
        const std::optional<QString> expiresAtText = co_await readEntry(SessionKeys::tokenExpiresAt);
        if (!token || !expiresAtText)
            co_return std::nullopt;
        // Used right up to its expiry instant; an unreadable expiry counts as passed.
        const QDateTime expiresAt = QDateTime::fromString(*expiresAtText, Qt::ISODateWithMs);
        // With an expiry of 12:00:00.000 the stored token is still returned at that very
        // millisecond; one millisecond later a refresh is made.
        if (expiresAt.isValid() && nowUtc() <= expiresAt)
            co_return token;
        const AuthResult refreshed = co_await refreshToken();
        if (refreshed.isSuccess())
            co_return refreshed.tokens->accessToken;
        co_return std::nullopt;
    } catch (...) {
        qDebug().noquote() << "getAccessToken failed (keychain unavailable): " + currentError();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<UserProfile>> AuthService::getProfile()
{
    try {
        const std::optional<QString> token = co_await getAccessToken();
        if (!token)
            co_return std::nullopt;
        const std::function<bool()> wanted = untilSignedOut();
        // Built before co_await: GCC 12 cannot keep a braced list alive across a suspension.
        HttpHeaders headers;
        headers.append({QByteArrayLiteral("Authorization"), bearer(*token)});
        const HttpResponse response = co_await m_http.get(m_endpoints.accountUrl(QStringLiteral("/api/me")), headers);
        if (response.status == 200) {
            const QJsonObject body = response.jsonObject();
            const std::optional<UserProfile> profile = UserProfile::fromJson(body);
            // Checked before writeEntry: after a sign-out during the request, the write would put
            // a profile back into the store.
            if (!profile || !wanted())
                co_return std::nullopt;
            co_await writeEntry(SessionKeys::userProfile, compactJson(body));
            co_return profile;
        }
        if (response.status == 401) {
            // The profile comes from the refresh reply itself, so the request is not sent a second
            // time and a repeated 401 cannot loop.
            const AuthResult refreshed = co_await refreshToken();
            co_return refreshed.isSuccess() ? refreshed.user : std::nullopt;
        }
        co_return std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<UserProfile>> AuthService::getCachedProfile()
{
    co_await prepareStore();
    const std::optional<QString> stored = co_await readEntry(SessionKeys::userProfile);
    if (!stored)
        co_return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    // Text that does not parse gives a null document, which is no object, so a damaged entry reads
    // as no profile.
    co_return document.isObject() ? UserProfile::fromJson(document.object()) : std::nullopt;
}

QCoro::Task<bool> AuthService::hasValidSession()
{
    co_await prepareStore();
    const std::optional<QString> token = co_await readEntry(SessionKeys::accessToken);
    const std::optional<QString> issuedAtText = co_await readEntry(SessionKeys::tokenIssuedAt);
    if (!token || !issuedAtText)
        co_return false;
    const QDateTime issuedAt = QDateTime::fromString(*issuedAtText, Qt::ISODateWithMs);
    if (!issuedAt.isValid())
        co_return false;
    // Integer division drops the part day: 6 days 23 hours is 6 and still valid, exactly 7 days is
    // 7 and is not. An issue time in the future gives zero or less and passes.
    const qint64 wholeDays = issuedAt.secsTo(nowUtc()) / (24 * 60 * 60);
    co_return wholeDays < sessionValidityDays;
}

QCoro::Task<void> AuthService::logout()
{
    // The stored token as it is, not a refreshed one: ending a session must not wait for the
    // network, and the service only needs to know which session ends.
    std::optional<QString> token;
    try {
        // Read before clearTokens, after which readEntry would find nothing. If the read fails,
        // the sign-out goes on and the service is not told.
        token = co_await readEntry(SessionKeys::accessToken);
    } catch (...) {
    }
    QPointer<AuthService> self(this);
    std::exception_ptr refused;
    try {
        co_await clearTokens();
    } catch (...) {
        refused = std::current_exception();
    }
    // Told even when the keyring kept the session: the service then ends what the keyring holds.
    if (token && self)
        startDetached(tellServiceSignedOut(m_http, m_endpoints.accountUrl(QStringLiteral("/api/auth/logout")), *token));
    // Rethrown last, so that a refusal by the store does not keep the notice from being sent.
    if (refused)
        std::rethrow_exception(refused);
}

QCoro::Task<void> AuthService::clearTokens()
{
    // Counted before the first suspension, so a reply that arrives while entries are being removed
    // is already unwanted.
    ++m_signOuts;
    const bool onlyInMemory = m_unsavedSession.has_value();
    m_unsavedSession.reset();
    // Nothing reads the store while it lets go of the entries, nor after it refused to.
    m_storeHoldsSignedOutSession = true;
    QPointer<AuthService> self(this);
    try {
        // Stops at the first key the store refuses, leaving the later ones in place; the flag bars
        // reading all of them, not just the one that failed.
        for (const QLatin1String key : SessionKeys::all)
            co_await m_secureStore.remove(key);
    } catch (...) {
        // A session the store never held is gone with the memory that held it.
        if (onlyInMemory) {
            if (self)
                m_storeHoldsSignedOutSession = false;
            co_return;
        }
        if (self)
            setStoreHoldsSignedOutSession(true);
        throw;
    }
    if (self)
        setStoreHoldsSignedOutSession(false);
}

} // namespace quillon
