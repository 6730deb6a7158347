#include "await.h"
#include "core/errors/detachedtask.h"
#include "core/network/httpclient.h"
#include "core/preferences/preferencesservice.h"
#include "core/telemetry/telemetryservice.h"
#include "core/updates/appversion.h"
#include "fakeclock.h"
#include "presentation/providers/appcontainer.h"
#include "signedinuser.h"
#include "standinaccountservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

const QString uploadPath = QStringLiteral("/api/telemetry");

class TelemetryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(standIn.isRunning());
        ASSERT_TRUE(user.signIn());
        preferences->setTelemetryConsentGranted(true);
        // Comes last so that whatever sign-in sent is not counted by the tests.
        standIn.resetRequests();
    }

    // Each call makes a new service over the same preferences and clock, so calling it again
    // stands for a restart of the program.
    std::unique_ptr<TelemetryService> makeService(AccessTokenSource &tokens)
    {
        return std::make_unique<TelemetryService>(preferences.get(), http, standIn.endpoints().accountUrl(uploadPath),
                                                  tokens, clock);
    }
    std::unique_ptr<TelemetryService> makeService() { return makeService(user); }

    // Numbers the events from 0 in each call. Tests read the number back as duration_ms to tell
    // which events were kept or sent, and a second call starts at 0 again.
    void record(TelemetryService &service, int count)
    {
        for (int i = 0; i < count; ++i)
            service.track(SearchTimingRecorded(i));
    }
    /// The queue as the preference store holds it.
    QJsonArray storedQueue() const
    {
        // Reads the file through a second PreferencesService instead of asking the fixture's own.
        // A missing or unparsable queue comes out as an empty array.
        PreferencesService reread(preferences->filePath());
        return QJsonDocument::fromJson(reread.getTelemetryQueue().toUtf8()).array();
    }
    /// How many events each upload carried, in order.
    QList<qsizetype> batchSizes()
    {
        QList<qsizetype> sizes;
        for (const QJsonValue &request : standIn.requests(uploadPath)) {
            // The log holds each body as a string, so it is parsed again here. A body that is not
            // JSON counts as a batch of 0 and is not skipped.
            const QJsonObject body = QJsonDocument::fromJson(request[QStringLiteral("body")].toString().toUtf8()).object();
            sizes.append(body[QStringLiteral("events")].toArray().size());
        }
        return sizes;
    }

    // The order of these members matters: user and http are built from standIn, and the preference
    // file lies in dir. Destruction runs backwards, so the directory goes after the fixture's hold
    // on the preferences.
    StandInAccountService standIn;
    SignedInUser user{standIn};
    HttpClient http{standIn.caCertificates()};
    QTemporaryDir dir;
    std::shared_ptr<PreferencesService> preferences
        = std::make_shared<PreferencesService>(dir.filePath(QStringLiteral("preferences.ini")));
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

TEST_F(TelemetryTest, SendsNothingWithoutConsentOrWhenSignedOut)
{
    preferences->setTelemetryConsentGranted(false);
    auto service = makeService();
    record(*service, 3);
    // Forces the write that would otherwise wait for its timer, so the missing key shows that
    // nothing was queued, not that the write was still due.
    service->persistPending();
    EXPECT_FALSE(preferences->containsKey("telemetry_queue"));
    EXPECT_TRUE(service->queuedEvents().isEmpty());
    await(service->flush());

    // Without consent events are dropped when recorded; with consent but no signed-in user they
    // are kept, and the flush leaves all 3 queued.
    preferences->setTelemetryConsentGranted(true);
    user.signOut();
    record(*service, 3);
    await(service->flush());
    EXPECT_EQ(service->queuedEvents().size(), 3);
    EXPECT_EQ(standIn.count(uploadPath), 0);
    // The count without a path covers requests to other addresses as well.
    EXPECT_EQ(standIn.count(), 0);
}

TEST_F(TelemetryTest, UploadsInBatchesOfFiftyOldestFirst)
{
    auto service = makeService();
    record(*service, 120);
    service->trackEnhancement(ModelDownloadProgress(QStringLiteral("m"), 1, 2));
    service->trackEnhancement(SettingsModelRepickStarted(QStringLiteral("none"), QStringLiteral("qwen")));
    EXPECT_EQ(service->queuedEvents().size(), 121); // progress is never queued

    // One flush goes on until the queue is empty: 120 timings and one repick event make 121, sent
    // as 50, 50 and 21.
    await(service->flush());
    EXPECT_EQ(batchSizes(), (QList<qsizetype>{50, 50, 21}));
    EXPECT_TRUE(service->queuedEvents().isEmpty());
    // The stored copy must be emptied too, or the next start would load and upload the same events
    // again.
    EXPECT_TRUE(storedQueue().isEmpty());

    const QJsonArray requests = standIn.requests(uploadPath);
    const QJsonObject headers = requests[0][QStringLiteral("headers")].toObject();
    EXPECT_EQ(headers[QStringLiteral("X-App-Version")].toString(), appVersion);
    EXPECT_EQ(headers[QStringLiteral("X-Platform")].toString(), QStringLiteral("linux"));
    const QJsonObject first = QJsonDocument::fromJson(requests[0][QStringLiteral("body")].toString().toUtf8()).object();
    EXPECT_EQ(first[QStringLiteral("sessionId")].toString(), service->sessionId());
    // The first event of the first request has duration 0, the first one recorded, and the last
    // event of the third request is the repick, recorded last. Order therefore holds within and
    // across batches.
    const QJsonObject oldest = first[QStringLiteral("events")].toArray()[0].toObject();
    EXPECT_EQ(oldest[QStringLiteral("name")].toString(), QStringLiteral("search_timing_recorded"));
    EXPECT_EQ(oldest[QStringLiteral("timestamp")].toString(), QStringLiteral("2026-03-01T12:00:00.000Z"));
    EXPECT_EQ(oldest[QStringLiteral("properties")].toObject()[QStringLiteral("duration_ms")].toInt(), 0);
    const QJsonObject last = QJsonDocument::fromJson(requests[2][QStringLiteral("body")].toString().toUtf8())
                                 .object()[QStringLiteral("events")].toArray().last().toObject();
    EXPECT_EQ(last[QStringLiteral("properties")].toObject()[QStringLiteral("from_model_id")].toString(), QStringLiteral("none"));
}

TEST_F(TelemetryTest, OnlyA204RemovesEvents)
{
    struct Case
    {
        const char *what;
        StandInAccountService::Fault fault;
    };
    const Case cases[] = {
        {"200", {.kind = StandInAccountService::FaultKind::status, .status = 200}},
        {"500", {.kind = StandInAccountService::FaultKind::status, .status = 500}},
        {"dropped connection", {.kind = StandInAccountService::FaultKind::dropConnection}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto service = makeService();
        // The service of the case before wrote its 60 events to the store when it was destroyed,
        // and this one loads them. Without the clear the second case would hold 120.
        service->clearQueue();
        record(*service, 60);
        standIn.resetRequests();
        standIn.fail(uploadPath, c.fault);
        await(service->flush());
        standIn.clearFaults();
        // Stops after the first batch (Qt sends a request again on a connection closed before
        // any answer, so a dropped one may arrive more than once).
        const QList<qsizetype> sizes = batchSizes();
        EXPECT_FALSE(sizes.isEmpty());
        // Each attempt must carry the first 50. A batch of 10 would mean that the upload went on
        // past a batch that was not accepted.
        EXPECT_EQ(sizes.count(50), sizes.size());
        EXPECT_EQ(service->queuedEvents().size(), 60);
    }
    // The first batch accepted, the second refused: exactly the first fifty go.
    auto service = makeService();
    service->clearQueue();
    record(*service, 60);
    standIn.resetRequests();
    // Faults for one path are used up in the order they were added: the first request gets 204,
    // the second 503.
    standIn.fail(uploadPath, {.kind = StandInAccountService::FaultKind::status, .status = 204, .times = 1});
    standIn.fail(uploadPath, {.kind = StandInAccountService::FaultKind::status, .status = 503, .times = 1});
    await(service->flush());
    EXPECT_EQ(batchSizes(), (QList<qsizetype>{50, 10}));
    ASSERT_EQ(service->queuedEvents().size(), 10);
    // Events 0 to 49 were accepted and removed, so number 50 is now the oldest.
    EXPECT_EQ(service->queuedEvents()[0][QStringLiteral("properties")][QStringLiteral("duration_ms")].toInt(), 50);
    // The store matches the memory as soon as the flush ends, with no call to persistPending.
    EXPECT_EQ(storedQueue().size(), 10);
}

TEST_F(TelemetryTest, TheQueueKeepsTheNewestFiveHundred)
{
    auto service = makeService();
    record(*service, 501);
    const QList<QJsonObject> queue = service->queuedEvents();
    // Events 0 to 500 were recorded, one more than fits, so number 0 is dropped and 1 to 500
    // remain.
    ASSERT_EQ(queue.size(), 500);
    EXPECT_EQ(queue.first()[QStringLiteral("properties")][QStringLiteral("duration_ms")].toInt(), 1);
    EXPECT_EQ(queue.last()[QStringLiteral("properties")][QStringLiteral("duration_ms")].toInt(), 500);
}

TEST_F(TelemetryTest, EventsRecordedDuringAnUploadStayQueued)
{
    auto service = makeService();
    record(*service, 10);
    // The batch in flight is accepted; the next one, of the events recorded meanwhile, is not.
    standIn.fail(uploadPath, {.kind = StandInAccountService::FaultKind::slow, .delay = std::chrono::milliseconds(500), .times = 1});
    standIn.fail(uploadPath, {.kind = StandInAccountService::FaultKind::status, .status = 500, .times = 1});
    bool done = false;
    // The service and the flag are parameters, not captures. A coroutine keeps its parameters in
    // its frame, while captures live in the lambda object, which is gone after this statement
    // although the coroutine is still suspended.
    startDetached([](TelemetryService &s, bool &finished) -> QCoro::Task<void> {
        co_await s.flush();
        finished = true;
    }(*service, done));
    // Waits until the first batch has reached the server, so the next 5 events are recorded while
    // its answer is held back for 500 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return standIn.count(uploadPath) == 1; }, 10000));
    record(*service, 5);
    await(service->flush()); // a second flush while the first runs does nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    // The first flush picks up the 5 new events as its next batch, and the 500 keeps them queued.
    // A second flush running beside it would add entries to this list.
    EXPECT_EQ(batchSizes(), (QList<qsizetype>{10, 5}));
    const QList<QJsonObject> left = service->queuedEvents();
    ASSERT_EQ(left.size(), 5);
    EXPECT_EQ(left[0][QStringLiteral("properties")][QStringLiteral("duration_ms")].toInt(), 0);
}

TEST_F(TelemetryTest, RecordingWritesTheStoreOnceForABurstAndAQuitLosesNothing)
{
    auto service = makeService();
    record(*service, 40); // a typed search: many events in a moment
    EXPECT_TRUE(storedQueue().isEmpty()) << "recording must not write the preference file itself";
    // Nothing here asks for a write, so the 40 events can reach the file only through the
    // service's own delayed one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedQueue().size() == 40; }, 10000));

    record(*service, 2);
    // Destroying the service writes the 2 events still waiting, so the store holds 42 at once,
    // without a wait for the timer.
    service.reset(); // a normal quit
    EXPECT_EQ(storedQueue().size(), 42);

    auto restarted = makeService();
    EXPECT_EQ(restarted->queuedEvents().size(), 42);
    EXPECT_NE(restarted->sessionId(), QString());
}

TEST_F(TelemetryTest, EventsThatNeverPauseAreStillStoredSoon)
{
    auto service = makeService();
    // Shorter gaps than the pause the write waits for, for longer than the longest wait.
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, service.get(), [&] { record(*service, 1); });
    // At a quarter of persistDelay between events the pause never comes. A write that waited only
    // for a pause would never run, so longestPersistDelay has to force it.
    trickle.start(TelemetryService::persistDelay / 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !storedQueue().isEmpty(); }, 4 * TelemetryService::longestPersistDelay.count()))
        << "a steady trickle of events kept the queue in memory only";
}

TEST_F(TelemetryTest, ACorruptStoredQueueStartsEmpty)
{
    // One text that is not JSON, one that is an object where an array is expected, and one array
    // whose items are not objects.
    for (const QString &stored : {QStringLiteral("not json"), QStringLiteral("{\"a\":1}"), QStringLiteral("[1,2]")}) {
        SCOPED_TRACE(stored.toStdString());
        // The service of the round before has ended by now and written its own event, which this
        // text replaces.
        preferences->setTelemetryQueue(stored);
        auto service = makeService();
        EXPECT_TRUE(service->queuedEvents().isEmpty());
        service->track(PromptCopied());
        EXPECT_EQ(service->queuedEvents().size(), 1);
    }
}

TEST_F(TelemetryTest, ClearingTheQueueRemovesTheStoredOne)
{
    auto service = makeService();
    record(*service, 3);
    service->persistPending();
    EXPECT_TRUE(preferences->containsKey("telemetry_queue"));
    service->clearQueue();
    EXPECT_FALSE(preferences->containsKey("telemetry_queue"));
    // The end of a service writes what is pending. After a clear that must not bring the 3 events
    // back.
    service.reset();
    EXPECT_TRUE(makeService()->queuedEvents().isEmpty());
}

// What the program builds from its environment.

TEST(TelemetryWiring, ABuildWithoutTheAccountServiceRecordsAndSendsNothing)
{
    StandInAccountService standIn;
    QTemporaryDir dir;
    AppEnvironment environment;
    environment.dataDirectory = dir.filePath(QStringLiteral("data"));
    environment.preferences = std::make_shared<PreferencesService>(dir.filePath(QStringLiteral("preferences.ini")));
    environment.preferences->setTelemetryConsentGranted(true);
    auto user = std::make_shared<SignedInUser>(standIn);
    ASSERT_TRUE(user->signIn());
    environment.accessTokens = user;
    // Consent and a signed-in user are both in place, so the empty account service address is the
    // only reason left for sending nothing.
    ServiceEndpoints noAccountService = standIn.endpoints();
    noAccountService.accountService = QUrl();
    environment.endpoints = noAccountService;
    standIn.resetRequests();
    {
        // The container is destroyed at the end of this block, so a queue written at shutdown
        // would show up in the checks below.
        AppContainer container(environment);
        EXPECT_EQ(container.telemetryService(), nullptr);
        EXPECT_EQ(container.feedbackService(), nullptr);
        // Callers can track without testing for a service: telemetry() still returns an object
        // that takes the event when telemetryService() is null.
        container.telemetry().track(AppLaunched());
    }
    environment.endpoints = ServiceEndpoints{};
    {
        AppContainer container(environment);
        EXPECT_EQ(container.updateChecker(), nullptr);
    }
    EXPECT_FALSE(environment.preferences->containsKey("telemetry_queue"));
    EXPECT_EQ(standIn.count(), 0);
}

} // namespace
} // namespace quillon::test
