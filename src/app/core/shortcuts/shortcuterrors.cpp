/*
 * Hands AppException the same text twice; a registration error also carries its cause.
 */
#include "core/shortcuts/shortcuterrors.h"

namespace quillon {

ShortcutValidationException::ShortcutValidationException(QString message)
    : AppException(message, message)
{
}

ShortcutRegistrationException::ShortcutRegistrationException(std::exception_ptr cause)
    : AppException(text, text, std::move(cause))
{
}

} // namespace quillon
