#pragma once

#include "core/telemetry/telemetrysink.h"

#include <QList>

namespace quillon::test {

/// Keeps every event it is given, app and enhancement events alike, in order.
class RecordingTelemetrySink final : public TelemetrySink
{
public:
    struct Recorded
    {
        QString name;
        QVariantMap properties;
    };

    void track(const AppTelemetryEvent &event) override { events.append({event.name(), event.properties()}); }
    void trackEnhancement(const EnhancementTelemetryEvent &event) override { events.append({event.name(), event.properties()}); }

    [[nodiscard]] qsizetype count(const QString &name) const
    {
        return std::count_if(events.cbegin(), events.cend(), [&](const Recorded &e) { return e.name == name; });
    }

    QList<Recorded> events;
};

} // namespace quillon::test
