/*
 * Checks the binary codec for values, method calls and answers. Good data is encoded, decoded and
 * compared with the original; bad data must come back as an empty optional with a reason.
 * Hand-written byte strings pin down the format, while cut and randomly changed messages check
 * that the decoder copes with input nobody planned for. The two builders below supply a deep value
 * and one that mixes the kinds, and several tests share the latter.
 */
#include "channels/standardcodec.h"

#include "printers.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace quillon::channels;

namespace {

// Wraps a string in the given number of lists, so a depth of 2 gives [["bottom"]] and 0 gives the
// bare string.
EncodableValue nested(int depth)
{
    EncodableValue value = QStringLiteral("bottom");
    for (int i = 0; i < depth; ++i)
        value = EncodableList{value};
    return value;
}

// Mixes the kinds with awkward contents: a negative number too large for one byte, text outside
// ASCII, bytes with a zero in them, and an empty list inside a map inside a list.
EncodableValue everyKind()
{
    return EncodableMap{
        {QStringLiteral("null"), {}},
        {QStringLiteral("flag"), false},
        {QStringLiteral("count"), -300},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("text"), QStringLiteral("Grüße")},
        {QStringLiteral("bytes"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("items"), EncodableList{1, EncodableMap{{QStringLiteral("deep"), EncodableList{}}}}},
    };
}

} // namespace

TEST(StandardCodec, RoundTripsEveryKindOfValue)
{
    // All 256 byte values, to show that byte arrays pass through without being treated as text.
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(static_cast<char>(b));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // The integers 63 and 64, and -64 and -65, lie on either side of what seven bits can hold for
    // a signed number, where the encoding grows by a byte. The last case is nested exactly as deep
    // as the limit allows and must still pass.
    const EncodableValue cases[] = {
        {},
        true,
        false,
        0,
        -1,
        63,
        64,
        -64,
        -65,
        std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(),
        0.0,
        -0.0,
        3.141592653589793,
        nan,
        -nan,
        inf,
        -inf,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(),
        QString(),
        QStringLiteral("plain"),
        QString::fromUtf8("Grüße, 日本語, emoji 😀, rtl עברית"),
        QString::fromUtf8("\xEF\xBB\xBF" "starts with a byte order mark"),
        QString(QStringLiteral("nul") + QChar(0) + QStringLiteral("inside")),
        QByteArray(),
        allBytes,
        EncodableList{},
        EncodableMap{},
        EncodableList{{}, 1, 2.5, QStringLiteral("x"), EncodableList{EncodableList{}}},
        EncodableMap{{QString(), 1}, {QString::fromUtf8("ключ"), EncodableMap{}}},
        everyKind(),
        nested(StandardCodec::maxDepth),
    };
    for (const EncodableValue &value : cases) {
        SCOPED_TRACE(::testing::PrintToString(value));
        QString error;
        const auto decoded = StandardCodec::decode(StandardCodec::encode(value), &error);
        ASSERT_TRUE(decoded.has_value()) << error.toStdString();
        EXPECT_EQ(*decoded, value);
        EXPECT_EQ(decoded->type(), value.type());
        // Equality takes 0.0 for -0.0 and any NaN for any other; the bits themselves must survive.
        if (value.isDouble()) {
            EXPECT_EQ(std::bit_cast<quint64>(decoded->toDouble()), std::bit_cast<quint64>(value.toDouble()));
        }
    }
}

TEST(StandardCodec, SmallNumbersStayShort)
{
    // One tag byte plus the number in groups of seven bits: -1 and 63 need one group, while 64
    // bits need ten, which makes 11 bytes.
    EXPECT_EQ(StandardCodec::encode(-1).size(), 2);
    EXPECT_EQ(StandardCodec::encode(63).size(), 2);
    EXPECT_EQ(StandardCodec::encode(std::numeric_limits<qint64>::min()).size(), 11);
}

TEST(StandardCodec, RejectsMalformedBytesWithAReason)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    // One-item lists, one level more than allowed, closed by a null. Nothing else is wrong with
    // these bytes, so only the depth limit can reject them.
    const QByteArray tooDeep = QByteArray("\x07\x01").repeated(StandardCodec::maxDepth + 1) + '\0';
    // Counts are checked against the bytes that remain: the map claims two entries, which need at
    // least a key length and a value tag each, so 4 bytes where 2 are left. In the overlong
    // number, nine bytes carry 63 bits and the tenth may add only one more, but 2 sets the bit
    // after it. Literals containing zeros pass their length, and the one ending in "abc" is split
    // so that the hex escape does not swallow the letters.
    const Case cases[] = {
        {"empty", QByteArray(), "unexpected end"},
        {"unknown tag", QByteArray("\x7f"), "unknown value tag 127"},
        {"short double", QByteArray("\x04\x01\x02", 3), "double needs 8 bytes"},
        {"string past the end", QByteArray("\x05\x0a" "abc"), "cannot fit"},
        {"huge list count", QByteArray("\x07\xff\xff\xff\xff\xff\xff\xff\xff\x7f"), "cannot fit"},
        {"huge map count", QByteArray("\x08\x02\x00\x00", 4), "cannot fit"},
        {"varint over 64 bits", QByteArray("\x03\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02"), "overflows"},
        {"unfinished varint", QByteArray("\x03\x80"), "unexpected end"},
        {"invalid UTF-8", QByteArray("\x05\x02\xc3\x28"), "not valid UTF-8"},
        {"character cut short", QByteArray("\x05\x01\xc3"), "not valid UTF-8"},
        {"invalid map key", QByteArray("\x08\x01\x01\xff\x00", 5), "map key is not valid UTF-8"},
        {"list shorter than its count", QByteArray("\x07\x02\x05\x00", 4), "unexpected end"},
        {"trailing bytes", QByteArray("\x00\x00", 2), "1 unexpected bytes after the end"},
        {"nested too deep", tooDeep, "nested deeper than"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(StandardCodec::decode(c.bytes, &error).has_value());
        EXPECT_TRUE(error.startsWith(QStringLiteral("malformed message at byte"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

TEST(StandardCodec, SurvivesTruncatedAndCorruptedMessages)
{
    const QByteArray valid = StandardCodec::encode(everyKind());
    // Every shorter prefix must fail, because the outer map states its count up front and a cut
    // always leaves something owed. The full length is left out, as it decodes.
    for (qsizetype length = 0; length < valid.size(); ++length) {
        SCOPED_TRACE(length);
        QString error;
        EXPECT_FALSE(StandardCodec::decode(valid.left(length), &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }

    // Fixed seed: the same corruptions every run. Each one either decodes or explains why not.
    QRandomGenerator random(20261215);
    for (int round = 0; round < 2000; ++round) {
        QByteArray corrupted = valid;
        // Changes one to three bytes, since bounded(3) gives 0 to 2. A byte may be replaced by
        // itself, so some rounds leave the message intact.
        for (int flips = 1 + random.bounded(3); flips > 0; --flips)
            corrupted[random.bounded(corrupted.size())] = static_cast<char>(random.bounded(256));
        QString error;
        const auto decoded = StandardCodec::decode(corrupted, &error);
        // Comparing two booleans for inequality demands exactly one of them: a value with no
        // error, or an error with no value.
        EXPECT_NE(decoded.has_value(), !error.isEmpty()) << corrupted.toHex().toStdString();
    }
}

TEST(StandardCodec, RoundTripsCallsAndAnswers)
{
    // The last call shows that the codec accepts an empty method name.
    const MethodCall calls[] = {
        {QStringLiteral("savePreviousApp"), {}},
        {QStringLiteral("launchAtStartupSetEnabled"), EncodableMap{{QStringLiteral("setEnabledValue"), true}}},
        {QString(), everyKind()},
    };
    for (const MethodCall &call : calls) {
        SCOPED_TRACE(call.method.toStdString());
        const auto decoded = StandardCodec::decodeMethodCall(StandardCodec::encodeMethodCall(call));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, call);
    }

    const MethodResult results[] = {
        MethodResult::success(),
        MethodResult::success(everyKind()),
        MethodResult::failure({QStringLiteral("SM_ERROR"), QString::fromUtf8("Opération refusée"), EncodableMap{{QStringLiteral("status"), 3}}}),
        MethodResult::failure({QStringLiteral("INVALID_ARGS"), QString(), {}}),
        MethodResult::notImplemented(),
    };
    for (const MethodResult &result : results) {
        SCOPED_TRACE(::testing::PrintToString(result));
        const auto decoded = StandardCodec::decodeResult(StandardCodec::encodeResult(result));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, result);
    }
}

TEST(StandardCodec, RejectsCallsAndAnswersOfTheWrongShape)
{
    QString error;
    // Both parts are valid values, so only the type of the first can be the reason for refusal.
    EXPECT_FALSE(StandardCodec::decodeMethodCall(StandardCodec::encode(42) + StandardCodec::encode({}), &error));
    EXPECT_TRUE(error.contains(QLatin1String("method name is not a string"))) << error.toStdString();
    // A call without arguments still has to carry an encoded null; the name alone counts as cut
    // off.
    EXPECT_FALSE(StandardCodec::decodeMethodCall(StandardCodec::encode(QStringLiteral("start")), &error));
    EXPECT_TRUE(error.contains(QLatin1String("unexpected end"))) << error.toStdString();
    EXPECT_FALSE(StandardCodec::decodeResult(QByteArray("\x02\x00", 2), &error));
    EXPECT_TRUE(error.contains(QLatin1String("unknown answer envelope 2"))) << error.toStdString();
    // An error answer is the byte 1 followed by code, message and details. Here the code is a
    // number, while the rest is well formed.
    EXPECT_FALSE(StandardCodec::decodeResult('\x01' + StandardCodec::encode(7) + StandardCodec::encode(QString()) + StandardCodec::encode({}), &error));
    EXPECT_TRUE(error.contains(QLatin1String("error code is not a string"))) << error.toStdString();
}
