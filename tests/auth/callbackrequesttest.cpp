/*
 * Checks the pieces a browser sign-in rests on without opening a socket. Raw request bytes go into
 * handleCallbackRequest together with the expected state, and the reply that comes back carries an
 * outcome, a status, a page and possibly a code. The outcome decides whether the sign-in ends with
 * a code, ends without one or goes on waiting, so the tables pair each request with all of these.
 * The remaining tests cover the page escaping and the PKCE helpers that produce and compare the
 * secrets.
 */
#include "core/auth/callbackpages.h"
#include "core/auth/callbackrequest.h"
#include "core/auth/pkce.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

// It is 32 characters long, the length Pkce::state() produces, and uses only unreserved URL
// characters, so it can be pasted into a query without percent-encoding.
const QString state = QStringLiteral("Ab3-._~Zz9Ab3-._~Zz9Ab3-._~Zz9Ab");

CallbackReply handle(const QByteArray &target)
{
    // The request ends after its last header with no blank line, so the parser has to accept a
    // head whose terminator is absent.
    return handleCallbackRequest("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test", state);
}

TEST(CallbackRequestTest, EachRequestGetsItsAnswerAndEndsTheWaitOnlyWhenItShould)
{
    using Outcome = CallbackReply::Outcome;
    struct Case
    {
        QByteArray target;
        Outcome outcome;
        int status;
        /// Text the page must show; for a code, the code.
        QByteArray shows;
    };
    const QByteArray rightState = "state=" + state.toLatin1();
    // A wrong state is tried one character short (31) and one too long (33), which a prefix
    // comparison would let through. A request with no state at all gets the security message
    // although it has a code, while an empty code or an empty error counts as absent. Only the
    // exact path /callback may end the wait: a browser asking for /favicon.ico gets 404 and the
    // sign-in goes on.
    const std::vector<Case> cases{
        {"/callback?code=abc&" + rightState, Outcome::code, 200, "Signed in successfully"},
        {"/callback?" + rightState + "&code=a%2Bb%20c", Outcome::code, 200, "Signed in successfully"},
        {"/callback?code=abc&state=" + state.toLatin1().chopped(1), Outcome::noCode, 400,
         "Security validation failed. Please try again."},
        {"/callback?code=abc&state=" + state.toLatin1() + "x", Outcome::noCode, 400,
         "Security validation failed. Please try again."},
        {"/callback?code=abc", Outcome::noCode, 400, "Security validation failed. Please try again."},
        {"/callback?code=&" + rightState, Outcome::noCode, 400, "No authorisation code received."},
        {"/callback?" + rightState, Outcome::noCode, 400, "No authorisation code received."},
        {"/callback?error=&" + rightState, Outcome::noCode, 400, "No authorisation code received."},
        {"/callback?error=access+denied&" + rightState, Outcome::noCode, 400, "access denied"},
        {"/callback?error=%3Cb%3E%22hi%22%26%3C%2Fb%3E&" + rightState, Outcome::noCode, 400,
         "&lt;b&gt;&quot;hi&quot;&amp;&lt;/b&gt;"},
        {"/favicon.ico", Outcome::keepWaiting, 404, "Not found"},
        {"/", Outcome::keepWaiting, 404, "Not found"},
        {"/callback/?code=abc&" + rightState, Outcome::keepWaiting, 404, "Not found"},
        {"/callbackx?code=abc&" + rightState, Outcome::keepWaiting, 404, "Not found"},
        {"http://127.0.0.1/callback?code=abc&" + rightState, Outcome::keepWaiting, 404, "Not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const CallbackReply reply = handle(c.target);
        EXPECT_EQ(reply.outcome, c.outcome);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_TRUE(reply.body.contains(c.shows)) << reply.body.toStdString();
        // Holds for every row, but matters for the one whose error decodes to markup: %3Cb%3E must
        // reach the page as &lt;b&gt;.
        EXPECT_FALSE(reply.body.contains("<b>"));
        // The code is filled exactly when the outcome is code, so a refused request can't hand one
        // on.
        EXPECT_EQ(reply.code.isEmpty(), c.outcome != Outcome::code);
        const QByteArray http = reply.toHttp();
        EXPECT_TRUE(http.startsWith("HTTP/1.1 " + QByteArray::number(c.status) + ' '));
        // The length counts the bytes of the encoded body, not characters; a browser would cut the
        // page short or wait for more if the two differed.
        EXPECT_TRUE(http.contains("Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n"));
    }
    // %2B must become a plus and stay one. Turning pluses into spaces after percent-decoding would
    // give "a b c" instead of "a+b c".
    EXPECT_EQ(handle("/callback?" + rightState + "&code=a%2Bb%20c").code, QStringLiteral("a+b c"));
}

TEST(CallbackRequestTest, MalformedRequestsAreRefusedWithoutEndingTheWait)
{
    // A request line needs exactly three parts, so one, two and four parts are all tried, as are
    // empty and blank input. The four-part line also carries a wrong state, yet it is refused as
    // malformed with keepWaiting and never reaches the state check that would answer noCode.
    for (const QByteArray &request : {QByteArray(), QByteArray("GET"), QByteArray("GET /callback"),
                                      QByteArray("GET /callback?code=a&state=x HTTP/1.1 extra"),
                                      QByteArray("\r\n\r\n"), QByteArray(1000, ' ')}) {
        SCOPED_TRACE(request.left(40).toStdString());
        const CallbackReply reply = handleCallbackRequest(request, state);
        EXPECT_EQ(reply.outcome, CallbackReply::Outcome::keepWaiting);
        EXPECT_EQ(reply.status, 400);
    }
}

TEST(CallbackPagesTest, EscapingReplacesTheAmpersandFirst)
{
    // The input already holds &amp;, which must turn into &amp;amp;. Were the ampersand replaced
    // last, the &lt; made from < would itself be escaped to &amp;lt;.
    EXPECT_EQ(CallbackPages::escapeHtml(QStringLiteral(R"(<a href="x">&amp;</a>)")),
              QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;"));
    const QByteArray page = CallbackPages::errorHtml(QStringLiteral("x"));
    for (const char *part : {"<title>Quillon</title>", "&#10007;", "Something went wrong", "#0a0a0a", "#171717"})
        EXPECT_TRUE(page.contains(part)) << part;
    EXPECT_TRUE(CallbackPages::successHtml().contains("You can close this tab and return to Quillon."));
}

TEST(PkceTest, SecretsUseTheUnreservedAlphabetAndTheChallengeIsS256)
{
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    QSet<QChar> seen;
    QSet<QString> verifiers;
    for (int i = 0; i < 200; ++i) {
        const QString verifier = Pkce::codeVerifier();
        // PKCE allows verifiers of 43 to 128 characters.
        EXPECT_EQ(verifier.size(), 64);
        verifiers.insert(verifier);
        for (const QChar c : verifier) {
            EXPECT_TRUE(alphabet.contains(c)) << int(c.unicode());
            seen.insert(c);
        }
    }
    EXPECT_EQ(verifiers.size(), 200);
    // 12,800 draws reach every one of the 66 characters.
    EXPECT_EQ(seen.size(), 66);
    EXPECT_EQ(Pkce::state().size(), 32);
    // SHA-256("abc") in base64url without padding.
    EXPECT_EQ(Pkce::codeChallenge(QStringLiteral("abc")), QStringLiteral("ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"));
}

TEST(PkceTest, ConstantTimeComparisonStillComparesEverything)
{
    EXPECT_TRUE(Pkce::constantTimeEquals("abc", "abc"));
    EXPECT_TRUE(Pkce::constantTimeEquals("", ""));
    EXPECT_FALSE(Pkce::constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(Pkce::constantTimeEquals("abc", "ab"));
    // The explicit size keeps the trailing NUL, which a plain literal would lose. A comparison
    // that padded the shorter side with zeros would call these two equal.
    EXPECT_FALSE(Pkce::constantTimeEquals("ab", QByteArray("ab\0", 3)));
    EXPECT_FALSE(Pkce::constantTimeEquals("", "a"));
}

} // namespace
} // namespace quillon::test
