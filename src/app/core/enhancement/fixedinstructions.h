#pragma once

#include "core/inference/llamasession.h"

#include <vector>

namespace quillon {

/// What every first enhancement round and every title request open with: the system message and
/// the user message's words before the user's own text. The model keeps them processed.
[[nodiscard]] std::vector<LlamaSession::FixedInstruction> fixedModelInstructions();

} // namespace quillon
