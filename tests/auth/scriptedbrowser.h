#pragma once

#include "core/auth/browserdesktop.h"
#include "core/errors/detachedtask.h"
#include "core/network/httpclient.h"
#include "standinaccountservice.h"

#include <QUrlQuery>

#include <optional>
#include <vector>

namespace quillon::test {

/// A browser that does over plain HTTP what the user does in a real one: loads the login
/// page, submits the form (or denies), follows the redirect to the loopback callback and keeps
/// the page it ends on. It also records what the sign-in asks of the main window.
class ScriptedBrowser final : public BrowserDesktop
{
public:
    enum class Action { signIn, deny, stayIdle };

    explicit ScriptedBrowser(StandInAccountService &service) : m_http(service.caCertificates()) {}

    bool openInBrowser(const QUrl &url) override
    {
        openedUrls.push_back(url);
        if (!opens)
            return false;
        if (action != Action::stayIdle)
            startDetached(browse(url));
        return true;
    }
    void setWindowAlwaysOnTop(bool onTop) override { alwaysOnTop.push_back(onTop); }

    /// Back to a browser that signs in and has seen nothing.
    void reset()
    {
        action = Action::signIn;
        opens = true;
        openedUrls.clear();
        alwaysOnTop.clear();
        callbackPage.reset();
    }

    /// The form's submission for that login address.
    static QByteArray form(const QUrl &login, Action action)
    {
        const QUrlQuery query(login);
        QUrlQuery form;
        for (const char *name : {"code_challenge", "redirect_uri", "state"}) {
            const QString key = QString::fromLatin1(name);
            form.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(query.queryItemValue(key, QUrl::FullyDecoded))));
        }
        form.addQueryItem(QStringLiteral("email"), QString::fromLatin1(QUrl::toPercentEncoding(StandInAccountService::email)));
        form.addQueryItem(QStringLiteral("password"), QString::fromLatin1(QUrl::toPercentEncoding(StandInAccountService::password)));
        form.addQueryItem(QStringLiteral("action"), action == Action::deny ? QStringLiteral("deny") : QStringLiteral("allow"));
        return form.toString(QUrl::FullyEncoded).toLatin1();
    }

    Action action = Action::signIn;
    bool opens = true;
    std::vector<QUrl> openedUrls;
    std::vector<bool> alwaysOnTop;
    /// The callback page the browser ended on.
    std::optional<HttpResponse> callbackPage;

private:
    QCoro::Task<void> browse(QUrl login)
    {
        const HttpResponse page = co_await m_http.get(login);
        if (page.status != 200)
            co_return;
        HttpHeaders headers;
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")});
        const QUrl submit = login.resolved(QUrl(QStringLiteral("/auth/login")));
        const HttpResponse redirect = co_await m_http.post(submit, headers, form(login, action));
        if (redirect.status != 302)
            co_return;
        callbackPage = co_await m_http.get(QUrl::fromEncoded(redirect.header("Location")));
    }

    HttpClient m_http;
};

} // namespace quillon::test
