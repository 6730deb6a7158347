#pragma once

#include <QFuture>
#include <QMutex>
#include <QPromise>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

namespace quillon {

/// The one thread that talks to llama.cpp: model loads, generation and frees run here, one job
/// at a time in the order they were posted, so a model and its context are never used by two
/// threads at once and the user-interface loop never waits on a matrix product.
class LlamaThread final : public QThread
{
public:
    using Job = std::function<void()>;

    LlamaThread();
    /// Lets the running job see stopping() and end, then drops the jobs still waiting.
    ~LlamaThread() override;

    void post(Job job);

    /// Runs fn here; its result or exception completes the future.
    template<typename T, typename Fn>
    [[nodiscard]] QFuture<T> submit(Fn fn)
    {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post([promise, fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<T>)
                    fn();
                else
                    promise->addResult(fn());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    /// True once the thread is being torn down; long jobs check it to end early.
    [[nodiscard]] bool stopping() const { return m_stopping.load(std::memory_order_relaxed); }

protected:
    void run() override;

private:
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Job> m_queue;
    std::atomic<bool> m_stopping = false;
};

} // namespace quillon
