#pragma once

#include "core/telemetry/telemetrysink.h"
#include "core/utils/clock.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

namespace quillon {

class AccessTokenSource;
class HttpClient;
class PreferencesService;

/// Records usage events while the user consents, keeps them in a bounded queue that survives
/// restarts, and uploads them in batches to the account service while the user is signed in.
///
/// Recording sits on busy paths (two events per ranked search keystroke), so it only appends in
/// memory: the queue reaches the preference store once the recordings pause for persistDelay,
/// one write for a whole burst of events, yet never later than longestPersistDelay after the
/// first event it holds, nor later than a quit.
class TelemetryService final : public QObject, public TelemetrySink
{
    Q_OBJECT

public:
    static constexpr qsizetype maxQueuedEvents = 500;
    static constexpr qsizetype batchSize = 50;
    static constexpr std::chrono::seconds uploadInterval{30};
    /// The pause in recording after which the queue is stored.
    static constexpr std::chrono::milliseconds persistDelay{2000};
    /// A steady trickle of events never pauses that long; this much is the most it waits.
    static constexpr std::chrono::milliseconds longestPersistDelay{5000};

    /// Without a preference store nothing is recorded and no timer runs.
    TelemetryService(PreferencesService *preferences, HttpClient &http, QUrl uploadUrl, AccessTokenSource &tokens,
                     std::shared_ptr<const Clock> clock, QObject *parent = nullptr);
    /// Stores events not yet stored.
    ~TelemetryService() override;

    void track(const AppTelemetryEvent &event) override;
    /// Download progress is never queued: it would flood the queue.
    void trackEnhancement(const EnhancementTelemetryEvent &event) override;

    /// Uploads the queue, oldest first, in batches; stops at the first batch not answered 204.
    /// Does nothing while another upload runs, when the queue is empty or when signed out.
    QCoro::Task<void> flush();
    /// Forgets every queued event, stored ones included (the user turned sharing off).
    void clearQueue();
    /// Stops the upload timer.
    void dispose();

    /// The process's identifier, stamped on every event recorded in this run.
    [[nodiscard]] const QString &sessionId() const { return m_sessionId; }
    /// The queued events, oldest first, as they are stored and sent.
    [[nodiscard]] QList<QJsonObject> queuedEvents() const;
    [[nodiscard]] bool isFlushing() const { return m_flushing; }
    /// Writes the queue now if events wait in memory.
    void persistPending();

private:
    struct Queued
    {
        quint64 serial;
        QJsonObject event;
    };

    void enqueue(const TelemetryEvent &event);
    void loadQueue();
    void persistQueue();
    void maybeFlush();

    PreferencesService *m_preferences;
    HttpClient &m_http;
    QUrl m_uploadUrl;
    AccessTokenSource &m_tokens;
    std::shared_ptr<const Clock> m_clock;
    QString m_sessionId;
    QList<Queued> m_queue;
    // Serials tell the sent events apart from ones recorded during an upload, even when the cap
    // dropped some of the sent ones meanwhile.
    quint64 m_nextSerial = 0;
    bool m_flushing = false;
    bool m_unsaved = false;
    QElapsedTimer m_unsavedSince;
    QTimer m_uploadTimer;
    QTimer m_persistTimer;
};

} // namespace quillon
