#pragma once

#include <QElapsedTimer>
#include <QString>

#include <exception>

namespace quillon {

class TelemetrySink;

/// Reports errors nobody handled to telemetry, once there is a sink to report to. Errors that
/// happen before the state container exists, and failures of the reporting itself, are dropped.
class ErrorReporter final
{
public:
    /// Starts the launch clock: elapsed times count from here.
    ErrorReporter();

    void setSink(TelemetrySink *sink) { m_sink = sink; }

    /// Milliseconds since launch, fraction dropped.
    [[nodiscard]] qint64 elapsedMsSinceLaunch() const;

    /// An exception that escaped a coroutine nobody awaited. It is logged as well.
    void reportUncaught(std::exception_ptr error) noexcept;
    /// An error the view framework reported (already printed by the framework).
    void reportFrameworkError(const QString &errorType) noexcept;

    /// The runtime type name of the error, demangled.
    [[nodiscard]] static QString typeName(const std::exception_ptr &error);

private:
    void record(const QString &errorType, const QString &category) noexcept;

    QElapsedTimer m_launch;
    TelemetrySink *m_sink = nullptr;
};

} // namespace quillon
