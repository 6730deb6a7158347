#pragma once

#include "core/errors/appexception.h"

namespace quillon {

/// A combination that rebind refuses before asking the system: no modifier, or another
/// action's combination. The message is shown to the user as it is.
class ShortcutValidationException final : public AppException
{
public:
    explicit ShortcutValidationException(QString message);

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("ShortcutValidationException"); }
};

/// The system refused a combination; the previous bindings are back in force.
class ShortcutRegistrationException final : public AppException
{
public:
    static inline const QString text =
        QStringLiteral("That combination could not be set. It may be in use by your system or another app.");

    explicit ShortcutRegistrationException(std::exception_ptr cause = nullptr);

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("ShortcutRegistrationException"); }
};

} // namespace quillon
