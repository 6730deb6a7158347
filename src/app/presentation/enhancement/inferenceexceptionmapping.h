#pragma once

#include "core/errors/appexception.h"

#include <exception>

namespace quillon {

/// Whatever an enhancement round threw, as the failure the enhancement view shows: a technical
/// message, a sentence for the user and the original error. An ApiException passes unchanged.
[[nodiscard]] ApiException mapInferenceException(const std::exception_ptr &error);

} // namespace quillon
