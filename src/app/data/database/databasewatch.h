#pragma once

#include <memory>

namespace quillon {

namespace detail {
struct WatchState;
}

/// Keeps one of AppDatabase's watches running. Dropping or reset() stops it: no callback runs
/// after that, even one already on its way. Drop it on the thread of the watch's context object,
/// where its callbacks run. A default-constructed handle watches nothing.
class DatabaseWatch final
{
public:
    DatabaseWatch() = default;
    explicit DatabaseWatch(std::shared_ptr<detail::WatchState> state);
    DatabaseWatch(DatabaseWatch &&other) noexcept;
    DatabaseWatch &operator=(DatabaseWatch &&other) noexcept;
    DatabaseWatch(const DatabaseWatch &) = delete;
    DatabaseWatch &operator=(const DatabaseWatch &) = delete;
    ~DatabaseWatch();

    void reset();
    [[nodiscard]] bool isActive() const { return m_state != nullptr; }

private:
    std::shared_ptr<detail::WatchState> m_state;
};

} // namespace quillon
