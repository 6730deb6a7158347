#pragma once

#include <QString>

namespace quillon {

/// The running release's version: shown by the settings and about screens, sent with every
/// call to the maker's services and compared with the published release document.
inline const QString appVersion = QStringLiteral("v0.1.0-preview.31");

} // namespace quillon
