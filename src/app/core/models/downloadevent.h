#pragma once

#include "core/models/installedmodel.h"

#include <QString>

#include <variant>

namespace quillon {

/// Why a download ended without a model. Kept in this order.
enum class FailureCategory { network, integrity, disk, cancelled, unknown };

/// "network", "integrity", "disk", "cancelled" or "unknown".
[[nodiscard]] QString toString(FailureCategory category);

/// What a download reports, in the order it happens.
namespace download {

/// Bytes are arriving. Sent once when the server answers, then at most once per 5 % of the file
/// or 250 ms, and once more when the body ends.
struct Downloading
{
    /// Bytes of the file on disk so far, those kept from an earlier attempt included.
    qint64 received = 0;
    /// The catalogue entry's size.
    qint64 total = 0;
    /// The server answered this attempt with 206 Partial Content.
    bool resumed = false;

    friend bool operator==(const Downloading &, const Downloading &) = default;
};

/// The whole file is on disk; its digest is being checked.
struct VerifyingDownload
{
    friend bool operator==(const VerifyingDownload &, const VerifyingDownload &) = default;
};

/// Terminal: the verified file is in place under its final name.
struct Completed
{
    InstalledModel model;

    friend bool operator==(const Completed &, const Completed &) = default;
};

/// Terminal: the download gave up.
struct Failed
{
    FailureCategory category = FailureCategory::unknown;

    friend bool operator==(const Failed &, const Failed &) = default;
};

} // namespace download

using DownloadEvent = std::variant<download::Downloading, download::VerifyingDownload, download::Completed, download::Failed>;

/// Completed and Failed end a download; nothing follows them.
[[nodiscard]] inline bool isTerminal(const DownloadEvent &event)
{
    return std::holds_alternative<download::Completed>(event) || std::holds_alternative<download::Failed>(event);
}

/// For logs and test messages: "Downloading(received, total, resumed)", "Failed(network)", ...
[[nodiscard]] QString toString(const DownloadEvent &event);

} // namespace quillon
