/*
 * Checks the incremental digest and the file digest against Qt's own over one buffer of about nine
 * megabytes filled from a fixed seed.
 */
#include "core/models/sha256.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace quillon;

TEST(Sha256, MatchesQtsDigestInPiecesAndOverAFile)
{
    QByteArray data(9 * 1024 * 1024 + 7, Qt::Uninitialized);
    // fillRange counts 32-bit words, hence the division: 9,437,191 bytes give 2,359,297 whole
    // words.
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());

    Sha256 pieces;
    // Read before the first add, so taking a digest here must not disturb the sums that follow.
    EXPECT_EQ(pieces.hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    pieces.add(data.constData(), 1000);
    pieces.add(data.constData() + 1000, data.size() - 1000);
    EXPECT_EQ(pieces.bytes(), data.size());
    EXPECT_EQ(pieces.hex(), expected);
    // Reading the digest leaves the running state as it was.
    EXPECT_EQ(pieces.hex(), expected);

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(data);
    file.flush();
    EXPECT_EQ(sha256OfFile(file.fileName()), expected);
    // A callback that returns true makes the result empty, not a partial digest.
    EXPECT_EQ(sha256OfFile(file.fileName(), [] { return true; }), QString());
    EXPECT_THROW(static_cast<void>(sha256OfFile(file.fileName() + QStringLiteral(".missing"))), std::runtime_error);
}
