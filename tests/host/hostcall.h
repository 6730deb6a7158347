#pragma once

#include "../channels/printers.h"
#include "await.h"
#include "channels/methodchannel.h"

#include <QTest>

#include <gtest/gtest.h>

namespace quillon::host::test {

namespace detail {
inline QCoro::Task<void> callInto(channels::MethodChannel &channel, QString method, channels::EncodableValue arguments,
                                  std::optional<channels::MethodResult> &answer)
{
    answer = co_await channel.call(std::move(method), std::move(arguments));
}
} // namespace detail

/// Calls method on the host the way the application does, bounded so that a lost answer fails
/// the test instead of hanging it.
inline channels::MethodResult callHost(channels::MethodChannel &channel, const QString &method,
                                       const channels::EncodableValue &arguments = {})
{
    std::optional<channels::MethodResult> answer;
    const QCoro::Task<void> task = detail::callInto(channel, method, arguments, answer);
    if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 20000)) {
        ADD_FAILURE() << "no answer to " << method.toStdString();
        return channels::MethodResult::failure({QStringLiteral("test_no_answer"), method, {}});
    }
    return *answer;
}

} // namespace quillon::host::test
