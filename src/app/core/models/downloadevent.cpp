/*
 * Turns failure categories and download events into short fixed text. The event overload
 * dispatches through std::visit to the call operator for the held alternative, and a failed event
 * embeds the text of its category.
 */
#include "core/models/downloadevent.h"

namespace quillon {

QString toString(FailureCategory category)
{
    switch (category) {
    case FailureCategory::network: return QStringLiteral("network");
    case FailureCategory::integrity: return QStringLiteral("integrity");
    case FailureCategory::disk: return QStringLiteral("disk");
    case FailureCategory::cancelled: return QStringLiteral("cancelled");
    case FailureCategory::unknown: return QStringLiteral("unknown");
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point at
    // a newly added category. Reaching this line is undefined behaviour.
    Q_UNREACHABLE();
}

QString toString(const DownloadEvent &event)
{
    // std::visit needs an operator for every alternative, so a new one in DownloadEvent does not
    // compile until it is described here.
    struct Describe
    {
        QString operator()(const download::Downloading &e) const
        {
            return QStringLiteral("Downloading(%1, %2, %3)")
                .arg(e.received)
                .arg(e.total)
                .arg(e.resumed ? QStringLiteral("resumed") : QStringLiteral("fresh"));
        }
        QString operator()(const download::VerifyingDownload &) const { return QStringLiteral("VerifyingDownload"); }
        QString operator()(const download::Completed &e) const
        {
            return QStringLiteral("Completed(") + e.model.modelId + QLatin1Char(')');
        }
        QString operator()(const download::Failed &e) const
        {
            return QStringLiteral("Failed(") + toString(e.category) + QLatin1Char(')');
        }
    };
    return std::visit(Describe{}, event);
}

} // namespace quillon
