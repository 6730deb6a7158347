/*
 * Pins the exact wording and rounding of the texts about model sizes, download progress, recovery
 * causes and resuming. The functions are called directly with byte counts, and many of the inputs
 * sit on either side of a unit change.
 */
#include "presentation/models/modeltexts.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

TEST(ModelTexts, SizesReadTheWayTheCardsAndTheProgressShowThem)
{
    struct Case
    {
        qint64 bytes;
        const char *entrySize;
        const char *transferred;
    };
    // The unit is picked from the raw byte count before rounding. One byte short of 1 GiB
    // therefore still reads 1024 MB, and 1048575 bytes read 1024 KB as a transferred amount. Entry
    // sizes start at MB, so zero is 0 MB there but 0 KB when transferred.
    const Case cases[] = {
        {0, "0 MB", "0 KB"},
        {1048575, "1 MB", "1024 KB"},
        {1048576, "1 MB", "1.0 MB"},
        {734003200, "700 MB", "700.0 MB"},
        {1073741823, "1024 MB", "1024.0 MB"},
        {1073741824, "1.0 GB", "1.00 GB"},
        {2000000000, "1.9 GB", "1.86 GB"},
        {3221225472, "3.0 GB", "3.00 GB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(modeltexts::entrySize(c.bytes), QLatin1String(c.entrySize));
        EXPECT_EQ(modeltexts::transferred(c.bytes), QLatin1String(c.transferred));
    }
}

TEST(ModelTexts, ProgressLabelsClampAndSurviveAnEmptyTotal)
{
    // A total of zero must not be divided by; it counts as no progress.
    EXPECT_EQ(modeltexts::progressLabel(0, 0, false), QStringLiteral("Downloading 0%"));
    EXPECT_EQ(modeltexts::progressAmounts(0, 0), QStringLiteral("0 KB / 0 KB"));
    // 1.5 GiB of 3 GiB is exactly half.
    EXPECT_EQ(modeltexts::progressLabel(1610612736, 3221225472, false), QStringLiteral("Downloading 50%"));
    EXPECT_EQ(modeltexts::progressAmounts(1610612736, 3221225472), QStringLiteral("1.50 GB / 3.00 GB"));
    // More bytes than announced stop at 100 instead of showing 200%.
    EXPECT_EQ(modeltexts::progressLabel(2000, 1000, false), QStringLiteral("Downloading 100%"));
    // With the last argument true, the percentage gives way to the checking text.
    EXPECT_EQ(modeltexts::progressLabel(1000, 1000, true), QStringLiteral("Verifying..."));
    EXPECT_DOUBLE_EQ(modeltexts::progressFraction(0, 0), 0.0);
}

TEST(ModelTexts, RecoveryCausesNameTheModel)
{
    EXPECT_EQ(modeltexts::recoveryCause(RecoveryCause::missing, QStringLiteral("qwen2.5-1.5b")),
              QStringLiteral("We couldn't find the model file for \"qwen2.5-1.5b\". It may have been deleted or moved."));
    EXPECT_EQ(modeltexts::recoveryCause(RecoveryCause::sizeMismatch, QStringLiteral("m")),
              QStringLiteral("The model file for \"m\" is the wrong size. It may have been replaced or corrupted."));
    EXPECT_EQ(modeltexts::recoveryCause(RecoveryCause::hashMismatch, QStringLiteral("m")),
              QStringLiteral("The model file for \"m\" did not match its expected checksum. The file may be corrupted."));
}

TEST(ModelTexts, AResumeOfferSaysHowFarTheDownloadGot)
{
    // The unit is written once, after both amounts, with one decimal each: 1288490189 / 1073741824
    // is 1.2.
    EXPECT_EQ(modeltexts::resumeOffer(1288490189, 2147483648), QStringLiteral("Resume download (1.2 of 2.0 GB)"));
}

} // namespace
