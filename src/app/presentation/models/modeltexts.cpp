/*
 * Builds the English sentences and labels that the model views show, from plain numbers and enum
 * values. The functions keep no state, so the same input gives the same text. Sizes are divided by
 * powers of 1024 although they are labelled KB, MB and GB, and the progress texts build on each
 * other: the label uses progressFraction, the amounts use transferred.
 */
#include "presentation/models/modeltexts.h"

#include "core/models/downloadprogress.h"

#include <algorithm>
#include <cmath>

namespace quillon::modeltexts {

namespace {

constexpr double mebibyte = 1048576.0;
constexpr double gibibyte = 1073741824.0;

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// For sizes that stand still: 734003200 bytes give "700 MB" and 2147483648 give "2.0 GB". The
// switch to GB comes at exactly 1024 MB.
QString entrySize(qint64 bytes)
{
    const double mb = double(bytes) / mebibyte;
    if (mb >= 1024)
        return QString::number(mb / 1024, 'f', 1) + QStringLiteral(" GB");
    return QString::number(mb, 'f', 0) + QStringLiteral(" MB");
}

QString transferred(qint64 bytes)
{
    if (bytes >= qint64(gibibyte))
        return QString::number(double(bytes) / gibibyte, 'f', 2) + QStringLiteral(" GB");
    if (bytes < qint64(mebibyte))
        return QString::number(double(bytes) / 1024, 'f', 0) + QStringLiteral(" KB");
    return QString::number(double(bytes) / mebibyte, 'f', 1) + QStringLiteral(" MB");
}

QString ramNeed(int minRamGb)
{
    return QStringLiteral("Needs ") + QString::number(minRamGb) + QStringLiteral(" GB RAM");
}

QString qualityChip(QualityLabel label)
{
    // Without a default case, compilers that check enum switches can point out a label added
    // later; the empty string after the switch covers a value outside the enum.
    switch (label) {
    case QualityLabel::basic:
        return QStringLiteral("Basic");
    case QualityLabel::balanced:
        return QStringLiteral("Balanced");
    case QualityLabel::premium:
        return QStringLiteral("Premium");
    }
    return {};
}

double progressFraction(qint64 received, qint64 total)
{
    // A total of zero, as when the size is not known yet, counts as no progress and avoids a
    // division by zero.
    return total == 0 ? 0.0 : double(received) / double(total);
}

QString progressLabel(qint64 received, qint64 total, bool verifying)
{
    if (verifying)
        return QStringLiteral("Verifying...");
    // Clamped so that more bytes than the total still read 100%. With 50 of 200 bytes the text is
    // "Downloading 25%".
    const double percent = std::clamp(progressFraction(received, total) * 100, 0.0, 100.0);
    return QStringLiteral("Downloading ") + QString::number(percent, 'f', 0) + QLatin1Char('%');
}

QString progressAmounts(qint64 received, qint64 total)
{
    return transferred(received) + QStringLiteral(" / ") + transferred(total);
}

QString installFailure(FailureCategory category)
{
    switch (category) {
    case FailureCategory::network:
        return QStringLiteral("The download couldn't complete because of a connection problem. Try again.");
    case FailureCategory::integrity:
        return QStringLiteral("The downloaded file didn't match what we expected. Try the download again.");
    case FailureCategory::disk:
        return QStringLiteral(
            "There isn't enough free disk space to download this model. Free up some space and try again.");
    case FailureCategory::cancelled:
        return QStringLiteral("Download cancelled.");
    // Shares the general sentence below with any value outside the enum.
    case FailureCategory::unknown:
        break;
    }
    return QStringLiteral("Something went wrong with the download. Please try again.");
}

// Shorter than installFailure. Where the cause gives the user nothing to act on, the text says
// instead that the previous model is still active.
QString repickFailure(FailureCategory category)
{
    switch (category) {
    case FailureCategory::network:
        return QStringLiteral("Connection problem. Try again.");
    case FailureCategory::integrity:
        return QStringLiteral("The downloaded file didn't match what we expected. Try again.");
    case FailureCategory::disk:
        return QStringLiteral("Not enough disk space. Free some up and try again.");
    case FailureCategory::cancelled:
        return QStringLiteral("Re-pick cancelled. Your previous model is still active.");
    case FailureCategory::unknown:
        break;
    }
    return QStringLiteral("Something went wrong. Your previous model is still active.");
}

QString catalogError(const QString &error)
{
    return QStringLiteral("Could not load the model catalog: ") + error;
}

QString recoveryCause(RecoveryCause cause, const QString &name)
{
    // Each cause names the model in quotes and says what the check found; a value outside the enum
    // gives an empty text.
    switch (cause) {
    case RecoveryCause::missing:
        return QStringLiteral("We couldn't find the model file for ") + quoted(name)
            + QStringLiteral(". It may have been deleted or moved.");
    case RecoveryCause::sizeMismatch:
        return QStringLiteral("The model file for ") + quoted(name)
            + QStringLiteral(" is the wrong size. It may have been replaced or corrupted.");
    case RecoveryCause::hashMismatch:
        return QStringLiteral("The model file for ") + quoted(name)
            + QStringLiteral(" did not match its expected checksum. The file may be corrupted.");
    }
    return {};
}

QString smallestModelNeeds(int smallestGb, int availableGb)
{
    return QStringLiteral("The smallest model needs at least ") + QString::number(smallestGb)
        + QStringLiteral(" GB RAM. Your machine has ") + QString::number(availableGb) + QStringLiteral(" GB.");
}

QString resumeOffer(qint64 bytesOnDisk, qint64 total)
{
    // Only the two amounts are set, as amountText is the only part used; speed and time left mean
    // nothing for a download that is not running.
    ReadableProgress progress;
    progress.received = bytesOnDisk;
    progress.total = total;
    return QStringLiteral("Resume download (") + progress.amountText() + QLatin1Char(')');
}

} // namespace quillon::modeltexts
