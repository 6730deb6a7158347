#pragma once

#include <QCoroTask>
#include <QString>

namespace quillon {

/// The SHA-256 of a file as 64 lower-case hexadecimal characters, computed on a pool thread so
/// that a model of gigabytes never stalls the user-interface loop. Throws std::runtime_error
/// when the file cannot be read.
[[nodiscard]] QCoro::Task<QString> sha256OfFileInBackground(QString path);

} // namespace quillon
