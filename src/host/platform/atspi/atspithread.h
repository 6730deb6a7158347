#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

struct _GMainContext;
struct _GMainLoop;

namespace quillon::host {

/// The one thread that talks to libatspi, with a GLib main context of its own.
///
/// Why a thread: every AT-SPI query is a blocking D-Bus round trip, and an application that
/// stopped answering holds each one for the whole call timeout; a search through its tree costs
/// seconds. On the UI thread that froze Quillon twice a second. libatspi keeps process-wide
/// state without locks, so all of it stays on this single thread: the accessibility bus is
/// attached to this thread's context, and work is handed over in order.
class AtspiThread final
{
public:
    AtspiThread();
    /// Stops after the work already handed over.
    ~AtspiThread();
    AtspiThread(const AtspiThread &) = delete;
    AtspiThread &operator=(const AtspiThread &) = delete;

    /// Runs work on the thread after what was handed over before; on the thread itself, or once
    /// it has stopped, right here.
    void post(std::function<void()> work);

    /// Runs work and waits for its result, at most wait long; none when it took longer (the work
    /// still runs, and its result is dropped). On the thread itself, runs work directly.
    template<typename T>
    std::optional<T> call(std::function<T()> work, std::chrono::milliseconds wait);

    /// Runs last on the thread, then stops it and waits for it to end.
    void stop(std::function<void()> last = {});

    [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    /// The thread's GLib main context, for libatspi's connections.
    [[nodiscard]] _GMainContext *context() const { return m_context; }

private:
    _GMainContext *m_context;
    _GMainLoop *m_loop;
    std::thread m_thread;
    std::atomic<bool> m_stopped = false;
};

template<typename T>
std::optional<T> AtspiThread::call(std::function<T()> work, std::chrono::milliseconds wait)
{
    if (isCurrent() || m_stopped)
        return work();
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> result = promise->get_future();
    post([promise, work = std::move(work)] { promise->set_value(work()); });
    if (result.wait_for(wait) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

} // namespace quillon::host
