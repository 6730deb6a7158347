#pragma once

#include "core/models/downloadevent.h"
#include "core/models/modelcatalog.h"
#include "core/models/recoverystate.h"

#include <QString>

namespace quillon::modeltexts {

/// A model's size on its card: "1.9 GB" from a gibibyte up (one decimal), else "700 MB".
[[nodiscard]] QString entrySize(qint64 bytes);
/// An amount transferred: "1.50 GB", "12.3 MB" or "512 KB".
[[nodiscard]] QString transferred(qint64 bytes);
/// "Needs 8 GB RAM".
[[nodiscard]] QString ramNeed(int minRamGb);
/// "Basic", "Balanced" or "Premium".
[[nodiscard]] QString qualityChip(QualityLabel label);

/// The progress block's left label: "Verifying..." or "Downloading 42%".
[[nodiscard]] QString progressLabel(qint64 received, qint64 total, bool verifying);
/// The progress block's right label: "1.50 GB / 3.00 GB".
[[nodiscard]] QString progressAmounts(qint64 received, qint64 total);
/// How full the bar is, 0 to 1; 0 for a total of 0.
[[nodiscard]] double progressFraction(qint64 received, qint64 total);

/// What the picker's failure block says.
[[nodiscard]] QString installFailure(FailureCategory category);
/// What the settings section's banner says after a failed re-pick.
[[nodiscard]] QString repickFailure(FailureCategory category);

/// "Could not load the model catalog: " and the error.
[[nodiscard]] QString catalogError(const QString &error);
/// The recovery screen's explanation; name is the model's id (or an own file's name).
[[nodiscard]] QString recoveryCause(RecoveryCause cause, const QString &name);
/// "The smallest model needs at least 8 GB RAM. Your machine has 4 GB."
[[nodiscard]] QString smallestModelNeeds(int smallestGb, int availableGb);
/// "Resume download (1.2 of 2.0 GB)".
[[nodiscard]] QString resumeOffer(qint64 bytesOnDisk, qint64 total);

} // namespace quillon::modeltexts
