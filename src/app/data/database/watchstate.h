#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace quillon {

class DatabaseSession;

/// The tables a query reads or a write changes, as a bit set.
enum class Table : unsigned {
    None = 0,
    Prompts = 1u << 0,
    Folders = 1u << 1,
};

[[nodiscard]] constexpr Table operator|(Table a, Table b)
{
    return static_cast<Table>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

[[nodiscard]] constexpr bool intersects(Table a, Table b)
{
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}

namespace detail {

/// Carries a watch's results from the worker thread to its context's thread. It is only ever a
/// sender, and it has no thread of its own, so it may be destroyed on whichever thread lets go
/// of the watch last.
class WatchEmitter final : public QObject
{
    Q_OBJECT

public:
    WatchEmitter() { moveToThread(nullptr); }

Q_SIGNALS:
    void delivered(const std::function<void()> &deliver);
};

/// One watch, shared by its handle (the owner) and the worker (which only holds it weakly).
struct WatchState
{
    using Delivery = std::function<void()>;

    Table tables = Table::None;
    /// Runs on the worker: reads the current result and returns the call that hands it (or the
    /// failure) to the callbacks. Never throws.
    std::function<Delivery(DatabaseSession &)> read;

    /// Set while a read is waiting in the worker's queue, so a burst of writes costs one read.
    std::atomic<bool> readQueued = false;
    std::atomic<bool> stopped = false;

    /// Looked at only on the context's thread, so stopping there wins against deliveries already
    /// posted.
    std::shared_ptr<bool> active = std::make_shared<bool>(true);
    WatchEmitter emitter;
    QMetaObject::Connection connection;
};

} // namespace detail
} // namespace quillon
