#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quillon {

/// Where the services that speak for the signed-in user take the access token from.
class AccessTokenSource
{
public:
    virtual ~AccessTokenSource() = default;
    /// A token the service accepts now (refreshed first when expired); none when signed out or
    /// when no token can be had. Never throws.
    virtual QCoro::Task<std::optional<QString>> getAccessToken() = 0;
};

} // namespace quillon
