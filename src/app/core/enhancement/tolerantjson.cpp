/*
 * Decodes JSON by recursive descent over a single forward cursor, m_pos, that the parse methods
 * share. parseValue() looks at the next character and hands over to the method for that kind of
 * value; objects and arrays call it again for their members. An empty optional means failure and
 * is passed straight up without backtracking, so the cursor means nothing after one. A Decoder
 * therefore serves one document() call.
 */
#include "core/enhancement/tolerantjson.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quillon {

namespace {

// Far deeper than any reply; only there so hostile nesting cannot exhaust the stack.
constexpr int maxDepth = 256;

class Decoder
{
public:
    explicit Decoder(QStringView text)
        : m_text(text)
    {
    }

    std::optional<QJsonValue> document()
    {
        std::optional<QJsonValue> value = parseValue(0);
        // Trailing white space goes first, so "{} " passes while "{} x" still has text left and is
        // refused.
        skipWhiteSpace();
        if (!value || m_pos != m_text.size())
            return std::nullopt;
        return value;
    }

private:
    [[nodiscard]] bool atEnd() const { return m_pos >= m_text.size(); }
    // The null QChar given at the end matches no character the parser looks for, so callers may
    // peek without testing atEnd() first.
    [[nodiscard]] QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    void skipWhiteSpace()
    {
        while (!atEnd() && QStringView(u" \t\n\r").contains(peek()))
            ++m_pos;
    }

    bool consume(QChar expected)
    {
        if (atEnd() || peek() != expected)
            return false;
        ++m_pos;
        return true;
    }

    // Does not check what follows the word: "truex" yields true here and fails in the caller,
    // which finds "x" where a comma, a bracket or the end must be.
    bool consumeWord(QStringView word)
    {
        if (!m_text.mid(m_pos).startsWith(word))
            return false;
        m_pos += word.size();
        return true;
    }

    // The outermost value has depth 0 and each container adds one, so 257 nested arrays pass if
    // the innermost is empty, while a value inside that one is refused.
    std::optional<QJsonValue> parseValue(int depth)
    {
        if (depth > maxDepth)
            return std::nullopt;
        skipWhiteSpace();
        const QChar c = peek();
        if (c == u'{')
            return parseObject(depth);
        if (c == u'[')
            return parseArray(depth);
        if (c == u'"') {
            std::optional<QString> text = parseString();
            if (!text)
                return std::nullopt;
            return QJsonValue(*text);
        }
        if (consumeWord(u"true"))
            return QJsonValue(true);
        if (consumeWord(u"false"))
            return QJsonValue(false);
        if (consumeWord(u"null"))
            return QJsonValue(QJsonValue::Null);
        return parseNumber();
    }

    // Expects the cursor on the opening brace, which parseValue() has seen. A repeated key keeps
    // its last value, because insert() overwrites.
    std::optional<QJsonValue> parseObject(int depth)
    {
        ++m_pos;
        QJsonObject object;
        skipWhiteSpace();
        if (consume(u'}'))
            return QJsonValue(object);
        while (true) {
            skipWhiteSpace();
            // After a comma a key must follow, so {"a":1,} fails here at the closing brace.
            if (peek() != u'"')
                return std::nullopt;
            std::optional<QString> key = parseString();
            skipWhiteSpace();
            if (!key || !consume(u':'))
                return std::nullopt;
            std::optional<QJsonValue> value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            object.insert(*key, *value);
            skipWhiteSpace();
            if (consume(u'}'))
                return QJsonValue(object);
            if (!consume(u','))
                return std::nullopt;
        }
    }

    std::optional<QJsonValue> parseArray(int depth)
    {
        ++m_pos;
        QJsonArray array;
        skipWhiteSpace();
        if (consume(u']'))
            return QJsonValue(array);
        while (true) {
            // In [1,] the closing bracket reaches parseValue(), which tries it as a number and
            // fails.
            std::optional<QJsonValue> value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            array.append(*value);
            skipWhiteSpace();
            if (consume(u']'))
                return QJsonValue(array);
            if (!consume(u','))
                return std::nullopt;
        }
    }

    // Expects the cursor on the opening quote; text that ends before the closing quote gives none.
    std::optional<QString> parseString()
    {
        ++m_pos;
        QString out;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == u'"')
                return out;
            if (c != u'\\') {
                // Raw control characters are kept: the grammar lets the model write them.
                out += c;
                continue;
            }
            if (atEnd())
                return std::nullopt;
            const QChar e = m_text.at(m_pos++);
            switch (e.unicode()) {
            case u'b':
                out += u'\b';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            case u'u': {
                if (m_pos + 4 > m_text.size())
                    return std::nullopt;
                bool ok = false;
                const ushort unit = m_text.mid(m_pos, 4).toUShort(&ok, 16);
                // toUShort() alone would also take "0x41", which is no valid JSON escape.
                if (!ok || !isHex(m_text.mid(m_pos, 4)))
                    return std::nullopt;
                // Each escape adds one UTF-16 unit, so a surrogate pair written as two escapes
                // joins up in the output without special handling.
                out += QChar(unit);
                m_pos += 4;
                break;
            }
            default:
                // '"', '\\' and '/' by the JSON rules; any other escaped character (which the
                // grammar admits) stands for itself.
                out += e;
                break;
            }
        }
        return std::nullopt;
    }

    static bool isHex(QStringView digits)
    {
        return std::all_of(digits.begin(), digits.end(), [](QChar d) {
            return (d >= u'0' && d <= u'9') || (d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F');
        });
    }

    bool skipDigits()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9')
            ++m_pos;
        return m_pos > start;
    }

    std::optional<QJsonValue> parseNumber()
    {
        const qsizetype start = m_pos;
        consume(u'-');
        // A leading zero ends the integer part: of "012" only "0" is read, and the caller refuses
        // the rest.
        if (!consume(u'0') && !(peek() >= u'1' && peek() <= u'9' && skipDigits()))
            return std::nullopt;
        if (consume(u'.') && !skipDigits())
            return std::nullopt;
        if (consume(u'e') || consume(u'E')) {
            if (!consume(u'+'))
                consume(u'-');
            if (!skipDigits())
                return std::nullopt;
        }
        bool ok = false;
        const double number = m_text.mid(start, m_pos - start).toDouble(&ok);
        // "1e400" overflows a double and is refused here rather than becoming infinity.
        if (!ok)
            return std::nullopt;
        return QJsonValue(number);
    }

    QStringView m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::optional<QJsonValue> decodeTolerantJson(QStringView text)
{
    return Decoder(text).document();
}

} // namespace quillon
