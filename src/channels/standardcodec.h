#pragma once

#include "channels/encodablevalue.h"
#include "channels/methodresult.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillon::channels {

/// The binary form in which values, calls and answers cross the messenger.
///
/// A value is a one-byte tag followed by its payload: integers as zigzag varints, doubles as their
/// 8 IEEE bytes (little-endian, so NaN payloads survive), strings as a varint byte count and UTF-8,
/// bytes likewise, lists and maps as a varint count and their items (map keys are bare strings).
/// A call is the method name as a string value followed by the argument value. An answer is empty
/// for not-implemented, 0x00 and the value for success, or 0x01 and the code, message and details
/// values for an error.
///
/// Decoding never trusts its input: a truncated, oversized, unknown, badly nested or non-UTF-8
/// part, or bytes left over at the end, give no result and an error saying what and where.
class StandardCodec final
{
public:
    StandardCodec() = delete;

    /// Nesting deeper than this is refused when decoding, so hostile input cannot exhaust the stack.
    static constexpr int maxDepth = 256;

    [[nodiscard]] static QByteArray encode(const EncodableValue &value);
    [[nodiscard]] static std::optional<EncodableValue> decode(const QByteArray &bytes, QString *error = nullptr);

    [[nodiscard]] static QByteArray encodeMethodCall(const MethodCall &call);
    [[nodiscard]] static std::optional<MethodCall> decodeMethodCall(const QByteArray &bytes, QString *error = nullptr);

    [[nodiscard]] static QByteArray encodeResult(const MethodResult &result);
    [[nodiscard]] static std::optional<MethodResult> decodeResult(const QByteArray &bytes, QString *error = nullptr);
};

} // namespace quillon::channels
