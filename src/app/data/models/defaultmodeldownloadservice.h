#pragma once

#include "core/models/modeldownloadservice.h"
#include "core/utils/clock.h"

#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillon {

class DiskInfo;

/// How downloads talk to the network. The defaults are the product's; tests shorten the waits.
struct DownloadSettings
{
    /// Room the volume must keep beyond the bytes still to come (100 MiB).
    qint64 freeSpaceHeadroom = 104857600;
    /// The waits after the first, second and third failed attempt of a fetch.
    std::array<std::chrono::milliseconds, 3> backoff{std::chrono::milliseconds(250), std::chrono::milliseconds(1000),
                                                     std::chrono::milliseconds(4000)};
    /// An attempt whose connection delivers no byte for this long fails, instead of hanging.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    /// A PEM file holding the only certificate authorities HTTPS trusts; empty means the
    /// system's store. The program never sets it; tests point it at their own authority.
    QString trustedCertificatesFile;
};

/// The download service over libcurl. Each attempt runs on a worker thread of its own: bytes go
/// straight to the partial file and into the SHA-256 as they arrive (the bytes of a partial
/// file being resumed are hashed first), so the check at the end costs almost nothing and the
/// user-interface loop never waits on the network or the disk. Events reach the handle on the
/// thread that called start.
class DefaultModelDownloadService final : public ModelDownloadService
{
public:
    /// Read at each start; none while the model folder is not known yet.
    using ModelDirectory = std::function<std::optional<QString>()>;

    DefaultModelDownloadService(std::shared_ptr<DiskInfo> diskInfo, ModelDirectory modelDirectory,
                                std::shared_ptr<const Clock> clock, DownloadSettings settings = {});
    /// Cancels a running download and waits for its worker to stop.
    ~DefaultModelDownloadService() override;

    [[nodiscard]] std::shared_ptr<ModelDownloadHandle> start(const ModelCatalogEntry &entry) override;

private:
    struct Shared;
    std::shared_ptr<DiskInfo> m_diskInfo;
    ModelDirectory m_modelDirectory;
    std::shared_ptr<const Clock> m_clock;
    DownloadSettings m_settings;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<ModelDownloadHandle> m_current;
};

} // namespace quillon
