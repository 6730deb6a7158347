#pragma once

#include "core/errors/appexception.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quillon {

/// The secure credential store could not be used (no Secret Service, a locked keyring, ...).
class SecureStoreException final : public AppException
{
public:
    explicit SecureStoreException(QString message)
        : AppException(std::move(message), QStringLiteral("The keyring is not available."))
    {
    }

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("SecureStoreException"); }
};

/// Small secret texts under fixed keys: the desktop's keyring in the program.
class SecureStore
{
public:
    virtual ~SecureStore() = default;
    /// None when the key holds nothing. Throws SecureStoreException when the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    /// Throws SecureStoreException when the store refuses the value.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    /// Removing a missing key is no failure. Throws SecureStoreException when the store cannot be used.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace quillon
