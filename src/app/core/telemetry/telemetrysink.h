#pragma once

#include "core/telemetry/telemetryevents.h"

namespace quillon {

/// Where recorded usage events go. The uploading service implements it; until it exists, and in
/// tests, another sink stands in. Implementations check consent themselves.
class TelemetrySink
{
public:
    virtual ~TelemetrySink() = default;
    virtual void track(const AppTelemetryEvent &event) = 0;
    virtual void trackEnhancement(const EnhancementTelemetryEvent &event) = 0;
};

/// Records nothing.
class NullTelemetrySink final : public TelemetrySink
{
public:
    void track(const AppTelemetryEvent &) override {}
    void trackEnhancement(const EnhancementTelemetryEvent &) override {}
};

} // namespace quillon
