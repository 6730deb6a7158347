/*
 * Sorts the result of the version service into required, available or up to date, and passes on
 * the version and page that go with it. A failed check yields a default UpdateCheck.
 */
#include "presentation/updates/versionupdatechecker.h"

#include "core/updates/appversion.h"

namespace quillon {

QCoro::Task<UpdateCheck> VersionUpdateChecker::check()
{
    const VersionCheckResult result = co_await m_service.checkVersion();
    const auto *success = std::get_if<VersionCheckSuccess>(&result);
    if (!success)
        co_return UpdateCheck{};
    const VersionInfo &info = success->info;
    UpdateCheck check;
    check.latestVersion = info.latestVersion;
    check.downloadUrl = info.downloadPageUrl;
    // Tested first because a version below the minimum is normally behind the latest one too, and
    // would otherwise be reported as merely updateAvailable.
    if (VersionService::isUpdateRequired(info.minimumVersion)) {
        check.outcome = UpdateCheck::Outcome::updateRequired;
        check.required = {appVersion, info.minimumVersion, info.downloadPageUrl};
    } else if (VersionService::compareVersions(info.latestVersion) < 0) {
        check.outcome = UpdateCheck::Outcome::updateAvailable;
    } else {
        check.outcome = UpdateCheck::Outcome::upToDate;
    }
    co_return check;
}

} // namespace quillon
