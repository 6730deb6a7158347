#pragma once

#include <QString>

#include <optional>

namespace quillon::host {

/// Whether the desktop starts the program when the user logs in.
class Autostart
{
public:
    virtual ~Autostart() = default;

    [[nodiscard]] virtual bool isEnabled() const = 0;
    /// None on success, otherwise a description of what failed, for the user.
    virtual std::optional<QString> setEnabled(bool enabled) = 0;
};

} // namespace quillon::host
