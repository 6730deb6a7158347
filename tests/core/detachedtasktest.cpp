/*
 * Checks what becomes of an error thrown in a coroutine that nobody awaits. The helper coroutines
 * fail at once, fail after a timer wait or succeed, and startDetached launches them. An error
 * should come out twice: as a log line, seen by LogCapture, and as a telemetry event, which
 * travels through the handler installed in SetUp to the reporter and on to the recording sink.
 * Since the waits end on the event loop, the tests spin that loop with qWaitFor until the outcome
 * shows.
 */
#include "core/errors/appexception.h"
#include "core/errors/detachedtask.h"
#include "core/errors/errorreporter.h"

#include "recordingtelemetrysink.h"

#include <QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

QCoro::Task<void> failNow()
{
    throw DatabaseException(QStringLiteral("locked"), QStringLiteral("Failed"));
    // Never reached, but it makes the function a coroutine. Without it the throw would leave the
    // call itself, before startDetached had a task to run.
    co_return;
}

// The common case: the failure comes after the caller has long returned.
QCoro::Task<int> failAfterAWait()
{
    co_await QCoro::sleepFor(5ms);
    throw std::runtime_error("the host went away");
}

// The reference is used after the wait, so the caller's variable must still exist by then.
QCoro::Task<int> finishAfterAWait(bool &finished)
{
    co_await QCoro::sleepFor(5ms);
    finished = true;
    co_return 1;
}

/// Everything logged while it lives.
class LogCapture
{
public:
    // Qt takes a plain function pointer here, so the lines live in a static list shared by all
    // captures. Clearing it first drops what an earlier capture left.
    LogCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&LogCapture::collect); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    [[nodiscard]] const QStringList &lines() const { return s_lines; }

private:
    static void collect(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

class DetachedTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        reporter.setSink(&sink);
        setDetachedTaskFailureHandler([this](std::exception_ptr error) { reporter.reportUncaught(error); });
    }
    // The handler captures the fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { setDetachedTaskFailureHandler({}); }

    ErrorReporter reporter;
    test::RecordingTelemetrySink sink;
};

} // namespace

TEST_F(DetachedTaskTest, AFailureIsLoggedAndRecordedWhenItHappens)
{
    struct Case
    {
        const char *name;
        std::function<void()> start;
        QString errorType;
        QString logged;
    };
    const std::vector<Case> cases = {
        {"before its first wait", [] { startDetached(failNow()); }, QStringLiteral("quillon::DatabaseException"),
         QStringLiteral("Uncaught error: DatabaseException")},
        {"after a wait, once its caller is gone", [] { startDetached(failAfterAWait()); },
         QStringLiteral("std::runtime_error"), QStringLiteral("Uncaught error: the host went away")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture's sink, and a leftover event would end the wait below too
        // early.
        sink.events.clear();
        LogCapture log;
        c.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sink.events.isEmpty(); }, 5000));
        ASSERT_EQ(sink.events.size(), 1);
        EXPECT_EQ(sink.events[0].name, "error_occurred");
        EXPECT_EQ(sink.events[0].properties["error_type"], c.errorType);
        EXPECT_EQ(sink.events[0].properties["category"], kErrorCategoryAsync);
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(log.lines().front().startsWith(c.logged)) << log.lines().front().toStdString();
    }
}

TEST_F(DetachedTaskTest, ATaskThatSucceedsRunsToItsEndAndReportsNothing)
{
    bool finished = false;
    startDetached(finishAfterAWait(finished));
    EXPECT_FALSE(finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    // The flag is set before the coroutine returns, so the loop runs a little longer to let a late
    // report arrive.
    QTest::qWait(10);
    EXPECT_TRUE(sink.events.isEmpty());
}

TEST_F(DetachedTaskTest, WithoutAHandlerAFailureIsStillLogged)
{
    setDetachedTaskFailureHandler({});
    LogCapture log;
    startDetached(failAfterAWait());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.lines().isEmpty(); }, 5000));
    EXPECT_TRUE(log.lines().front().startsWith(QStringLiteral("Uncaught error: the host went away")))
        << log.lines().front().toStdString();
    EXPECT_TRUE(sink.events.isEmpty());
}
