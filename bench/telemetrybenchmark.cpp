// What recording a usage event costs on the path that records it: a ranked search keystroke
// records two. TelemetryService appends in memory and stores the queue later, once per burst;
// the reference rewrites the whole queue in the preference file at every recording. Both run
// on a queue kept full (500 events), the worst case, over a real INI file; prints the time per
// recording, the ratio, and what the one write after a burst costs.
//
// Usage: bench_telemetry [recordings]   (default: 2000, a thousand keystrokes)

#include "core/auth/accesstokensource.h"
#include "core/network/httpclient.h"
#include "core/preferences/preferencesservice.h"
#include "core/telemetry/telemetryservice.h"
#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

using namespace quillon;

namespace {

class SignedOut final : public AccessTokenSource
{
public:
    QCoro::Task<std::optional<QString>> getAccessToken() override { co_return std::nullopt; }
};

const std::shared_ptr<SystemClock> systemClock = std::make_shared<SystemClock>();

QJsonObject queuedEvent(qint64 duration)
{
    return {{QStringLiteral("name"), QStringLiteral("search_timing_recorded")},
            {QStringLiteral("timestamp"), systemClock->now().toUTC().toString(Qt::ISODateWithMs)},
            {QStringLiteral("sessionId"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("properties"), QJsonObject{{QStringLiteral("duration_ms"), duration}}}};
}

std::shared_ptr<PreferencesService> fullQueue(const QTemporaryDir &dir, const QString &name)
{
    auto preferences = std::make_shared<PreferencesService>(dir.filePath(name));
    preferences->setTelemetryConsentGranted(true);
    QJsonArray events;
    for (int i = 0; i < TelemetryService::maxQueuedEvents; ++i)
        events.append(queuedEvent(i));
    preferences->setTelemetryQueue(QString::fromUtf8(QJsonDocument(events).toJson(QJsonDocument::Compact)));
    return preferences;
}

// The whole queue encoded and stored at every recording.
double referenceMicrosPerRecording(PreferencesService &preferences, int recordings)
{
    QJsonArray queue = QJsonDocument::fromJson(preferences.getTelemetryQueue().toUtf8()).array();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < recordings; ++i) {
        if (!preferences.isTelemetryConsentGranted())
            continue;
        queue.removeFirst();
        queue.append(queuedEvent(i));
        preferences.setTelemetryQueue(QString::fromUtf8(QJsonDocument(queue).toJson(QJsonDocument::Compact)));
    }
    return double(timer.nsecsElapsed()) / 1000.0 / recordings;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int recordings = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 2000;
    QTemporaryDir dir;
    SignedOut signedOut;
    HttpClient http;

    auto preferences = fullQueue(dir, QStringLiteral("service.ini"));
    double serviceMicros = 0;
    double burstWriteMillis = 0;
    {
        TelemetryService service(preferences.get(), http, QUrl(QStringLiteral("https://127.0.0.1:9/api/telemetry")),
                                 signedOut, systemClock);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < recordings; ++i)
            service.track(SearchTimingRecorded(i));
        serviceMicros = double(timer.nsecsElapsed()) / 1000.0 / recordings;
        timer.restart();
        service.persistPending();
        burstWriteMillis = double(timer.nsecsElapsed()) / 1e6;
    }
    auto reference = fullQueue(dir, QStringLiteral("reference.ini"));
    const double referenceMicros = referenceMicrosPerRecording(*reference, recordings);

    std::printf("recordings on a full queue of %lld events: %d\n", qlonglong(TelemetryService::maxQueuedEvents), recordings);
    std::printf("  TelemetryService.track          %9.2f us per recording\n", serviceMicros);
    std::printf("  reference (store every record)  %9.2f us per recording\n", referenceMicros);
    std::printf("  ratio reference / service       %9.1f x\n", referenceMicros / serviceMicros);
    std::printf("  the burst's one write, %lld ms after it  %6.2f ms\n",
                qlonglong(TelemetryService::persistDelay.count()), burstWriteMillis);
    return 0;
}
