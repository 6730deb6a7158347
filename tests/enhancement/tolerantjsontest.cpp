/*
 * Checks a JSON decoder that is lenient only inside strings, where raw control characters and
 * unknown escapes are accepted, and strict about numbers, commas, keys and literals. Refused text
 * gives no value at all.
 */
#include "core/enhancement/tolerantjson.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace quillon {
namespace {

TEST(DecodeTolerantJson, StrictExceptForControlCharactersAndEscapesInStrings)
{
    struct Case
    {
        const char *name;
        QString text;
        // An empty optional means refusal, which is distinct from a decoded JSON null.
        std::optional<QJsonValue> expected;
    };
    const QJsonValue notDecoded;
    const std::vector<Case> cases = {
        {"raw line feed, tab and control character", QStringLiteral("\"a\nb\tc\x01\""),
         QJsonValue(QStringLiteral("a\nb\tc\x01"))},
        {"unknown escapes", QStringLiteral(R"("\q\'\ \/\"\\")"), QJsonValue(QStringLiteral(R"(q' /"\)"))},
        {"escaped raw line feed", QStringLiteral("\"a\\\nb\""), QJsonValue(QStringLiteral("a\nb"))},
        {"unicode escape", QStringLiteral(R"("\u00e9\u2014")"), QJsonValue(QStringLiteral("\u00e9\u2014"))},
        {"numbers and literals", QStringLiteral(" [-0.5e+3, 0, 12, true, false, null]\r\n"),
         QJsonValue(QJsonArray{-500.0, 0.0, 12.0, true, false, QJsonValue::Null})},
        {"nested object, last duplicate key wins", QStringLiteral(R"({"a":{"b":[]},"a":{"c":{}}})"),
         QJsonValue(QJsonObject{{"a", QJsonObject{{"c", QJsonObject{}}}}})},
        {"bad unicode escape", QStringLiteral(R"("\u12G4")"), std::nullopt},
        {"short unicode escape", QStringLiteral(R"("\u12")"), std::nullopt},
        {"unterminated string", QStringLiteral(R"("abc\")"), std::nullopt},
        {"leading dot", QStringLiteral("[.5]"), std::nullopt},
        {"trailing dot", QStringLiteral("[1.]"), std::nullopt},
        {"leading zero", QStringLiteral("[01]"), std::nullopt},
        {"plus sign", QStringLiteral("[+1]"), std::nullopt},
        {"bare exponent", QStringLiteral("[1e]"), std::nullopt},
        {"trailing comma", QStringLiteral(R"({"a":1,})"), std::nullopt},
        {"missing comma", QStringLiteral(R"({"a":"x" "b":2})"), std::nullopt},
        {"single quotes", QStringLiteral("{'a':1}"), std::nullopt},
        {"unquoted key", QStringLiteral("{a:1}"), std::nullopt},
        {"misspelt literal", QStringLiteral("[tru]"), std::nullopt},
        {"text after the value", QStringLiteral(R"({"a":1} x)"), std::nullopt},
        {"nothing", QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTolerantJson(c.text), c.expected);
    }
}

// The text is well-formed, 100000 arrays deep, so only a depth limit can refuse it; recursing that
// far could exhaust the stack.
TEST(DecodeTolerantJson, RefusesRunawayNesting)
{
    EXPECT_EQ(decodeTolerantJson(QString(100000, u'[') + QString(100000, u']')), std::nullopt);
}

} // namespace
} // namespace quillon
