/*
 * Checks the value type that messages are built from: which values count as equal, how getters
 * behave on the wrong kind, and how values convert from and to QVariant. Conversion from a variant
 * returns an optional and takes an error string, so the tests check both the result and the text
 * naming the place that failed. Comparisons run through the type's own equality, and failures are
 * printed by the helpers in printers.h.
 */
#include "channels/encodablevalue.h"

#include "printers.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <limits>

using namespace quillon::channels;

TEST(EncodableValue, KindsAreDistinctAndGettersDoNotConvert)
{
    // Kind takes part in equality, so an integer 1 differs from a double 1.0 and a null differs
    // from an empty string.
    EXPECT_NE(EncodableValue(1), EncodableValue(1.0));
    EXPECT_NE(EncodableValue(0), EncodableValue(false));
    EXPECT_NE(EncodableValue(), EncodableValue(QString()));
    EXPECT_NE(EncodableValue(QStringLiteral("a")), EncodableValue(QByteArray("a")));
    EXPECT_EQ(EncodableValue("literal"), EncodableValue(QStringLiteral("literal")));
    // IEEE comparison calls NaN unequal to itself; here two NaNs must match, otherwise a value
    // holding one could never equal its copy.
    EXPECT_EQ(EncodableValue(std::numeric_limits<double>::quiet_NaN()), EncodableValue(std::numeric_limits<double>::quiet_NaN()));

    const EncodableValue number = 7;
    EXPECT_EQ(number.toInt(), 7);
    // A getter of the wrong kind returns its fallback, here -1.0 rather than 7.0.
    EXPECT_EQ(number.toDouble(-1.0), -1.0);
    EXPECT_EQ(number.toString(), QString());
    EXPECT_TRUE(number.toList().isEmpty());
    EXPECT_FALSE(EncodableValue(QStringLiteral("true")).toBool());

    const EncodableValue arguments = EncodableMap{{QStringLiteral("enabled"), true}};
    EXPECT_TRUE(arguments.value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(arguments.value(QStringLiteral("missing")).isNull());
    // Looking up a key in something that is not a map gives null, just as a missing key does, so
    // lookups need no kind check first.
    EXPECT_TRUE(number.value(QStringLiteral("enabled")).isNull());
}

TEST(EncodableValue, ConvertsStandardVariantsBothWays)
{
    // The unsigned entry holds the largest quint64 that still fits a signed 64-bit integer; the
    // rejection test covers a larger one.
    const QVariantMap variant{
        {QStringLiteral("none"), QVariant()},
        {QStringLiteral("flag"), true},
        {QStringLiteral("small"), QVariant::fromValue<quint8>(200)},
        {QStringLiteral("unsigned"), QVariant::fromValue<quint64>(std::numeric_limits<qint64>::max())},
        {QStringLiteral("float"), 0.5f},
        {QStringLiteral("names"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("hash"), QVariantHash{{QStringLiteral("k"), QByteArray("v")}}},
        {QStringLiteral("list"), QVariantList{1, QVariant::fromValue(nullptr), QStringLiteral("é")}},
    };
    const EncodableValue expected = EncodableMap{
        {QStringLiteral("none"), {}},
        {QStringLiteral("flag"), true},
        {QStringLiteral("small"), 200},
        {QStringLiteral("unsigned"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("float"), 0.5},
        {QStringLiteral("names"), EncodableList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("hash"), EncodableMap{{QStringLiteral("k"), QByteArray("v")}}},
        {QStringLiteral("list"), EncodableList{1, {}, QStringLiteral("é")}},
    };

    QString error;
    const auto converted = EncodableValue::fromVariant(variant, &error);
    ASSERT_TRUE(converted.has_value()) << error.toStdString();
    EXPECT_EQ(*converted, expected);
    // The variant need not get its first types back, since a quint8 has become a plain integer;
    // only converting it again must give the same value.
    EXPECT_EQ(EncodableValue::fromVariant(converted->toVariant()), expected);
}

TEST(EncodableValue, FromVariantRejectsWhatCannotCrossAndSaysWhere)
{
    QObject object;
    struct Case
    {
        const char *name;
        QVariant variant;
        QString error;
    };
    // The nested case fixes the path format: map keys are quoted, list positions count from zero,
    // and a failure at the top level has no path.
    const Case cases[] = {
        {"date", QDateTime::currentDateTimeUtc(), QStringLiteral("QDateTime: not a standard codec value")},
        {"object", QVariant::fromValue(&object), QStringLiteral("QObject*: not a standard codec value")},
        {"url", QUrl(QStringLiteral("https://example.com")), QStringLiteral("QUrl: not a standard codec value")},
        {"too large", QVariant::fromValue(std::numeric_limits<quint64>::max()),
         QStringLiteral("qulonglong: 18446744073709551615 does not fit in a 64-bit signed integer")},
        {"nested",
         QVariantMap{{QStringLiteral("items"), QVariantList{1, QVariantMap{{QStringLiteral("when"), QDateTime::currentDateTimeUtc()}}}}},
         QStringLiteral("QDateTime at [\"items\"][1][\"when\"]: not a standard codec value")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(EncodableValue::fromVariant(c.variant, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

TEST(EncodableValue, DebugFormIsReadable)
{
    const EncodableValue value = EncodableMap{
        {QStringLiteral("a"), EncodableList{{}, true, 3, 1.5}},
        {QStringLiteral("b"), QStringLiteral("text")},
        {QStringLiteral("c"), QByteArray("\x0a\x0b", 2)},
    };
    QString text;
    // QDebug adds a space after an item by default, which is why the text is trimmed before
    // comparing.
    QDebug(&text) << value;
    EXPECT_EQ(text.trimmed(), QStringLiteral("{\"a\": [null, true, 3, 1.5], \"b\": \"text\", \"c\": bytes(2: 0a0b)}"));
}
