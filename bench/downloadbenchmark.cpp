// Downloads a 1 GiB file from a local nginx over HTTPS through DefaultModelDownloadService and
// prints, against references measured in the same run:
//   - throughput against curl fetching the same URL into a file (goal >= 0.9x);
//   - the time from the last byte to Completed against a separate hash of the whole file
//     (goal <= 10 %: the digest is computed as the bytes arrive);
//   - the SHA-256 throughput of our file digest against `openssl dgst -sha256` (goal >= 0.9x);
//   - the peak RSS growth while downloading (goal <= 32 MB: the file is never held in memory);
//   - the longest stall of the event loop while downloading and verifying (goal <= 16 ms).
// Each side runs twice and the better run counts. The file and every copy are removed at the end.
//
// Usage: bench_download [MiB]   (default 1024)

#include "eventloop.h"
#include "core/models/hardwareeligibility.h"
#include "core/models/modelfiles.h"
#include "core/models/sha256.h"
#include "core/utils/clock.h"
#include "data/models/defaultmodeldownloadservice.h"
#include "data/models/systemprobes.h"
#include "httpsservers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillon;
using namespace quillon::bench;

namespace {


qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

/// User and system processor time, of this process or of its finished children.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// Runs a program to its end and returns the seconds it took, or -1.
double timedRun(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return -1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (output)
        *output = process.readAllStandardOutput();
    return seconds;
}

void writeRandomFile(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::vector<quint32> block((1 << 20) / sizeof(quint32));
    for (qint64 written = 0; written < bytes; written += 1 << 20) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        file.write(reinterpret_cast<const char *>(block.data()), qint64(std::min<qint64>(1 << 20, bytes - written)));
    }
}

struct DownloadRun
{
    double seconds = -1;
    double lastByteToCompletedMs = -1;
    qint64 peakRssGrowthKb = 0;
    qint64 longestStallMs = 0;
    double cpuSeconds = 0;
};

DownloadRun runService(const ModelCatalogEntry &entry, const QString &models, const QString &authority)
{
    DownloadSettings settings;
    settings.trustedCertificatesFile = authority;
    DefaultModelDownloadService service(std::make_shared<DefaultDiskInfo>(), [models] { return std::optional(models); },
                                        std::make_shared<SystemClock>(), settings);
    DownloadRun run;
    // Measure the process's own growth from here: reset the kernel's high-water mark.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
    clearRefs.close();
    const qint64 rssBefore = statusKb("VmRSS:");

    StallMeter stalls;
    QElapsedTimer clock;
    QEventLoop loop;
    qint64 lastByteAt = -1;
    bool completed = false;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    clock.start();
    const auto handle = service.start(entry);
    QObject::connect(handle.get(), &ModelDownloadHandle::eventSent, handle.get(), [&](const DownloadEvent &event) {
        if (const auto *progress = std::get_if<download::Downloading>(&event);
            progress && progress->received == progress->total && lastByteAt < 0)
            lastByteAt = clock.nsecsElapsed();
        if (std::holds_alternative<download::Completed>(event))
            completed = true;
        if (const auto *failed = std::get_if<download::Failed>(&event))
            std::fprintf(stderr, "download failed: %s\n", qPrintable(toString(failed->category)));
    });
    QObject::connect(handle.get(), &ModelDownloadHandle::ended, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 endedAt = clock.nsecsElapsed();
    if (!completed)
        return run;
    run.seconds = double(endedAt) / 1e9;
    run.lastByteToCompletedMs = double(endedAt - lastByteAt) / 1e6;
    run.peakRssGrowthKb = statusKb("VmHWM:") - rssBefore;
    run.longestStallMs = stalls.longestMs();
    run.cpuSeconds = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    const qint64 bytes = mib << 20;

    test::TestCertificates certificates;
    test::NginxServer nginx(certificates);
    if (!certificates.isValid() || !nginx.isRunning())
        qFatal("the local HTTPS server did not start");
    QTemporaryDir work;
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("Load average %.1f on %d processors before the run (figures are noisy when it exceeds them)\n", load[0],
                QThread::idealThreadCount());
    const QString served = nginx.root() + QStringLiteral("/big.gguf");
    std::printf("Writing a %lld MiB random file...\n", static_cast<long long>(mib));
    writeRandomFile(served, bytes);

    // The digest references, after the file is in the page cache.
    QByteArray opensslOutput;
    double opensslSeconds = 1e9;
    double oursSeconds = 1e9;
    QString ourDigest;
    for (int round = 0; round < 2; ++round) {
        opensslSeconds = std::min(opensslSeconds, timedRun(QStringLiteral("openssl"),
                                                           {QStringLiteral("dgst"), QStringLiteral("-sha256"), served},
                                                           &opensslOutput));
        QElapsedTimer timer;
        timer.start();
        ourDigest = sha256OfFile(served);
        oursSeconds = std::min(oursSeconds, double(timer.nsecsElapsed()) / 1e9);
    }
    if (!opensslOutput.trimmed().endsWith(ourDigest.toLatin1()))
        qFatal("the digests disagree: %s vs %s", opensslOutput.constData(), qPrintable(ourDigest));

    ModelCatalogEntry entry;
    entry.id = QStringLiteral("bench-1gib");
    entry.bytes = bytes;
    entry.sha256 = ourDigest;
    entry.downloadUrl = nginx.url(QStringLiteral("/big.gguf"));
    entry.supportedPlatforms = {Platform::linux};

    const QString models = work.path() + QStringLiteral("/models");
    const QString curlCopy = work.path() + QStringLiteral("/curl-copy");
    double curlSeconds = 1e9;
    double curlCpu = 1e9;
    DownloadRun best;
    for (int round = 0; round < 2; ++round) {
        const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        curlSeconds = std::min(curlSeconds, timedRun(QStringLiteral("curl"),
                                                     {QStringLiteral("-s"), QStringLiteral("--cacert"),
                                                      certificates.authorityFile(), QStringLiteral("-o"), curlCopy,
                                                      entry.downloadUrl.toString()}));
        curlCpu = std::min(curlCpu, cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore);
        QFile::remove(curlCopy);
        QDir(models).removeRecursively();
        const DownloadRun run = runService(entry, models, certificates.authorityFile());
        if (run.seconds < 0)
            qFatal("the download did not complete");
        if (best.seconds < 0 || run.seconds < best.seconds)
            best = run;
        QDir(models).removeRecursively();
    }

    // The same meter with nothing to do: what the machine's load alone costs the event loop.
    qint64 idleStallMs = 0;
    {
        StallMeter idle;
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
        idleStallMs = idle.longestMs();
    }

    const double mb = double(bytes) / 1e6;
    std::printf("\nDownload of %lld MiB over HTTPS from nginx on 127.0.0.1 (best of 2 each)\n", static_cast<long long>(mib));
    std::printf("  curl -o file              %7.2f s  %7.1f MB/s   processor %.2f s\n", curlSeconds, mb / curlSeconds,
                curlCpu);
    std::printf("  download service          %7.2f s  %7.1f MB/s   processor %.2f s (with SHA-256)   ratio %.2fx (goal >= 0.9x)\n",
                best.seconds, mb / best.seconds, best.cpuSeconds, curlSeconds / best.seconds);
    std::printf("  last byte -> Completed    %7.1f ms  = %.1f %% of a full-file hash (%.0f ms, goal <= 10 %%)\n",
                best.lastByteToCompletedMs, 100.0 * best.lastByteToCompletedMs / (opensslSeconds * 1000.0),
                opensslSeconds * 1000.0);
    std::printf("SHA-256 of the file\n");
    std::printf("  openssl dgst -sha256      %7.2f s  %7.1f MB/s\n", opensslSeconds, mb / opensslSeconds);
    std::printf("  sha256OfFile (EVP)        %7.2f s  %7.1f MB/s   ratio %.2fx (goal >= 0.9x)\n", oursSeconds,
                mb / oursSeconds, opensslSeconds / oursSeconds);
    std::printf("Memory and responsiveness during the download\n");
    std::printf("  peak RSS growth           %7.1f MB (goal <= 32)\n", double(best.peakRssGrowthKb) / 1024.0);
    std::printf("  longest event-loop stall  %7lld ms (goal <= 16; %lld ms over 3 s with nothing running)\n",
                static_cast<long long>(best.longestStallMs), static_cast<long long>(idleStallMs));
    QFile::remove(served);
    return 0;
}
