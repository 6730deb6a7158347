#pragma once

#include <QStringView>

namespace quillon {

/// Orders two version texts: negative, zero or positive as a is older than, equal to or newer
/// than b. Build metadata (from the first "+") is ignored; the core is up to three
/// dot-separated numbers, one leading "v" or "V" allowed ("v1.2.0" equals "1.2.0"), any
/// component that is not a number reads as 0 and missing ones as 0; a pre-release (after the
/// first "-") is older than the same core without one, and two pre-releases follow semantic
/// versioning's precedence.
[[nodiscard]] int compareVersions(QStringView a, QStringView b);

} // namespace quillon
