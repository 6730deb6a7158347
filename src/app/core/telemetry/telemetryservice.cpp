/*
 * Turns usage events into JSON objects in a memory queue, which one timer writes to the
 * preferences after a pause and another uploads at intervals. Each queued event carries a rising
 * serial, by which an upload finds the events it sent after the queue has changed during a network
 * wait. m_unsaved says that memory is ahead of the store, and m_flushing keeps uploads from
 * overlapping. None of this state is locked, so calls belong on the object's own thread.
 */
#include "core/telemetry/telemetryservice.h"

#include "core/auth/accesstokensource.h"
#include "core/errors/detachedtask.h"
#include "core/network/httpclient.h"
#include "core/preferences/preferencesservice.h"
#include "core/updates/appversion.h"
#include "core/utils/platformname.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

#include <algorithm>

namespace quillon {

TelemetryService::TelemetryService(PreferencesService *preferences, HttpClient &http, QUrl uploadUrl,
                                   AccessTokenSource &tokens, std::shared_ptr<const Clock> clock, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_http(http)
    , m_uploadUrl(std::move(uploadUrl))
    , m_tokens(tokens)
    , m_clock(std::move(clock))
    , m_sessionId(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_persistTimer.setSingleShot(true);
    m_persistTimer.setInterval(persistDelay);
    connect(&m_persistTimer, &QTimer::timeout, this, &TelemetryService::persistPending);
    if (!m_preferences)
        return;
    // Must run before anything is recorded: stored events then take the lowest serials and the
    // queue stays sorted by serial, as flush() requires.
    loadQueue();
    connect(&m_uploadTimer, &QTimer::timeout, this, &TelemetryService::maybeFlush);
    m_uploadTimer.start(uploadInterval);
    // The container may outlive the event loop; the queue must not wait for it.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &TelemetryService::persistPending);
}

TelemetryService::~TelemetryService()
{
    // This may still write through the raw preferences pointer, so the preferences must outlive
    // this object.
    persistPending();
}

void TelemetryService::track(const AppTelemetryEvent &event)
{
    enqueue(event);
}

void TelemetryService::trackEnhancement(const EnhancementTelemetryEvent &event)
{
    if (event.name() == QLatin1String("model_download_progress"))
        return;
    enqueue(event);
}

void TelemetryService::enqueue(const TelemetryEvent &event)
{
    // Consent is read at each recording. Events already queued are not touched when it changes;
    // clearQueue() is there for that.
    if (!m_preferences || !m_preferences->isTelemetryConsentGranted())
        return;
    QJsonObject queued;
    queued.insert(QStringLiteral("name"), event.name());
    queued.insert(QStringLiteral("timestamp"), m_clock->now().toUTC().toString(Qt::ISODateWithMs));
    queued.insert(QStringLiteral("sessionId"), m_sessionId);
    queued.insert(QStringLiteral("properties"), QJsonObject::fromVariantMap(event.properties()));
    // Drops the oldest events to leave room for one more: at 500 queued, 500 - 500 + 1 = 1 goes.
    if (m_queue.size() >= maxQueuedEvents)
        m_queue.remove(0, m_queue.size() - maxQueuedEvents + 1);
    m_queue.append({m_nextSerial++, queued});
    // Only the first unsaved event starts the clock; restarting it each time would let a steady
    // trickle put off the write forever.
    if (!m_unsaved)
        m_unsavedSince.start();
    m_unsaved = true;
    // Restarted with every recording: the write waits for a pause in the burst (the user stops
    // typing), so it never lands between two keystrokes, but no longer than the longest delay.
    using namespace std::chrono;
    // With the first unsaved event 1000 ms old, 4000 ms are left and the timer gets the full 2000;
    // at 4200 ms it gets 800; past 5000 ms it gets 0 and fires on the next pass of the event loop.
    const milliseconds left = longestPersistDelay - milliseconds(m_unsavedSince.elapsed());
    m_persistTimer.start(std::clamp(left, milliseconds(0), persistDelay));
}

QList<QJsonObject> TelemetryService::queuedEvents() const
{
    QList<QJsonObject> events;
    events.reserve(m_queue.size());
    for (const Queued &queued : m_queue)
        events.append(queued.event);
    return events;
}

void TelemetryService::loadQueue()
{
    // Empty or malformed text parses to a null document, whose array is empty, so the queue simply
    // starts empty.
    const QJsonDocument document = QJsonDocument::fromJson(m_preferences->getTelemetryQueue().toUtf8());
    const QJsonArray stored = document.array();
    for (const QJsonValue &value : stored) {
        // One entry that is not an object discards the whole stored queue, including entries
        // already appended.
        if (!value.isObject()) {
            m_queue.clear();
            return;
        }
        m_queue.append({m_nextSerial++, value.toObject()});
    }
    if (m_queue.size() > maxQueuedEvents)
        m_queue.remove(0, m_queue.size() - maxQueuedEvents);
}

void TelemetryService::persistPending()
{
    if (m_unsaved)
        persistQueue();
}

void TelemetryService::persistQueue()
{
    // Any write covers the pending one, so the timer and the flag are reset whoever called.
    m_persistTimer.stop();
    m_unsaved = false;
    if (!m_preferences)
        return;
    QJsonArray events;
    for (const Queued &queued : std::as_const(m_queue))
        events.append(queued.event);
    try {
        m_preferences->setTelemetryQueue(QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact)));
    } catch (...) {
        // The events stay in memory and are stored with the next change.
    }
}

void TelemetryService::clearQueue()
{
    m_queue.clear();
    // Without these resets a pending write would put an empty queue back into the store after it
    // was cleared.
    m_unsaved = false;
    m_persistTimer.stop();
    if (!m_preferences)
        return;
    try {
        m_preferences->clearTelemetryQueue();
    } catch (...) {
    }
}

void TelemetryService::dispose()
{
    // The persist timer is left alone, so events recorded later are still stored.
    m_uploadTimer.stop();
}

void TelemetryService::maybeFlush()
{
    if (!m_queue.isEmpty())
        startDetached(flush());
}

QCoro::Task<void> TelemetryService::flush()
{
    if (m_flushing || m_queue.isEmpty())
        co_return;
    // The object may be destroyed while the coroutine is suspended, so after every co_await this
    // pointer is checked before any member is touched.
    QPointer<TelemetryService> self(this);
    m_flushing = true;
    const std::optional<QString> token = co_await m_tokens.getAccessToken();
    if (!self)
        co_return;
    if (!token) {
        m_flushing = false;
        co_return;
    }
    const HttpHeaders headers{
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()},
        {QByteArrayLiteral("X-App-Version"), appVersion.toUtf8()},
        {QByteArrayLiteral("X-Platform"), platformName.toUtf8()},
    };
    bool removedAny = false;
    while (!m_queue.isEmpty()) {
        // A queue of 120 events goes out as 50, 50 and 20.
        const qsizetype count = std::min(batchSize, m_queue.size());
        QJsonArray batch;
        for (qsizetype i = 0; i < count; ++i)
            batch.append(m_queue[i].event);
        const quint64 lastSent = m_queue[count - 1].serial;
        const QJsonObject body{{QStringLiteral("sessionId"), m_sessionId}, {QStringLiteral("events"), batch}};
        // Stays 0 when the request throws, so a failed request ends the loop like any answer other
        // than 204, and its batch stays queued.
        int status = 0;
        try {
            status = (co_await m_http.postJson(m_uploadUrl, QJsonDocument(body), headers)).status;
        } catch (...) {
        }
        if (!self)
            co_return;
        if (status != 204)
            break;
        // Counts by serial, not by batch size. Say serials 0 to 49 were sent from a full queue and
        // ten new events pushed out 0 to 9 meanwhile: 40 are removed here, where removing 50 would
        // lose ten unsent events.
        qsizetype sent = 0;
        while (sent < m_queue.size() && m_queue[sent].serial <= lastSent)
            ++sent;
        m_queue.remove(0, sent);
        removedAny = true;
    }
    // One write covers all accepted batches, also when a later batch failed.
    if (removedAny)
        persistQueue();
    m_flushing = false;
}

} // namespace quillon
