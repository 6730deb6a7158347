#pragma once

#include "data/database/appdatabase.h"
#include "data/database/sqliteconnection.h"
#include "await.h"
#include "fakeclock.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

namespace quillon::test {

/// what() of the E that the task fails with, or a test failure when it fails otherwise.
template<typename E, typename T>
std::string failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const E &error) {
        return error.what();
    } catch (const std::exception &other) {
        ADD_FAILURE() << "failed with another error: " << other.what();
        return {};
    }
    ADD_FAILURE() << "did not fail";
    return {};
}

/// A store over a fresh file in a temporary folder, on a clock the test moves.
class StoreTest : public ::testing::Test
{
protected:
    [[nodiscard]] QString path() const { return m_dir.filePath(QStringLiteral("quillon.db")); }
    [[nodiscard]] std::unique_ptr<AppDatabase> openStore() const
    {
        return std::make_unique<AppDatabase>(path(), clock);
    }
    /// A second, plain connection to the same file, for looking behind the store's back.
    [[nodiscard]] std::unique_ptr<SqliteConnection> openRaw() const
    {
        return std::make_unique<SqliteConnection>(path());
    }

    QTemporaryDir m_dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<AppDatabase> db = openStore();
};

/// Collects what a watch delivers, for waiting on the delivery a test expects.
template<typename T>
class Deliveries final
{
public:
    [[nodiscard]] auto callback()
    {
        return [this](const T &value) { m_values.append(value); };
    }

    /// Waits until the latest delivery satisfies the predicate.
    template<typename Predicate>
    [[nodiscard]] bool waitUntil(Predicate predicate)
    {
        return QTest::qWaitFor([&] { return !m_values.isEmpty() && predicate(m_values.last()); }, 10000);
    }
    [[nodiscard]] bool waitForCount(qsizetype count)
    {
        return QTest::qWaitFor([&] { return m_values.size() >= count; }, 10000);
    }

    [[nodiscard]] const QList<T> &values() const { return m_values; }
    [[nodiscard]] const T &last() const { return m_values.last(); }

private:
    QList<T> m_values;
};

} // namespace quillon::test
