/*
 * Builds the HTML shown in the browser when a sign-in ends. Both public pages fill one shared
 * layout and differ only in symbol, heading and message.
 */
#include "core/auth/callbackpages.h"

namespace quillon::CallbackPages {

namespace {

// Inserts its arguments as markup, which lets the symbol be an entity; text from outside must be
// escaped by the caller, as errorHtml does.
QByteArray page(const QString &symbol, const QString &heading, const QString &message)
{
    static const QString layout = QStringLiteral(
        "<!DOCTYPE html>\n"
        "<html><head><meta charset=\"utf-8\"><title>Quillon</title><style>\n"
        "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
        "background:#0a0a0a;color:#e5e5e5;font-family:system-ui,-apple-system,sans-serif}\n"
        ".card{background:#171717;border:1px solid #262626;border-radius:16px;padding:48px;text-align:center}\n"
        ".symbol{font-size:48px;margin-bottom:16px}\n"
        "h1{font-size:20px;color:#fafafa;margin:0 0 8px 0}\n"
        "p{font-size:14px;color:#a3a3a3;margin:0}\n"
        "</style></head><body><div class=\"card\"><div class=\"symbol\">%1</div><h1>%2</h1><p>%3</p></div>"
        "</body></html>\n");
    // The three-argument form fills all places in one pass, so a "%1" inside the message stays as
    // text.
    return layout.arg(symbol, heading, message).toUtf8();
}

} // namespace

QByteArray successHtml()
{
    return page(QStringLiteral("&#10003;"), QStringLiteral("Signed in successfully"),
                QStringLiteral("You can close this tab and return to Quillon."));
}

QByteArray errorHtml(const QString &message)
{
    return page(QStringLiteral("&#10007;"), QStringLiteral("Something went wrong"), escapeHtml(message));
}

// The ampersand goes first: "<" becomes "&lt;", and replacing "&" afterwards would turn that into
// "&amp;lt;".
QString escapeHtml(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"));
}

} // namespace quillon::CallbackPages
