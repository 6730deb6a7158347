/*
 * Runs the real download service over HTTPS against local servers, an nginx for the ordinary way
 * and a faulty server that plays planned mistakes. Each test prepares the partial file, the free
 * space and the settings, starts a download and collects its events until it ends. It then checks
 * the events, the files left on disk and the requests the server saw, above all their Range
 * headers. The service is built on first use, so settings have to be in place before that.
 */
#include "core/models/modelfiles.h"
#include "data/models/defaultmodeldownloadservice.h"
#include "core/models/hardwareeligibility.h"

#include "fakeclock.h"
#include "httpsservers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;
using Answer = FaultyHttpsServer::Answer;

namespace {

// Read once and kept for the whole run. A file that cannot be opened gives empty bytes, which
// SetUp turns into a clear failure.
const QByteArray &tinyModel()
{
    static const QByteArray bytes = [] {
        QFile file(QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

// Answers the same amount for every path, so a test decides how much space the service believes it
// has. At the default, unknown, downloads go ahead.
class FixedDiskInfo final : public DiskInfo
{
public:
    qint64 freeBytes = unknownFreeBytes;
    [[nodiscard]] qint64 freeBytesOn(const QString &) const override { return freeBytes; }
};

// Picks out the events of one kind and keeps their order, so tests can count them or look at the
// first and last.
template<typename E>
QList<E> eventsOf(const QList<DownloadEvent> &events)
{
    QList<E> found;
    for (const DownloadEvent &event : events)
        if (const E *e = std::get_if<E>(&event))
            found.append(*e);
    return found;
}

std::string describe(const QList<DownloadEvent> &events)
{
    QStringList texts;
    for (const DownloadEvent &event : events)
        texts.append(toString(event));
    return texts.join(QStringLiteral(", ")).toStdString();
}

// The certificates are shared by the whole suite, while the folder, settings and service are new
// for each test. The service comes last among the members and is thus destroyed first, before the
// folder and settings it was built with.
class ModelDownload : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_certificates = std::make_unique<TestCertificates>(); }
    static void TearDownTestSuite() { s_certificates.reset(); }

    void SetUp() override
    {
        ASSERT_FALSE(tinyModel().isEmpty()) << "the tiny model is missing";
        ASSERT_TRUE(s_certificates->isValid());
        // Three pauses between attempts, which makes four attempts in all. They are kept to
        // milliseconds so that failing downloads end quickly.
        m_settings.backoff = {20ms, 40ms, 80ms};
        // Far above any pause a loaded machine (or the sanitizers) puts into a transfer that
        // flows; the one case that stalls on purpose waits a shorter time.
        m_settings.stallTimeout = 60s;
        // The servers use certificates made for the tests, which the system's own authorities
        // would not vouch for.
        m_settings.trustedCertificatesFile = s_certificates->authorityFile();
    }

    [[nodiscard]] QString models() const { return m_data.path() + QStringLiteral("/models"); }
    [[nodiscard]] QString partialPath() const { return partialFilePath(models(), QStringLiteral("tiny-qwen2")); }
    [[nodiscard]] QString finalPath() const { return modelFilePath(models(), QStringLiteral("tiny-qwen2")); }

    // Size and digest come from the very bytes the servers hand out, so an undamaged transfer
    // always passes verification.
    [[nodiscard]] static ModelCatalogEntry entryAt(const QUrl &url)
    {
        ModelCatalogEntry entry;
        entry.id = QStringLiteral("tiny-qwen2");
        entry.displayName = QStringLiteral("Tiny Qwen2");
        entry.bytes = tinyModel().size();
        entry.sha256 = QString::fromLatin1(QCryptographicHash::hash(tinyModel(), QCryptographicHash::Sha256).toHex());
        entry.downloadUrl = url;
        entry.supportedPlatforms = {Platform::linux};
        return entry;
    }

    // Built by the first call, with m_settings as they are at that moment. A test that changes
    // settings after that must reset m_service first, as the loops below do.
    DefaultModelDownloadService &service()
    {
        // The folder is given as a callback, so models() is asked for when the service needs it.
        if (!m_service)
            m_service = std::make_unique<DefaultModelDownloadService>(
                m_disk, [this] { return std::optional<QString>(models()); }, m_clock, m_settings);
        return *m_service;
    }

    void writePartial(qint64 length, bool corrupt = false)
    {
        QDir().mkpath(models());
        QFile file(partialPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray bytes = tinyModel().left(length);
        if (corrupt)
            bytes[0] = char(bytes[0] ^ 0x5a);
        file.write(bytes);
    }

    /// Every event of the handle until it ends.
    static QList<DownloadEvent> collect(const std::shared_ptr<ModelDownloadHandle> &handle,
                                        const std::function<void(const DownloadEvent &)> &onEvent = {})
    {
        // The listener fills this list by reference. Events arrive while the wait below runs the
        // event loop, and onEvent is called after the event is stored, so a handler may cancel the
        // download from inside.
        QList<DownloadEvent> events;
        QObject::connect(handle.get(), &ModelDownloadHandle::eventSent, handle.get(), [&](const DownloadEvent &event) {
            events.append(event);
            if (onEvent)
                onEvent(event);
        });
        // Set up before hasEnded is checked, so that an end signalled during the wait is recorded.
        QSignalSpy ended(handle.get(), &ModelDownloadHandle::ended);
        // A handle that has already ended sends no further signal, and waiting for one would use
        // up the full 90 seconds. A timeout is reported with the events so far, which are still
        // returned.
        if (!handle->hasEnded()) {
            EXPECT_TRUE(ended.wait(90000)) << "the download never ended: " << describe(events);
        }
        return events;
    }

    QList<DownloadEvent> download(const QUrl &url) { return collect(service().start(entryAt(url))); }

    // The assertions leave only this helper, so a calling test continues after a failure here.
    void expectInstalled(const QList<DownloadEvent> &events)
    {
        ASSERT_FALSE(events.isEmpty());
        const auto *completed = std::get_if<download::Completed>(&events.last());
        ASSERT_NE(completed, nullptr) << describe(events);
        // No URL is needed, since only the id, size and digest are compared.
        const ModelCatalogEntry entry = entryAt({});
        // The fake clock stands still during a download, so the time read now equals the
        // installation and verification times in the record.
        const QDateTime now = m_clock->now().toUTC();
        EXPECT_EQ(completed->model, (InstalledModel{entry.id, finalPath(), now, now, entry.bytes, entry.sha256}));
        QFile file(finalPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE, so that a mismatch does not print more than a megabyte of
        // bytes.
        EXPECT_TRUE(file.readAll() == tinyModel()) << "the installed file differs from the served one";
        EXPECT_FALSE(QFile::exists(partialPath()));
        // Completed must be the only terminal event. An earlier Failed followed by a success would
        // be caught here.
        EXPECT_EQ(std::count_if(events.cbegin(), events.cend(), [](const DownloadEvent &e) { return isTerminal(e); }), 1);
    }

    static std::unique_ptr<TestCertificates> s_certificates;
    QTemporaryDir m_data;
    // Shared with the service, so a test can change freeBytes even after the service exists.
    std::shared_ptr<FixedDiskInfo> m_disk = std::make_shared<FixedDiskInfo>();
    std::shared_ptr<FakeClock> m_clock = std::make_shared<FakeClock>();
    DownloadSettings m_settings;
    std::unique_ptr<DefaultModelDownloadService> m_service;
};

std::unique_ptr<TestCertificates> ModelDownload::s_certificates;

} // namespace

// The real server, the way a user's first download goes.
TEST_F(ModelDownload, FetchesVerifiesAndInstallsFromARealServer)
{
    NginxServer nginx(*s_certificates);
    ASSERT_TRUE(nginx.isRunning());
    QFile::copy(QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf"), nginx.root() + QStringLiteral("/tiny.gguf"));

    const QList<DownloadEvent> events = download(nginx.url(QStringLiteral("/tiny.gguf")));

    expectInstalled(events);
    const QList<download::Downloading> progress = eventsOf<download::Downloading>(events);
    // At least the start at 0 and the end at the full size; how many steps lie between depends on
    // how the data arrives.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.first(), (download::Downloading{0, tinyModel().size(), false}));
    EXPECT_EQ(progress.last(), (download::Downloading{tinyModel().size(), tinyModel().size(), false}));
    // Equal neighbours are allowed; the count must only never go back.
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1].received, progress[i].received);
    EXPECT_EQ(eventsOf<download::VerifyingDownload>(events).size(), 1);
    // Verification is the last thing announced before Completed, which is the final event.
    EXPECT_TRUE(std::holds_alternative<download::VerifyingDownload>(events[events.size() - 2]));
    const QList<ReceivedRequest> requests = nginx.stopAndReadRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].range, "");
    EXPECT_EQ(requests[0].status, 200);
}

TEST_F(ModelDownload, ResumesAPartialFileWithARangeRequest)
{
    NginxServer nginx(*s_certificates);
    ASSERT_TRUE(nginx.isRunning());
    QFile::copy(QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf"), nginx.root() + QStringLiteral("/tiny.gguf"));
    // Exactly 1 MiB covers the offsets 0 to 1048575, so the next byte to ask for is 1048576, as
    // the range below shows. Status 206 is the server's sign that it sent only that part.
    writePartial(1048576);

    const QList<DownloadEvent> events = download(nginx.url(QStringLiteral("/tiny.gguf")));

    expectInstalled(events);
    // The count starts at what is already on disk, and the last value marks the download as
    // resumed.
    EXPECT_EQ(events.first(), DownloadEvent(download::Downloading{1048576, tinyModel().size(), true}));
    const QList<ReceivedRequest> requests = nginx.stopAndReadRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].range, "bytes=1048576-");
    EXPECT_EQ(requests[0].status, 206);
}

TEST_F(ModelDownload, AMissingFileFailsAfterFourAttempts)
{
    NginxServer nginx(*s_certificates);
    ASSERT_TRUE(nginx.isRunning());

    const QList<DownloadEvent> events = download(nginx.url(QStringLiteral("/nothing.gguf")));

    // The server answers every attempt with an error, so no progress is announced and the retries
    // stay invisible: the single event is the final failure.
    EXPECT_EQ(events, (QList<DownloadEvent>{download::Failed{FailureCategory::network}})) << describe(events);
    EXPECT_EQ(nginx.stopAndReadRequests().size(), 4);
    EXPECT_FALSE(QFile::exists(finalPath()));
}

// What real servers do now and then, one fault at a time, each followed by normal answers.
TEST_F(ModelDownload, RecoversFromEachTransientFault)
{
    const qint64 size = tinyModel().size();
    // The plan holds the server's first answers; once it is used up, requests are answered
    // normally. Each case gives the ranges that must result and how often the digest is checked.
    struct Case
    {
        const char *name;
        qint64 partial; // bytes on disk before the download starts
        QList<Answer> plan;
        /// The Range header of each request the server should see.
        QList<QByteArray> ranges;
        int verifications;
    };
    // The range expected when half of the file is on disk; the open end asks for everything from
    // that offset on.
    const QByteArray half = "bytes=" + QByteArray::number(size / 2) + '-';
    const Case cases[] = {
        {"oneByteShort", 0, {Answer::oneByteShort}, {"", "bytes=" + QByteArray::number(size - 1) + '-'}, 1},
        {"dropMidway", 0, {Answer::dropMidway}, {"", "bytes=" + QByteArray::number(size / 2) + '-'}, 1},
        // A 503 on a resumed request keeps the bytes already there: the next attempt asks again.
        {"unavailableOnResume", size / 2, {Answer::serviceUnavailable}, {half, half}, 1},
        // A server that ignores the range sends the whole file: it is written from the start.
        {"rangeIgnored", size / 2, {Answer::ignoreRange}, {half}, 1},
        // Wrong bytes fail the digest: the whole file is fetched afresh, without a range.
        {"wrongBytesOnce", 0, {Answer::wrongBytes}, {"", ""}, 2},
        {"stall", 0, {Answer::stall}, {"", "bytes=1024-"}, 1},
        // Resumed through a redirect to another host, where the range is asked again.
        {"redirectElsewhere", size / 2, {Answer::redirectElsewhere}, {half, half}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Also removes the model the previous case installed, so each case starts with nothing but
        // its own partial file.
        QDir(models()).removeRecursively();
        // The stall timeout differs between cases, so the service has to be built again from the
        // settings set next.
        m_service.reset();
        // Five seconds let the stalled case end soon, yet leave room for ordinary pauses. The
        // other cases must not run into the timeout at all.
        m_settings.stallTimeout = c.plan.contains(Answer::stall) ? 5s : 60s;
        if (c.partial > 0)
            writePartial(c.partial);
        // A new server for each case, so its recorded requests belong to this case alone.
        FaultyHttpsServer server(*s_certificates, tinyModel());
        server.plan(c.plan);

        const QList<DownloadEvent> events = download(server.url());

        expectInstalled(events);
        QList<QByteArray> ranges;
        for (const ReceivedRequest &request : server.requests())
            ranges.append(request.range);
        // Number and content of the requests are both checked. After oneByteShort, for example,
        // all but the last byte is kept and the second request asks for just that one.
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(eventsOf<download::VerifyingDownload>(events).size(), c.verifications) << describe(events);
        // Header names are case-insensitive, hence the lower-casing. With the redirect case in the
        // list, this covers the request sent on to the other host too.
        for (const QByteArray &head : server.rawHeaders()) {
            EXPECT_FALSE(head.toLower().contains("authorization"));
            EXPECT_FALSE(head.toLower().contains("cookie"));
        }
    }
}

TEST_F(ModelDownload, TheRangeIgnoredRestartsTheCountAtZero)
{
    writePartial(tinyModel().size() / 2);
    FaultyHttpsServer server(*s_certificates, tinyModel());
    server.plan({Answer::ignoreRange});

    const QList<DownloadEvent> events = download(server.url());

    expectInstalled(events);
    // Half the file was on disk, yet the first event says 0 and not resumed. The count is
    // therefore announced only once the server's answer shows whether it honoured the range.
    EXPECT_EQ(events.first(), DownloadEvent(download::Downloading{0, tinyModel().size(), false}));
}

TEST_F(ModelDownload, WrongBytesTwiceFailIntegrityAndLeaveNoPartialFile)
{
    FaultyHttpsServer server(*s_certificates, tinyModel());
    // One wrong transfer earns a fresh download; the second ends in failure, although the network
    // attempts are not used up.
    server.plan({Answer::wrongBytes, Answer::wrongBytes});

    const QList<DownloadEvent> events = download(server.url());

    EXPECT_EQ(events.last(), DownloadEvent(download::Failed{FailureCategory::integrity})) << describe(events);
    EXPECT_EQ(eventsOf<download::VerifyingDownload>(events).size(), 2);
    // Nothing may be left to resume from, or a later start would build on wrong bytes.
    EXPECT_FALSE(QFile::exists(partialPath()));
    EXPECT_FALSE(QFile::exists(finalPath()));
}

// Every byte already arrived (the program stopped during the check): only the check is left,
// and a partial file longer than the model can be is thrown away.
TEST_F(ModelDownload, ACompleteOrOversizedPartialFileNeedsNoRangeRequest)
{
    FaultyHttpsServer server(*s_certificates, tinyModel());
    writePartial(tinyModel().size());
    expectInstalled(download(server.url()));
    // The partial file already has the full size, so it is verified and installed without
    // contacting the server.
    EXPECT_TRUE(server.requests().isEmpty());

    // Clears the first half's result, so that only the oversized partial file is there for the
    // second.
    QFile::remove(finalPath());
    writePartial(tinyModel().size());
    QFile partial(partialPath());
    ASSERT_TRUE(partial.open(QIODevice::Append));
    partial.write("extra");
    // Closing writes the five extra bytes out before the service looks at the file's size.
    partial.close();
    expectInstalled(download(server.url()));
    // The file is discarded, not cut to length: the one request asks for the whole model, without
    // a range.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].range, "");
}

TEST_F(ModelDownload, FreeSpaceMustCoverWhatIsStillToComeAndTheHeadroom)
{
    const qint64 size = tinyModel().size();
    const qint64 partial = 4096;
    // What is already on disk does not count again: only the missing bytes plus the headroom of
    // 104857600 must fit. One byte less is refused and the exact amount is enough.
    const qint64 needed = size - partial + 104857600;
    for (const qint64 free : {needed - 1, needed}) {
        SCOPED_TRACE(free);
        QDir(models()).removeRecursively();
        writePartial(partial);
        m_disk->freeBytes = free;
        FaultyHttpsServer server(*s_certificates, tinyModel());
        // The service has to be rebuilt so that it takes the headroom set on the next line.
        m_service.reset();
        m_settings.freeSpaceHeadroom = 104857600;

        const QList<DownloadEvent> events = download(server.url());

        if (free < needed) {
            EXPECT_EQ(events, (QList<DownloadEvent>{download::Failed{FailureCategory::disk}}));
            // The space is checked before anything is sent, so a refused download costs no
            // request.
            EXPECT_TRUE(server.requests().isEmpty());
        } else {
            expectInstalled(events);
        }
    }
}

TEST_F(ModelDownload, CancellingKeepsThePartialFileForTheNextStart)
{
    FaultyHttpsServer server(*s_certificates, tinyModel());
    // The connection goes silent after the first kilobyte: the cancel must not wait for the
    // stall to be noticed (the test's time limit is shorter than this).
    m_settings.stallTimeout = 900s;
    server.plan({Answer::stall});
    const auto handle = service().start(entryAt(server.url()));
    // Cancels from within the event handler at the first progress event, while the connection is
    // silent.
    const QList<DownloadEvent> events = collect(handle, [&](const DownloadEvent &event) {
        if (std::holds_alternative<download::Downloading>(event))
            handle->cancel();
    });

    EXPECT_EQ(events.last(), DownloadEvent(download::Failed{FailureCategory::cancelled})) << describe(events);
    // The kilobyte usually lands before the cancel is seen, but the cancel may win the race.
    const qint64 kept = QFileInfo(partialPath()).size();
    EXPECT_LE(kept, 1024);
    ModelCatalog catalog;
    catalog.entries = {entryAt(server.url())};
    // An empty or missing partial file is not offered as resumable.
    const QList<PartialDownload> resumable
        = kept > 0 ? QList<PartialDownload>{{catalog.entries[0], kept}} : QList<PartialDownload>{};
    EXPECT_EQ(findPartialDownloads(catalog, models()), resumable);

    // The next start of the same entry resumes from it.
    expectInstalled(download(server.url()));
    // With 1024 bytes kept the range is bytes=1024-; with nothing kept there is no range.
    EXPECT_EQ(server.requests().last().range, kept > 0 ? "bytes=" + QByteArray::number(kept) + '-' : QByteArray());
}

TEST_F(ModelDownload, ACancelDuringTheBackOffEndsWithoutAnotherRequest)
{
    FaultyHttpsServer server(*s_certificates, tinyModel());
    server.plan({Answer::serviceUnavailable});
    // Long against the 10 ms poll below, so the cancel lands inside the first pause and not in a
    // second attempt.
    m_settings.backoff = {1500ms, 1500ms, 1500ms};
    const auto handle = service().start(entryAt(server.url()));
    QObject watcher;
    // Cancel once the first attempt's failure is in.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &watcher, [&] {
        // A recorded request means the 503 is on its way or has arrived. The timer keeps firing,
        // so cancel may be called more than once.
        if (server.requests().size() == 1)
            handle->cancel();
    });
    poll.start(10);

    const QList<DownloadEvent> events = collect(handle);

    EXPECT_EQ(events, (QList<DownloadEvent>{download::Failed{FailureCategory::cancelled}})) << describe(events);
    // Had the pause run out and the retry gone ahead, a second request would be here.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ModelDownload, OneDownloadAtATime)
{
    FaultyHttpsServer server(*s_certificates, tinyModel());
    const auto first = service().start(entryAt(server.url()));
    // The first download counts as running as soon as start has returned, before the event loop
    // has run. The refusal is an exception, not a Failed event on a second handle.
    EXPECT_THROW(static_cast<void>(service().start(entryAt(server.url()))), ConcurrentDownloadException);
    expectInstalled(collect(first));
    // After the first download has ended the same service accepts another; the installed file is
    // removed so that this one has to fetch it again.
    QFile::remove(finalPath());
    expectInstalled(download(server.url()));
}

// Only the authority a test hands over is trusted: without it, the test server is a stranger.
TEST_F(ModelDownload, AServerOutsideTheTrustedAuthoritiesIsRefused)
{
    FaultyHttpsServer server(*s_certificates, tinyModel());
    // Cleared before the first call of service(), which builds the service from these settings.
    m_settings.trustedCertificatesFile.clear();

    const QList<DownloadEvent> events = download(server.url());

    EXPECT_EQ(events, (QList<DownloadEvent>{download::Failed{FailureCategory::network}})) << describe(events);
    // The connection fails in the TLS handshake, so the server never gets to see an HTTP request.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ModelDownload, NothingIsSentBeforeTheCallerCouldListen)
{
    // No space at all means a refusal without any network traffic, the earliest moment at which an
    // event could be sent. It must wait for the event loop instead of being sent inside start.
    m_disk->freeBytes = 0;
    FaultyHttpsServer server(*s_certificates, tinyModel());
    const auto handle = service().start(entryAt(server.url()));
    // Connected only now, after start returned: the refusal is still heard.
    EXPECT_EQ(collect(handle), (QList<DownloadEvent>{download::Failed{FailureCategory::disk}}));
}
