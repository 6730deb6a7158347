#pragma once

#include <QJsonValue>
#include <QStringView>

#include <optional>

namespace quillon {

/// Decodes one JSON value that must fill the whole text (surrounding white space allowed).
/// Strict JSON, with one allowance for what the enhancement grammar lets a model write inside
/// strings: a raw control character counts as if it were escaped, and an escape of any other
/// character than the JSON ones stands for that character. None on any other fault.
[[nodiscard]] std::optional<QJsonValue> decodeTolerantJson(QStringView text);

} // namespace quillon
