#include "platform/procprocesses.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>

using namespace quillon::host;

namespace {

/// Real processes, looked at through the real /proc.
class ProcProcessesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const auto &process : children) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    qint64 start(const QString &command)
    {
        children.push_back(std::make_unique<QProcess>());
        QProcess &process = *children.back();
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        EXPECT_TRUE(process.waitForStarted(10000));
        return process.processId();
    }

    ProcProcesses proc;
    std::vector<std::unique_ptr<QProcess>> children;
};

} // namespace

TEST_F(ProcProcessesTest, APseudoTerminalHeldByTheProcessOrBelowItCounts)
{
    // script(1) runs its command in a pseudo-terminal it holds, as a terminal emulator does; here
    // it is a child of the shell, as a pty host is of an IDE.
    const qint64 withTerminalBelow = start(QStringLiteral("script -qfc 'sleep 60' /dev/null"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return proc.runsTerminal(withTerminalBelow); }, 10000));
}

TEST_F(ProcProcessesTest, ProcessesWithoutAPseudoTerminalDoNot)
{
    const struct
    {
        const char *what;
        qint64 pid;
    } cases[] = {
        {"a process with children but no terminal", start(QStringLiteral("sleep 60 & sleep 60; wait"))},
        {"no process id", 0},
        {"a process that does not exist", std::numeric_limits<int>::max()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(proc.runsTerminal(c.pid));
        std::printf("[measure] runsTerminal, %s: %lld us\n", c.what, static_cast<long long>(clock.nsecsElapsed() / 1000));
    }
}
