#pragma once

#include <QString>

#include <optional>

namespace quillon::host {

/// Runs Qt on X11 unless the user chose a platform (QT_QPA_PLATFORM): in a Wayland session Qt
/// would pick its Wayland plugin when installed, where no global hot-key can be grabbed, while
/// the session's XWayland serves everything the program needs. Call before Qt starts.
void preferX11Platform();

/// Why the X11 display cannot be used, or nothing when it can. Checked before Qt starts, since
/// Qt aborts the process when its platform plugin finds no display.
[[nodiscard]] std::optional<QString> displayProblem();

} // namespace quillon::host
