#pragma once

#include <QCoroTask>

#include <exception>
#include <functional>

namespace quillon {

/// Where failures of tasks nobody awaits go. Start-up installs the error reporter's handler
/// (a log line and an ErrorOccurred record); without one, or after it is reset with an empty
/// function, they are still logged.
void setDetachedTaskFailureHandler(std::function<void(std::exception_ptr)> handler);

/// Hands a failure to the installed handler. Never throws.
void reportDetachedTaskFailure(std::exception_ptr error) noexcept;

namespace detail {
template<typename T>
QCoro::Task<void> watchDetached(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        reportDetachedTaskFailure(std::current_exception());
    }
}
} // namespace detail

/// The one way to start a task nobody awaits (a click, a timer, a hot-key): the task runs on
/// as it would have, and an error escaping it is reported instead of vanishing with it.
///
/// Such a task, like any coroutine of an object that may go while it waits (a view's
/// controller, a dialog, the shell), continues after a wait one way: it takes
/// `QPointer self(this)` before its first wait and, after each, returns while `self` is null
/// instead of touching the object. The container's services outlive the event loop and need
/// no guard. A wait for time alone is sleepWhileAlive(), which wakes as the object goes.
template<typename T>
void startDetached(QCoro::Task<T> &&task)
{
    // The watcher ends by itself: QCoro frees a finished coroutine whose task was dropped.
    [[maybe_unused]] auto watcher = detail::watchDetached(std::move(task));
}

} // namespace quillon
