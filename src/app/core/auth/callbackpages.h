#pragma once

#include <QByteArray>
#include <QString>

/// The pages the loopback server shows in the browser at the end of a sign-in.
namespace quillon::CallbackPages {

[[nodiscard]] QByteArray successHtml();
/// The message is escaped: it comes from the request, so from anyone who can reach the port.
[[nodiscard]] QByteArray errorHtml(const QString &message);
/// "&", then "<", ">" and the double quote, as entities.
[[nodiscard]] QString escapeHtml(QString text);

} // namespace quillon::CallbackPages
