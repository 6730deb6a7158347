#pragma once

#include <QString>

namespace quillon {

/// The platform this build runs on, as the maker's services are told it.
inline const QString platformName = QStringLiteral("linux");

} // namespace quillon
