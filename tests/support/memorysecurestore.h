#pragma once

#include "core/auth/securestore.h"

#include <QHash>

namespace quillon::test {

/// A secure store in memory that can be switched off, as a desktop without a keyring is.
class MemorySecureStore final : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        check(key);
        const auto found = entries.constFind(key);
        co_return found == entries.cend() ? std::nullopt : std::optional(*found);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        check(key);
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        check(key);
        if (refusesRemoval)
            throw SecureStoreException(QStringLiteral("the keyring keeps ") + key);
        entries.remove(key);
        co_return;
    }

    QHash<QString, QString> entries;
    bool available = true;
    /// Reads and writes work, deletions are refused.
    bool refusesRemoval = false;

private:
    void check(const QString &key) const
    {
        if (!available)
            throw SecureStoreException(QStringLiteral("no keyring for ") + key);
    }
};

} // namespace quillon::test
