#pragma once

#include <QString>

#include <optional>

namespace quillon::host {

/// Why the X11 display cannot be used, or nothing when it can. Checked before Qt starts, since
/// Qt aborts the process when its platform plugin finds no display.
[[nodiscard]] std::optional<QString> displayProblem();

} // namespace quillon::host
