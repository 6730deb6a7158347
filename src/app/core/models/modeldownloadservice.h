#pragma once

#include "core/models/downloadevent.h"
#include "core/models/modelcatalog.h"

#include <QObject>

#include <atomic>
#include <exception>
#include <memory>

namespace quillon {

/// start was called while the previous download had not ended.
class ConcurrentDownloadException final : public std::exception
{
public:
    /// "ConcurrentDownloadException".
    [[nodiscard]] const char *what() const noexcept override { return "ConcurrentDownloadException"; }
};

/// start was called before the model folder is known.
class ModelDirectoryUnresolvedException final : public std::exception
{
public:
    /// "Install dir not yet resolved".
    [[nodiscard]] const char *what() const noexcept override { return "Install dir not yet resolved"; }
};

/// One download of one catalogue entry, shared by the service and whoever started it. It lives
/// on the thread that started it and reports there.
class ModelDownloadHandle final : public QObject
{
    Q_OBJECT

public:
    explicit ModelDownloadHandle(ModelCatalogEntry entry, QObject *parent = nullptr);

    [[nodiscard]] const ModelCatalogEntry &entry() const { return m_entry; }

    /// Asks the download to stop and returns at once. The download looks at it when the next
    /// chunk of data arrives and before each attempt; a back-off wait runs out first, and the
    /// free-space test and the digest check are not interrupted. A cancelled download ends with
    /// Failed(cancelled) and leaves its partial file for a later resume.
    void cancel() { m_cancelled = true; }
    /// Safe to read from any thread.
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    /// A terminal event has been sent; nothing more will be.
    [[nodiscard]] bool hasEnded() const { return m_ended; }

    /// The download's own side (the service, or a stand-in in tests): emits eventSent, unless the
    /// handle has already ended. A terminal event ends the handle and is followed by ended().
    void send(const DownloadEvent &event);

Q_SIGNALS:
    /// Every event, in order; exactly one terminal event is sent. Events nobody is connected to
    /// hear are lost, but the transfer starts only after start() returned, so a listener
    /// connected right after start() hears all of them.
    void eventSent(const quillon::DownloadEvent &event);
    /// Right after the terminal event.
    void ended();

private:
    ModelCatalogEntry m_entry;
    std::atomic<bool> m_cancelled = false;
    bool m_ended = false;
};

/// Fetches one catalogue entry's file into the model folder: resumes what an earlier attempt
/// left, retries transient failures, refuses to start without room, verifies size and SHA-256,
/// and only then gives the file its final name (see modelfiles.h). One download at a time.
class ModelDownloadService
{
public:
    virtual ~ModelDownloadService() = default;

    /// Starts downloading the entry. Throws ConcurrentDownloadException while the previous
    /// handle has not ended (that download carries on untouched), and
    /// ModelDirectoryUnresolvedException when the model folder is not known yet.
    [[nodiscard]] virtual std::shared_ptr<ModelDownloadHandle> start(const ModelCatalogEntry &entry) = 0;
};

} // namespace quillon
