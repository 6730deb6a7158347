#include "singleinstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

using quillon::host::SingleInstance;
using namespace std::chrono_literals;

namespace {

TEST(SingleInstanceDisplayKey, NamesEachDisplayOnce)
{
    struct Case
    {
        const char *display;
        const char *key;
    };
    const Case cases[] = {
        {":0", "0"},
        {":0.0", "0"}, // the screen is part of the same display
        {":0.1", "0"},
        {"unix:0", "0"},
        {":10", "10"},
        {"localhost:10.0", "localhost_10"}, // forwarded over ssh: another server
        {"host/unix:3", "host_unix_3"},
        {"odd", "odd"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SingleInstance::displayKey(QString::fromLatin1(c.display)), QString::fromLatin1(c.key)) << c.display;
}

/// Two starts of the program as two objects over one temporary runtime folder.
class SingleInstanceTest : public ::testing::Test
{
protected:
    /// A later start, claiming from a thread of its own so that this one can answer it.
    std::future<SingleInstance::Role> claimElsewhere(std::chrono::milliseconds patience = 5s)
    {
        return std::async(std::launch::async, [this, patience] {
            SingleInstance later(dir.path(), QStringLiteral("7"));
            return later.claim(patience);
        });
    }

    static SingleInstance::Role waitFor(std::future<SingleInstance::Role> &role)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return role.wait_for(0s) == std::future_status::ready; }, 15000));
        return role.get();
    }

    QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, ALaterStartAsksTheRunningOneToShowAndEnds)
{
    SingleInstance running(dir.path(), QStringLiteral("7"));
    ASSERT_EQ(running.claim(), SingleInstance::Role::running);
    QSignalSpy shows(&running, &SingleInstance::showRequested);

    auto second = claimElsewhere();
    EXPECT_EQ(waitFor(second), SingleInstance::Role::handedOver);
    EXPECT_EQ(shows.count(), 1);

    auto third = claimElsewhere();
    EXPECT_EQ(waitFor(third), SingleInstance::Role::handedOver);
    EXPECT_EQ(shows.count(), 2);
}

TEST_F(SingleInstanceTest, EachDisplayHasItsOwnProgram)
{
    SingleInstance first(dir.path(), QStringLiteral("7"));
    SingleInstance other(dir.path(), QStringLiteral("8"));
    EXPECT_EQ(first.claim(), SingleInstance::Role::running);
    EXPECT_EQ(other.claim(), SingleInstance::Role::running);
}

TEST_F(SingleInstanceTest, ASocketLeftBehindDoesNotBlockTheNextStart)
{
    SingleInstance next(dir.path(), QStringLiteral("7"));
    QFile leftover(next.socketPath());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    EXPECT_EQ(next.claim(1s), SingleInstance::Role::running);
    QSignalSpy shows(&next, &SingleInstance::showRequested);
    auto later = claimElsewhere();
    EXPECT_EQ(waitFor(later), SingleInstance::Role::handedOver);
    EXPECT_EQ(shows.count(), 1);
}

TEST_F(SingleInstanceTest, AHolderThatNeverAnswersIsReportedAndItsDeathFreesTheLock)
{
    // Another process holds the lock and listens to nobody: hung, or stopped in a debugger.
    SingleInstance probe(dir.path(), QStringLiteral("7"));
    QProcess holder;
    // One process that takes the lock and sleeps holding it, so killing it frees the lock.
    holder.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec 9>\"$0\"; flock 9; echo locked; exec sleep 60"),
                                          probe.lockPath()});
    ASSERT_TRUE(holder.waitForReadyRead(5000));

    SingleInstance blocked(dir.path(), QStringLiteral("7"));
    EXPECT_EQ(blocked.claim(300ms), SingleInstance::Role::unanswered);

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(5000));
    SingleInstance next(dir.path(), QStringLiteral("7"));
    EXPECT_EQ(next.claim(1s), SingleInstance::Role::running);
}

TEST_F(SingleInstanceTest, ForeignRequestsAreIgnored)
{
    SingleInstance running(dir.path(), QStringLiteral("7"));
    ASSERT_EQ(running.claim(), SingleInstance::Role::running);
    QSignalSpy shows(&running, &SingleInstance::showRequested);

    auto junk = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(running.socketPath());
        if (!socket.waitForConnected(2000))
            return false;
        socket.write(QByteArray(200, 'x'));
        socket.waitForBytesWritten(2000);
        // The program drops the connection instead of buffering what is not a request.
        return socket.waitForDisconnected(5000) || socket.state() == QLocalSocket::UnconnectedState;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return junk.wait_for(0s) == std::future_status::ready; }, 10000));
    EXPECT_TRUE(junk.get());
    EXPECT_EQ(shows.count(), 0);
}

} // namespace
