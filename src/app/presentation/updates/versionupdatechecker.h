#pragma once

#include "core/updates/versionservice.h"
#include "presentation/startup/startupservices.h"

namespace quillon {

/// The update check as start-up, polling and the palette run it: the release document read
/// against the running version.
class VersionUpdateChecker final : public UpdateChecker
{
public:
    explicit VersionUpdateChecker(VersionService service) : m_service(std::move(service)) {}

    QCoro::Task<UpdateCheck> check() override;

private:
    VersionService m_service;
};

} // namespace quillon
