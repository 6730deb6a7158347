/*
 * Converts values, method calls and answers to compact tagged bytes and back. Encoding appends to
 * one byte array, with writeValue calling itself for the contents of lists and maps. Decoding runs
 * through a Reader that holds a position and the first error; once it has failed, later reads fail
 * too, so the decode functions can read part after part without checking each one. They end in
 * finish, which yields the result only if no read failed and no bytes are left over. Writer and
 * reader must agree on the order of the parts.
 */
#include "channels/standardcodec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <bit>
#include <cstring>

namespace quillon::channels {

namespace {

// Tags are part of every message ever encoded: append new ones, never renumber.
enum Tag : quint8 {
    TagNull = 0,
    TagTrue = 1,
    TagFalse = 2,
    TagInt = 3,
    TagDouble = 4,
    TagString = 5,
    TagBytes = 6,
    TagList = 7,
    TagMap = 8,
};

// First byte of a non-empty answer. Not-implemented has no entry because it is sent as an empty
// message.
enum Envelope : quint8 { EnvelopeSuccess = 0, EnvelopeError = 1 };

// Writes seven bits per byte, lowest first, with the high bit set on each byte but the last. 300
// becomes 0xAC 0x02: its low seven bits are 0x2C, plus 0x80, and 300 >> 7 is 2. Zero still takes
// one byte.
void writeVarint(QByteArray &out, quint64 value)
{
    while (value >= 0x80) {
        out.append(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(static_cast<char>(value));
}

// The length counts bytes, not characters, so text must already be UTF-8 when it gets here.
void writeSized(QByteArray &out, const QByteArray &bytes)
{
    writeVarint(out, static_cast<quint64>(bytes.size()));
    out.append(bytes);
}

void writeValue(QByteArray &out, const EncodableValue &value)
{
    switch (value.type()) {
    case EncodableValue::Type::Null:
        out.append(static_cast<char>(TagNull));
        break;
    case EncodableValue::Type::Bool:
        out.append(static_cast<char>(value.toBool() ? TagTrue : TagFalse));
        break;
    case EncodableValue::Type::Int: {
        // Zigzag keeps small negative numbers as short as small positive ones.
        const auto n = static_cast<quint64>(value.toInt());
        out.append(static_cast<char>(TagInt));
        // The right-hand side is all ones for a negative number and zero otherwise, so 1 becomes
        // 2, -1 becomes 1 and -3 becomes 5. Unsigned arithmetic keeps the shift well defined for
        // the whole 64-bit range.
        writeVarint(out, (n << 1) ^ (0 - (n >> 63)));
        break;
    }
    case EncodableValue::Type::Double: {
        char raw[8];
        // Copies the bit pattern in a fixed byte order, so the bytes do not depend on the host's
        // endianness.
        qToLittleEndian(std::bit_cast<quint64>(value.toDouble()), raw);
        out.append(static_cast<char>(TagDouble));
        out.append(raw, sizeof raw);
        break;
    }
    case EncodableValue::Type::String:
        out.append(static_cast<char>(TagString));
        writeSized(out, value.toString().toUtf8());
        break;
    case EncodableValue::Type::Bytes:
        out.append(static_cast<char>(TagBytes));
        writeSized(out, value.toBytes());
        break;
    case EncodableValue::Type::List: {
        const EncodableList list = value.toList();
        out.append(static_cast<char>(TagList));
        writeVarint(out, static_cast<quint64>(list.size()));
        for (const EncodableValue &item : list)
            writeValue(out, item);
        break;
    }
    case EncodableValue::Type::Map: {
        // QMap iterates in key order, so the order of insertion does not affect the bytes.
        const EncodableMap map = value.toMap();
        out.append(static_cast<char>(TagMap));
        writeVarint(out, static_cast<quint64>(map.size()));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // The key carries no tag, unlike a string value, so the reader must fetch it with
            // readUtf8 and not readValue.
            writeSized(out, it.key().toUtf8());
            writeValue(out, it.value());
        }
        break;
    }
    }
}

/// Reads from untrusted bytes; the first problem is kept and every later read fails.
class Reader final
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    // The error text doubles as the failure flag. It is never empty after fail, which puts its own
    // prefix before the reason.
    [[nodiscard]] bool failed() const { return !m_error.isEmpty(); }
    [[nodiscard]] bool atEnd() const { return m_pos == m_bytes.size(); }
    [[nodiscard]] qsizetype remaining() const { return m_bytes.size() - m_pos; }

    bool fail(const QString &reason)
    {
        // Later failures are often consequences of the first, so they do not replace it. The
        // result is false in either case, which lets a caller write return fail(..).
        if (m_error.isEmpty())
            m_error = QStringLiteral("malformed message at byte %1 of %2: %3").arg(m_pos).arg(m_bytes.size()).arg(reason);
        return false;
    }

    [[nodiscard]] QString error() const { return m_error; }

    bool readByte(quint8 &byte)
    {
        if (failed())
            return false;
        if (atEnd())
            return fail(QStringLiteral("unexpected end"));
        byte = static_cast<quint8>(m_bytes.at(m_pos++));
        return true;
    }

    // Reverses writeVarint: 0xAC 0x02 gives 0x2C | (2 << 7), which is 300. Padded forms are
    // accepted too, so 0x80 0x00 reads as 0.
    bool readVarint(quint64 &value)
    {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            quint8 byte = 0;
            if (!readByte(byte))
                return false;
            // Shift 63 belongs to the tenth byte, where only one bit of the result is left. Just 0
            // and 1 fit; a larger byte, including one that asks for an eleventh, is refused.
            if (shift == 63 && byte > 1)
                return fail(QStringLiteral("varint overflows 64 bits"));
            value |= static_cast<quint64>(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return true;
        }
        return fail(QStringLiteral("varint longer than 10 bytes"));
    }

    /// A count of items that each take at least minItemBytes, checked against what is left
    /// before anything is allocated for them.
    bool readCount(qsizetype &count, qsizetype minItemBytes, const char *what)
    {
        quint64 raw = 0;
        if (!readVarint(raw))
            return false;
        // Dividing the bytes left avoids the overflow that multiplying a huge count could cause.
        // With 5 bytes left and 2 per item, a count of 3 is refused because 5 / 2 is 2. Passing
        // this check also means the count fits qsizetype.
        if (raw > static_cast<quint64>(remaining() / minItemBytes))
            return fail(QStringLiteral("%1 of length %2 cannot fit in the %3 bytes left").arg(QLatin1String(what)).arg(raw).arg(remaining()));
        count = static_cast<qsizetype>(raw);
        return true;
    }

    bool readSized(QByteArray &bytes, const char *what)
    {
        qsizetype size = 0;
        if (!readCount(size, 1, what))
            return false;
        // readCount has checked size against the bytes left, so the position cannot pass the end.
        bytes = m_bytes.mid(m_pos, size);
        m_pos += size;
        return true;
    }

    bool readUtf8(QString &text, const char *what)
    {
        QByteArray raw;
        if (!readSized(raw, what))
            return false;
        // Stateless: a string ending inside a character is an error, not a wait for more bytes.
        // ConvertInitialBom: a leading U+FEFF belongs to the text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        text = decoder.decode(raw);
        // The decoder does not stop at invalid input but records it, so the check comes after
        // decoding. The position in the error is the end of the text, as readSized has already
        // moved past it.
        if (decoder.hasError())
            return fail(QStringLiteral("%1 is not valid UTF-8").arg(QLatin1String(what)));
        return true;
    }

    // Assigns value only on success; lists and maps are built in locals first. Depth is 0 for an
    // outermost value and grows by one per container, so a value inside 256 lists is still read
    // and one inside 257 is refused.
    bool readValue(EncodableValue &value, int depth)
    {
        if (depth > StandardCodec::maxDepth)
            return fail(QStringLiteral("nested deeper than %1 levels").arg(StandardCodec::maxDepth));
        quint8 tag = 0;
        if (!readByte(tag))
            return false;
        switch (tag) {
        case TagNull:
            value = EncodableValue();
            return true;
        case TagTrue:
        case TagFalse:
            value = EncodableValue(tag == TagTrue);
            return true;
        case TagInt: {
            quint64 zigzag = 0;
            if (!readVarint(zigzag))
                return false;
            // Undoes the zigzag: the lowest bit is the sign. 5 gives 2 with all bits flipped,
            // which is -3, while 4 gives 2.
            value = EncodableValue(static_cast<qint64>((zigzag >> 1) ^ (0 - (zigzag & 1))));
            return true;
        }
        case TagDouble: {
            // The read below takes 8 bytes from a raw pointer without a bounds check of its own,
            // so the length must be checked first.
            if (remaining() < 8)
                return fail(QStringLiteral("double needs 8 bytes, %1 left").arg(remaining()));
            value = EncodableValue(std::bit_cast<double>(qFromLittleEndian<quint64>(m_bytes.constData() + m_pos)));
            m_pos += 8;
            return true;
        }
        case TagString: {
            QString text;
            if (!readUtf8(text, "string"))
                return false;
            value = EncodableValue(std::move(text));
            return true;
        }
        case TagBytes: {
            QByteArray bytes;
            if (!readSized(bytes, "bytes"))
                return false;
            value = EncodableValue(std::move(bytes));
            return true;
        }
        case TagList: {
            qsizetype count = 0;
            // Each item has at least a tag byte, so the reserve below cannot ask for more items
            // than there are bytes left.
            if (!readCount(count, 1, "list"))
                return false;
            EncodableList list;
            list.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                EncodableValue item;
                if (!readValue(item, depth + 1))
                    return false;
                list.append(std::move(item));
            }
            value = EncodableValue(std::move(list));
            return true;
        }
        case TagMap: {
            qsizetype count = 0;
            // Each entry has at least a key length and a value tag.
            if (!readCount(count, 2, "map"))
                return false;
            EncodableMap map;
            for (qsizetype i = 0; i < count; ++i) {
                QString key;
                EncodableValue item;
                if (!readUtf8(key, "map key") || !readValue(item, depth + 1))
                    return false;
                // A repeated key is not an error; the last entry replaces the earlier one.
                map.insert(key, std::move(item));
            }
            value = EncodableValue(std::move(map));
            return true;
        }
        default:
            // Steps back over the tag, so the error gives the tag's own position.
            --m_pos;
            return fail(QStringLiteral("unknown value tag %1").arg(tag));
        }
    }

    // Leftover bytes count as a failure, but an earlier error is kept.
    bool expectEnd()
    {
        if (!failed() && !atEnd())
            return fail(QStringLiteral("%1 unexpected bytes after the end").arg(remaining()));
        return !failed();
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
    QString m_error;
};

// The caller builds its result even after a failed read; here it is discarded in favour of the
// reader's error.
template<typename T>
std::optional<T> finish(Reader &reader, T result, QString *error)
{
    if (reader.expectEnd())
        return result;
    if (error)
        *error = reader.error();
    return std::nullopt;
}

} // namespace

QByteArray StandardCodec::encode(const EncodableValue &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

std::optional<EncodableValue> StandardCodec::decode(const QByteArray &bytes, QString *error)
{
    Reader reader(bytes);
    EncodableValue value;
    // The return value can be ignored because the reader remembers the failure and finish checks
    // for it.
    reader.readValue(value, 0);
    return finish(reader, std::move(value), error);
}

QByteArray StandardCodec::encodeMethodCall(const MethodCall &call)
{
    QByteArray out;
    // The method name converts to a string value, so it is written with a tag, which lets the
    // decoder check its type.
    writeValue(out, call.method);
    writeValue(out, call.arguments);
    return out;
}

std::optional<MethodCall> StandardCodec::decodeMethodCall(const QByteArray &bytes, QString *error)
{
    Reader reader(bytes);
    EncodableValue method;
    MethodCall call;
    // The type is checked only after a successful read; otherwise the value is still null and the
    // check would say nothing about the input.
    if (reader.readValue(method, 0) && !method.isString())
        reader.fail(QStringLiteral("the method name is not a string"));
    // Gives an empty string when the value is not a string, in which case finish discards the call
    // anyway.
    call.method = method.toString();
    reader.readValue(call.arguments, 0);
    return finish(reader, std::move(call), error);
}

QByteArray StandardCodec::encodeResult(const MethodResult &result)
{
    QByteArray out;
    if (result.isSuccess()) {
        out.append(static_cast<char>(EnvelopeSuccess));
        writeValue(out, result.value());
    } else if (result.isError()) {
        out.append(static_cast<char>(EnvelopeError));
        writeValue(out, result.error().code);
        writeValue(out, result.error().message);
        writeValue(out, result.error().details);
    }
    // Neither branch runs for not-implemented, so the array stays empty, which is how that outcome
    // is encoded.
    return out;
}

std::optional<MethodResult> StandardCodec::decodeResult(const QByteArray &bytes, QString *error)
{
    // Has to come before any read, because the reader would report an empty message as an
    // unexpected end.
    if (bytes.isEmpty())
        return MethodResult::notImplemented();
    Reader reader(bytes);
    quint8 envelope = 0;
    reader.readByte(envelope);
    if (envelope == EnvelopeSuccess) {
        EncodableValue value;
        reader.readValue(value, 0);
        return finish(reader, MethodResult::success(std::move(value)), error);
    }
    if (envelope != EnvelopeError) {
        reader.fail(QStringLiteral("unknown answer envelope %1").arg(envelope));
        // The not-implemented result only fills the parameter; after the fail above, finish
        // returns no value.
        return finish(reader, MethodResult::notImplemented(), error);
    }
    EncodableValue code;
    EncodableValue message;
    ChannelError channelError;
    if (reader.readValue(code, 0) && !code.isString())
        reader.fail(QStringLiteral("the error code is not a string"));
    // A null message is accepted and becomes an empty string below, whereas the code must be a
    // string.
    if (reader.readValue(message, 0) && !message.isString() && !message.isNull())
        reader.fail(QStringLiteral("the error message is not a string"));
    // Code, message and details are read in the order encodeResult writes them; changing one side
    // alone would break decoding.
    reader.readValue(channelError.details, 0);
    channelError.code = code.toString();
    channelError.message = message.toString();
    return finish(reader, MethodResult::failure(std::move(channelError)), error);
}

} // namespace quillon::channels
