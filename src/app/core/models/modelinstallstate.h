#pragma once

#include "core/models/downloadevent.h"
#include "core/models/modelcatalog.h"

#include <optional>
#include <variant>

namespace quillon {

/// What the install controller is doing, as the picker, the recovery screen and the model
/// section show it.
namespace install {

/// Nothing running. The picker shows the catalogue with this entry selected, or the
/// recommended one when none is.
struct PickerIdle
{
    std::optional<ModelCatalogEntry> selected;
    friend bool operator==(const PickerIdle &, const PickerIdle &) = default;
};

struct Downloading
{
    ModelCatalogEntry entry;
    qint64 received = 0;
    qint64 total = 0;
    friend bool operator==(const Downloading &, const Downloading &) = default;
};

/// The whole file is there; its digest is being checked.
struct Verifying
{
    ModelCatalogEntry entry;
    friend bool operator==(const Verifying &, const Verifying &) = default;
};

/// The last install of the entry failed.
struct InstallFailed
{
    ModelCatalogEntry entry;
    FailureCategory category = FailureCategory::unknown;
    friend bool operator==(const InstallFailed &, const InstallFailed &) = default;
};

/// A model has just been installed or adopted.
struct Installed
{
    friend bool operator==(const Installed &, const Installed &) = default;
};

} // namespace install

using OnboardingModelState = std::variant<install::PickerIdle, install::Downloading, install::Verifying,
                                          install::InstallFailed, install::Installed>;

/// The entry a download-related state is about; none for PickerIdle and Installed.
[[nodiscard]] std::optional<ModelCatalogEntry> entryOf(const OnboardingModelState &state);

/// Downloading or Verifying: a download runs and the views show its progress.
[[nodiscard]] inline bool isInFlight(const OnboardingModelState &state)
{
    return std::holds_alternative<install::Downloading>(state) || std::holds_alternative<install::Verifying>(state);
}

} // namespace quillon
