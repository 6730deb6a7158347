#pragma once

#include "core/auth/securestore.h"

namespace quillon {

/// The desktop's Secret Service (GNOME Keyring, KWallet's bridge, KeePassXC, ...) through
/// QtKeychain. Never falls back to a plain file: without a Secret Service every call throws.
class KeychainSecureStore final : public SecureStore
{
public:
    /// Entries are filed under this service name.
    explicit KeychainSecureStore(QString service = QStringLiteral("Quillon"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString m_service;
};

} // namespace quillon
