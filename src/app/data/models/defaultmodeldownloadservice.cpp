#include "data/models/defaultmodeldownloadservice.h"

#include "core/errors/detachedtask.h"
#include "core/models/hardwareeligibility.h"
#include "core/models/modelfiles.h"
#include "core/models/sha256.h"
#include "data/models/partialfilesink.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace quillon {

namespace {

using namespace std::chrono_literals;

// Reading a partial file back for its digest: blocks that stay in the processor cache.
constexpr qint64 ioBlock = 256 << 10;
// Progress is reported at most once per this share of the file or per this time.
constexpr qint64 progressShareDivisor = 20;
constexpr auto progressInterval = 250ms;

struct CurlFree
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlFree>;

qint64 fileLength(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace

/// What the service shares with its running downloads, which may outlive it by a back-off wait.
struct DefaultModelDownloadService::Shared
{
    Shared() { pool.setMaxThreadCount(1); }
    /// Attempts run here, one at a time: blocking network and disk work stays off the UI loop.
    QThreadPool pool;
};

namespace {

/// One download of one entry, from start to its terminal event.
struct Run
{
    std::shared_ptr<ModelDownloadHandle> handle;
    ModelCatalogEntry entry;
    QString directory;
    QString partialPath;
    QString finalPath;
    std::shared_ptr<DiskInfo> diskInfo;
    std::shared_ptr<const Clock> clock;
    DownloadSettings settings;
    /// The service's worker pool, kept alive while the run lasts, even past the service.
    std::shared_ptr<void> shared;
    QThreadPool *pool = nullptr;
    /// Touched only by attempts, which never overlap, and their file sinks: the digest of the
    /// partial file's first digest.bytes() bytes, carried from one attempt to the next.
    Sha256 digest;

    /// Events reach the handle on its own thread, in the order they were sent, and only once the
    /// caller of start has had the chance to listen.
    void send(const DownloadEvent &event) const
    {
        QMetaObject::invokeMethod(
            handle.get(), [handle = handle, event] { handle->send(event); }, Qt::QueuedConnection);
    }
};

struct AttemptOutcome
{
    enum class Kind { success, integrityFailure, cancelled, failed };
    Kind kind = Kind::failed;
    QString error;
};

class CancelledByUser final : public std::exception
{
};

/// One transfer attempt, on the worker thread.
class Attempt
{
public:
    explicit Attempt(Run &run)
        : m_run(run)
        , m_total(run.entry.bytes)
    {
    }

    AttemptOutcome perform()
    {
        try {
            return transfer();
        } catch (const CancelledByUser &) {
            return {AttemptOutcome::Kind::cancelled, {}};
        } catch (const std::exception &error) {
            return {AttemptOutcome::Kind::failed, QString::fromUtf8(error.what())};
        }
    }

private:
    AttemptOutcome transfer()
    {
        m_existing = fileLength(m_run.partialPath);
        if (m_existing > m_total) {
            // Longer than the model can be: nothing in it is worth keeping.
            QFile::remove(m_run.partialPath);
            m_existing = 0;
        }
        catchUpDigest();

        if (m_existing == m_total) {
            // Everything arrived before (the program stopped while checking it): asking the
            // server for the bytes after the end would only be refused.
            m_run.send(download::Downloading{m_existing, m_total, false});
            return verifyAndPlace(m_existing);
        }

        CurlHandle curl(curl_easy_init());
        if (!curl)
            throw std::runtime_error("libcurl could not start");
        configure(curl.get());
        m_curl = curl.get();
        const CURLcode code = curl_easy_perform(curl.get());
        m_curl = nullptr;
        // What arrived stays on disk for the next attempt, however this one ended.
        closeWriter();

        if (m_cancelled)
            throw CancelledByUser();
        if (!m_ownError.isEmpty())
            throw std::runtime_error(m_ownError.toStdString());
        if (code != CURLE_OK)
            throw std::runtime_error(std::string(curl_easy_strerror(code)) + (m_curlError[0] ? ": " : "") + m_curlError);
        if (!m_bodyBegun) {
            beginBody(curl.get()); // an empty body
            closeWriter();
            if (!m_ownError.isEmpty())
                throw std::runtime_error(m_ownError.toStdString());
        }

        m_run.send(download::Downloading{m_received, m_total, m_resumed});
        if (m_received != m_total)
            throw std::runtime_error("short write: expected " + std::to_string(m_total) + " bytes, got "
                                     + std::to_string(m_received));
        return verifyAndPlace(m_received);
    }

    void closeWriter()
    {
        if (!m_writer)
            return;
        try {
            m_writer->close();
        } catch (const std::exception &error) {
            if (m_ownError.isEmpty())
                m_ownError = QString::fromUtf8(error.what());
        }
        m_writer.reset();
    }

    AttemptOutcome verifyAndPlace(qint64 received)
    {
        m_run.send(download::VerifyingDownload{});
        if (m_run.digest.bytes() != received)
            throw std::runtime_error("the digest fell out of step with the file");
        if (m_run.digest.hex() != m_run.entry.sha256.toLower())
            return {AttemptOutcome::Kind::integrityFailure, QStringLiteral("digest mismatch")};
        // rename() replaces a file of the same name in one step.
        if (::rename(QFile::encodeName(m_run.partialPath).constData(), QFile::encodeName(m_run.finalPath).constData())
            != 0)
            throw std::runtime_error(std::string("cannot rename the verified file: ") + std::strerror(errno));
        return {AttemptOutcome::Kind::success, {}};
    }

    /// Brings the running digest to the partial file's length, reading the file only when the
    /// previous attempt did not leave it there.
    void catchUpDigest()
    {
        if (m_run.digest.bytes() == m_existing)
            return;
        m_run.digest.reset();
        if (m_existing == 0)
            return;
        QFile file(m_run.partialPath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the partial file: " + file.errorString().toStdString());
        std::vector<char> block(static_cast<size_t>(ioBlock));
        qint64 left = m_existing;
        while (left > 0) {
            if (m_run.handle->isCancelled())
                throw CancelledByUser();
            const qint64 read = file.read(block.data(), std::min(left, ioBlock));
            if (read <= 0)
                throw std::runtime_error("cannot read the partial file: " + file.errorString().toStdString());
            m_run.digest.add(block.data(), read);
            left -= read;
        }
    }

    void configure(CURL *curl)
    {
        const QByteArray url = m_run.entry.downloadUrl.toEncoded();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Model hosts answer with a redirect to a CDN on another host. Nothing but HTTPS is
        // spoken, on any hop, and no credentials exist to be sent along.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_run.settings.trustedCertificatesFile.isEmpty()) {
            m_caFile = QFile::encodeName(m_run.settings.trustedCertificatesFile);
            curl_easy_setopt(curl, CURLOPT_CAINFO, m_caFile.constData());
            curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        }
        if (m_existing > 0) {
            m_range = QByteArray::number(m_existing) + '-';
            curl_easy_setopt(curl, CURLOPT_RANGE, m_range.constData());
        }
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_run.settings.connectTimeout.count()));
        // A connection that delivers nothing for the stall time fails the attempt.
        const long stallSeconds = std::max<long>(1, long((m_run.settings.stallTimeout.count() + 999) / 1000));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
        curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_curlError);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Attempt::onHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Attempt::onBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
        // Also called while no byte arrives, so a cancel is honoured during a stall as well.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Attempt::onProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        auto *attempt = static_cast<Attempt *>(self);
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (line.startsWith("HTTP/"))
            attempt->m_contentRange.clear(); // a new response, after a redirect
        else if (line.toLower().startsWith("content-range:"))
            attempt->m_contentRange = line.mid(int(qstrlen("content-range:"))).trimmed();
        return size * count;
    }

    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *attempt = static_cast<Attempt *>(self);
        if (attempt->m_run.handle->isCancelled()) {
            attempt->m_cancelled = true;
            return 1;
        }
        return 0;
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *attempt = static_cast<Attempt *>(self);
        const size_t length = size * count;
        try {
            if (!attempt->m_bodyBegun)
                attempt->beginBody(attempt->m_curl);
            attempt->append(data, length);
            return length;
        } catch (const CancelledByUser &) {
            attempt->m_cancelled = true;
        } catch (const std::exception &error) {
            attempt->m_ownError = QString::fromUtf8(error.what());
        }
        return length == 0 ? 1 : 0; // anything but the length given stops the transfer
    }

    /// The final response's status is known: decide where its body goes.
    void beginBody(CURL *curl)
    {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        m_resumed = status == 206;
        if (m_existing > 0 && status == 200) {
            // The server ignored the range and sends the whole file: start again from zero.
            QFile::remove(m_run.partialPath);
            m_existing = 0;
            m_run.digest.reset();
        } else if (status != 200 && status != 206) {
            // Any other answer fails this attempt; what is on disk is kept for the next one.
            throw std::runtime_error("unexpected status " + std::to_string(status));
        } else if (m_resumed && !m_contentRange.startsWith("bytes " + QByteArray::number(m_existing) + '-')) {
            throw std::runtime_error("unexpected range: " + m_contentRange.toStdString());
        }
        m_bodyBegun = true;
        m_writer = std::make_unique<PartialFileSink>(m_run.partialPath, m_existing > 0, m_run.digest);
        m_received = m_existing;
        m_run.send(download::Downloading{m_received, m_total, m_resumed});
        m_lastSentReceived = m_received;
        m_lastSentAt = std::chrono::steady_clock::now();
    }

    void append(const char *data, size_t length)
    {
        if (m_run.handle->isCancelled())
            throw CancelledByUser();
        if (m_received + qint64(length) > m_total)
            throw std::runtime_error("the server sent more than the " + std::to_string(m_total) + " bytes expected");
        m_writer->write(data, length);
        m_received += qint64(length);

        const auto now = std::chrono::steady_clock::now();
        if (m_received - m_lastSentReceived >= m_total / progressShareDivisor || now - m_lastSentAt >= progressInterval) {
            m_run.send(download::Downloading{m_received, m_total, m_resumed});
            m_lastSentReceived = m_received;
            m_lastSentAt = now;
        }
    }

    Run &m_run;
    const qint64 m_total;
    qint64 m_existing = 0;
    qint64 m_received = 0;
    bool m_resumed = false;
    bool m_cancelled = false;
    bool m_bodyBegun = false;
    QString m_ownError;
    QByteArray m_caFile;
    QByteArray m_range;
    QByteArray m_contentRange;
    char m_curlError[CURL_ERROR_SIZE] = {};
    CURL *m_curl = nullptr;
    std::unique_ptr<PartialFileSink> m_writer;
    qint64 m_lastSentReceived = 0;
    std::chrono::steady_clock::time_point m_lastSentAt;
};

[[nodiscard]] QFuture<AttemptOutcome> startAttempt(const std::shared_ptr<Run> &run)
{
    auto promise = std::make_shared<QPromise<AttemptOutcome>>();
    QFuture<AttemptOutcome> future = promise->future();
    promise->start();
    // The worker borrows the run: the coroutine that owns it waits for this future, and the run
    // (with its handle and the pool itself) must be released on the coroutine's thread.
    Run *borrowed = run.get();
    run->pool->start([promise, borrowed] {
        promise->addResult(Attempt(*borrowed).perform());
        promise->finish();
    });
    return future;
}

void sendFailure(const Run &run, FailureCategory category)
{
    run.send(download::Failed{category});
}

QCoro::Task<void> runDownload(std::shared_ptr<Run> run)
{
    try {
        if (!QDir().mkpath(run->directory))
            throw std::runtime_error("cannot create the model folder");

        const qint64 onDisk = fileLength(run->partialPath);
        const qint64 kept = onDisk <= run->entry.bytes ? onDisk : 0;
        const qint64 needed = run->entry.bytes - kept + run->settings.freeSpaceHeadroom;
        if (run->diskInfo->freeBytesOn(run->directory) < needed) {
            sendFailure(*run, FailureCategory::disk);
            co_return;
        }

        int integrityAllowance = 1;
        int attempt = 0;
        while (attempt <= 3) {
            if (run->handle->isCancelled()) {
                sendFailure(*run, FailureCategory::cancelled);
                co_return;
            }
            const AttemptOutcome outcome = co_await startAttempt(run);
            switch (outcome.kind) {
            case AttemptOutcome::Kind::success: {
                const QDateTime now = run->clock->now().toUTC();
                run->send(download::Completed{InstalledModel{run->entry.id, run->finalPath, now, now, run->entry.bytes,
                                                             run->entry.sha256}});
                co_return;
            }
            case AttemptOutcome::Kind::integrityFailure:
                QFile::remove(run->partialPath);
                qDebug().noquote() << "Model download of" << run->entry.id << "did not match its digest";
                if (integrityAllowance == 0) {
                    sendFailure(*run, FailureCategory::integrity);
                    co_return;
                }
                --integrityAllowance;
                attempt = 0;
                continue;
            case AttemptOutcome::Kind::cancelled:
                sendFailure(*run, FailureCategory::cancelled);
                co_return;
            case AttemptOutcome::Kind::failed:
                qDebug().noquote() << "Model download attempt" << attempt + 1 << "of" << run->entry.id
                                   << "failed:" << outcome.error;
                if (attempt == 3) {
                    sendFailure(*run, FailureCategory::network);
                    co_return;
                }
                co_await QCoro::sleepFor(run->settings.backoff[size_t(attempt)]);
                ++attempt;
                continue;
            }
        }
    } catch (const std::exception &error) {
        qDebug().noquote() << "Model download of" << run->entry.id << "failed unexpectedly:" << error.what();
        sendFailure(*run, FailureCategory::unknown);
    }
}

} // namespace

DefaultModelDownloadService::DefaultModelDownloadService(std::shared_ptr<DiskInfo> diskInfo, ModelDirectory modelDirectory,
                                                         std::shared_ptr<const Clock> clock, DownloadSettings settings)
    : m_diskInfo(std::move(diskInfo))
    , m_modelDirectory(std::move(modelDirectory))
    , m_clock(std::move(clock))
    , m_settings(std::move(settings))
    , m_shared(std::make_shared<Shared>())
{
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

DefaultModelDownloadService::~DefaultModelDownloadService()
{
    if (m_current)
        m_current->cancel();
    m_shared->pool.waitForDone();
}

std::shared_ptr<ModelDownloadHandle> DefaultModelDownloadService::start(const ModelCatalogEntry &entry)
{
    if (m_current && !m_current->hasEnded())
        throw ConcurrentDownloadException();
    const std::optional<QString> directory = m_modelDirectory ? m_modelDirectory() : std::nullopt;
    if (!directory)
        throw ModelDirectoryUnresolvedException();

    auto run = std::make_shared<Run>();
    run->handle = std::make_shared<ModelDownloadHandle>(entry);
    run->entry = entry;
    run->directory = *directory;
    run->partialPath = partialFilePath(*directory, entry.id);
    run->finalPath = modelFilePath(*directory, entry.id);
    run->diskInfo = m_diskInfo;
    run->clock = m_clock;
    run->settings = m_settings;
    run->shared = m_shared;
    run->pool = &m_shared->pool;

    m_current = run->handle;
    startDetached(runDownload(run));
    return m_current;
}

} // namespace quillon
