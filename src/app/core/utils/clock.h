#pragma once

#include <QDateTime>

namespace quillon {

/// The source of "now" for everything that stamps or ages data, so tests can move time.
class Clock
{
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace quillon
