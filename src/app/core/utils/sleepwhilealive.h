#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace quillon {

/// co_await sleepWhileAlive(owner, duration): resumes once the time has passed, or as soon as
/// the owner is destroyed, whichever comes first. A coroutine that waits on an object's behalf
/// thus ends with it instead of staying suspended on a timer that will never fire; after the
/// wait it checks, as after any other, that its object is still there.
class SleepWhileAlive final
{
public:
    SleepWhileAlive(QObject &owner, std::chrono::milliseconds duration)
        : m_owner(owner)
        , m_duration(duration)
    {
    }

    [[nodiscard]] bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> sleeper)
    {
        // A child of the owner: it goes when the time is up or with the owner, and its going
        // resumes the sleeper.
        auto *timer = new QTimer(&m_owner);
        timer->setSingleShot(true);
        QObject::connect(timer, &QObject::destroyed, [sleeper] { sleeper.resume(); });
        QObject::connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
        timer->start(m_duration);
    }

    void await_resume() const noexcept {}

private:
    QObject &m_owner;
    std::chrono::milliseconds m_duration;
};

[[nodiscard]] inline SleepWhileAlive sleepWhileAlive(QObject &owner, std::chrono::milliseconds duration)
{
    return {owner, duration};
}

} // namespace quillon
