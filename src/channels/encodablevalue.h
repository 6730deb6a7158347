#pragma once

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <optional>
#include <type_traits>
#include <variant>

namespace quillon::channels {

class EncodableValue;

using EncodableList = QList<EncodableValue>;
/// Keys are always strings: every map the two sides exchange is keyed by name.
using EncodableMap = QMap<QString, EncodableValue>;

/// One value that can cross a method channel: null, bool, 64-bit integer, double, string, bytes,
/// or a list or string-keyed map of such values. Nothing else crosses, so neither side can hold
/// a reference into the other.
class EncodableValue final
{
public:
    enum class Type { Null, Bool, Int, Double, String, Bytes, List, Map };

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool value) : m_value(value) {}
    /// Every integer becomes a 64-bit one; unsigned 64-bit values are left out because they may not fit.
    template<typename I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>
                 && (std::is_signed_v<I> || sizeof(I) < sizeof(qint64)))
    EncodableValue(I value) : m_value(static_cast<qint64>(value))
    {
    }
    EncodableValue(double value) : m_value(value) {}
    EncodableValue(QString value) : m_value(std::move(value)) {}
    /// UTF-8 text, so that a literal is a string rather than a pointer turned into a bool.
    EncodableValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    EncodableValue(QByteArray bytes) : m_value(std::move(bytes)) {}
    EncodableValue(EncodableList list) : m_value(std::move(list)) {}
    EncodableValue(EncodableMap map) : m_value(std::move(map)) {}
    /// Any other pointer would silently become a bool.
    template<typename T>
    EncodableValue(T *) = delete;

    /// Converts a QVariant made only of standard values (QVariantList, QStringList, QVariantMap and
    /// QVariantHash count as list and map). Anything else, such as a QDateTime or a QObject*,
    /// gives no value and, when asked for, an error naming the offending type and where it sits.
    [[nodiscard]] static std::optional<EncodableValue> fromVariant(const QVariant &variant, QString *error = nullptr);
    /// Null becomes an invalid QVariant, lists QVariantList, maps QVariantMap, integers qint64.
    [[nodiscard]] QVariant toVariant() const;

    [[nodiscard]] Type type() const { return static_cast<Type>(m_value.index()); }
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }
    [[nodiscard]] bool isBool() const { return type() == Type::Bool; }
    [[nodiscard]] bool isInt() const { return type() == Type::Int; }
    [[nodiscard]] bool isDouble() const { return type() == Type::Double; }
    [[nodiscard]] bool isString() const { return type() == Type::String; }
    [[nodiscard]] bool isBytes() const { return type() == Type::Bytes; }
    [[nodiscard]] bool isList() const { return type() == Type::List; }
    [[nodiscard]] bool isMap() const { return type() == Type::Map; }

    // The getters do not convert between kinds: a value of another kind gives the fallback.
    [[nodiscard]] bool toBool(bool fallback = false) const { return get<bool>(fallback); }
    [[nodiscard]] qint64 toInt(qint64 fallback = 0) const { return get<qint64>(fallback); }
    [[nodiscard]] double toDouble(double fallback = 0.0) const { return get<double>(fallback); }
    [[nodiscard]] QString toString(const QString &fallback = {}) const { return get<QString>(fallback); }
    [[nodiscard]] QByteArray toBytes() const { return get<QByteArray>({}); }
    [[nodiscard]] EncodableList toList() const { return get<EncodableList>({}); }
    [[nodiscard]] EncodableMap toMap() const { return get<EncodableMap>({}); }
    /// The entry under key of a map; null when this is not a map or has no such key.
    [[nodiscard]] EncodableValue value(const QString &key) const;

    /// NaN equals NaN here, so that every value equals its own copy and its decoded form.
    friend bool operator==(const EncodableValue &a, const EncodableValue &b);

private:
    template<typename T>
    [[nodiscard]] T get(const T &fallback) const
    {
        const T *held = std::get_if<T>(&m_value);
        return held ? *held : fallback;
    }

    // Alternatives in the order of Type, which type() relies on.
    std::variant<std::monostate, bool, qint64, double, QString, QByteArray, EncodableList, EncodableMap> m_value;
};

/// Readable form for logs: null, true, 42, 1.5, "text", bytes(3: 0a0b0c), [..], {"key": ..}.
QDebug operator<<(QDebug debug, const EncodableValue &value);

} // namespace quillon::channels
