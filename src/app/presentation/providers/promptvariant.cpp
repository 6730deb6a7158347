/*
 * Copies a prompt's fields into a string-keyed map for views.
 */
#include "presentation/providers/promptvariant.h"

namespace quillon {

QVariantMap toVariantMap(const Prompt &prompt)
{
    // A prompt without a folder keeps its folderId key: the nullptr reaches QML as null, where an
    // invalid QVariant would be undefined.
    return {
        {QStringLiteral("id"), prompt.id},
        {QStringLiteral("title"), prompt.title},
        {QStringLiteral("content"), prompt.content},
        {QStringLiteral("folderId"), prompt.folderId ? QVariant(*prompt.folderId) : QVariant::fromValue(nullptr)},
        {QStringLiteral("usageCount"), prompt.usageCount},
        {QStringLiteral("createdAt"), prompt.createdAt},
        {QStringLiteral("updatedAt"), prompt.updatedAt},
        {QStringLiteral("lastUsedAt"), prompt.lastUsedAt},
    };
}

} // namespace quillon
