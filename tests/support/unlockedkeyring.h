#pragma once

// gnome-keyring as the desktop's Secret Service in the test's own session bus, unlocked with a
// password of the test's own. The bus starts no keyring by itself, so a test that wants one
// starts it here, before anything asks for it.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace quillon::test {

/// Returns once the keyring owns the Secret Service's name on the bus: gnome-keyring-daemon
/// leaves its process in the background and may take the name a moment after it returned.
[[nodiscard]] inline ::testing::AssertionResult startUnlockedKeyring()
{
    QProcess keyring;
    keyring.start(QStringLiteral("gnome-keyring-daemon"), {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!keyring.waitForStarted(10000))
        return ::testing::AssertionFailure() << "gnome-keyring-daemon did not start";
    keyring.write("test-keyring-password");
    keyring.closeWriteChannel();
    if (!keyring.waitForFinished(20000) || keyring.exitCode() != 0)
        return ::testing::AssertionFailure() << "gnome-keyring-daemon failed: "
                                             << keyring.readAllStandardError().toStdString();
    const bool named = QTest::qWaitFor([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
    }, 20000);
    return named ? ::testing::AssertionSuccess()
                 : ::testing::AssertionFailure() << "gnome-keyring never took org.freedesktop.secrets";
}

} // namespace quillon::test
