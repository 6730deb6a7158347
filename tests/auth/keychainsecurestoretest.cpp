// The desktop's Secret Service through QtKeychain: gnome-keyring, started unlocked in this
// program's own session bus (the test runs under dbus-run-session), read back with secret-tool.

#include "await.h"
#include "data/securestore/keychainsecurestore.h"
#include "unlockedkeyring.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// Returns what secret-tool prints, or "<missing>" when it exits with an error, as lookup does when
// nothing matches. input goes to its standard input, where the store command reads the secret.
QString secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    // The end of the input tells secret-tool that the secret is complete.
    tool.closeWriteChannel();
    tool.waitForFinished(10000);
    return tool.exitCode() == 0 ? QString::fromUtf8(tool.readAllStandardOutput()) : QStringLiteral("<missing>");
}

class KeychainSecureStoreTest : public ::testing::Test
{
protected:
    // Started once for the suite and shared by its tests.
    static void SetUpTestSuite() { ASSERT_TRUE(startUnlockedKeyring()); }

    KeychainSecureStore store;
};

TEST_F(KeychainSecureStoreTest, EntriesRoundTripAndOtherProgramsOfTheUserSeeThem)
{
    // Letters outside ASCII show that the value survives the conversion to bytes and back.
    const QString value = QStringLiteral("tök-Ünïcode-42");
    await(store.write(QStringLiteral("auth_access_token"), value));
    EXPECT_EQ(await(store.read(QStringLiteral("auth_access_token"))), value);
    EXPECT_EQ(secretTool({QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Quillon"),
                          QStringLiteral("user"), QStringLiteral("auth_access_token")}),
              value);

    // The other direction: an entry another program made under the same server and user attributes
    // must be readable through the store.
    secretTool({QStringLiteral("store"), QStringLiteral("--label=x"), QStringLiteral("server"), QStringLiteral("Quillon"),
                QStringLiteral("user"), QStringLiteral("auth_refresh_token"), QStringLiteral("type"), QStringLiteral("plaintext")},
               "from-outside");
    EXPECT_EQ(await(store.read(QStringLiteral("auth_refresh_token"))), QStringLiteral("from-outside"));

    await(store.remove(QStringLiteral("auth_access_token")));
    EXPECT_EQ(await(store.read(QStringLiteral("auth_access_token"))), std::nullopt);
    // Removing an entry that is already gone must not throw.
    await(store.remove(QStringLiteral("auth_access_token")));
    EXPECT_EQ(await(store.read(QStringLiteral("never_written"))), std::nullopt);
}

} // namespace
} // namespace quillon::test
