#pragma once

#include "core/library/prompt.h"

#include <QVariantMap>

namespace quillon {

/// A prompt as views receive it: a map with id, title, content, folderId (null when the prompt
/// has no folder), usageCount, createdAt, updatedAt and lastUsedAt.
[[nodiscard]] QVariantMap toVariantMap(const Prompt &prompt);

} // namespace quillon
