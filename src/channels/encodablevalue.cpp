/*
 * Converts between QVariant and the typed value the channels carry, and compares and prints such
 * values. Both conversions walk lists and maps recursively. Going in can fail, since a QVariant
 * may hold types or numbers that have no counterpart; one bad item deep inside then rejects the
 * whole value. Coming out has no failure path.
 */
#include "channels/encodablevalue.h"

#include <QMetaType>
#include <QStringList>
#include <QVariantHash>

#include <cmath>
#include <limits>

namespace quillon::channels {

namespace {

QString describeKey(const QString &key)
{
    return QStringLiteral("[\"") + key + QStringLiteral("\"]");
}

// Converts one variant, calling itself for each list item and map value. The path grows by one
// segment per level and serves only the error text: a map whose key a holds a list with a QDate as
// second item reports QDate at ["a"][1]: not a standard codec value.
std::optional<EncodableValue> convert(const QVariant &variant, const QString &path, QString *error)
{
    // The path is empty at the top level, so the " at " part is left out there. The error pointer
    // may be null when the caller needs no reason.
    const auto fail = [&](const QString &reason) -> std::optional<EncodableValue> {
        if (error) {
            const QString where = path.isEmpty() ? QString() : QStringLiteral(" at ") + path;
            *error = QString::fromUtf8(variant.metaType().name() ? variant.metaType().name() : "unknown type") + where
                     + QStringLiteral(": ") + reason;
        }
        return std::nullopt;
    };

    switch (variant.metaType().id()) {
    // An invalid QVariant has this type. A null QString inside a variant still has the type
    // QString, so it becomes a string and not Null.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return EncodableValue();
    case QMetaType::Bool:
        return EncodableValue(variant.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return EncodableValue(variant.toLongLong());
    // Unsigned long is handled here because it can be 64 bits wide and so exceed the signed range,
    // unlike the types above.
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong value = variant.toULongLong();
        // 9223372036854775807 still passes; one more fails here, where the cast below would turn
        // it into a negative number.
        if (value > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return fail(QStringLiteral("%1 does not fit in a 64-bit signed integer").arg(value));
        return EncodableValue(static_cast<qint64>(value));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return EncodableValue(variant.toDouble());
    case QMetaType::QString:
        return EncodableValue(variant.toString());
    case QMetaType::QByteArray:
        return EncodableValue(variant.toByteArray());
    case QMetaType::QStringList: {
        EncodableList list;
        for (const QString &item : variant.toStringList())
            list.append(item);
        return EncodableValue(std::move(list));
    }
    case QMetaType::QVariantList: {
        const QVariantList items = variant.toList();
        EncodableList list;
        list.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            // The innermost call has already written the error with its full path, so the levels
            // above just return nothing and leave that text alone.
            auto item = convert(items.at(i), path + QStringLiteral("[%1]").arg(i), error);
            if (!item)
                return std::nullopt;
            list.append(std::move(*item));
        }
        return EncodableValue(std::move(list));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A hash is walked through a map so that which error is reported does not depend on hash order.
        QVariantMap items;
        if (variant.metaType().id() == QMetaType::QVariantMap) {
            items = variant.toMap();
        } else {
            const QVariantHash hash = variant.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                items.insert(it.key(), it.value());
        }
        EncodableMap map;
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
            auto item = convert(it.value(), path + describeKey(it.key()), error);
            if (!item)
                return std::nullopt;
            map.insert(it.key(), std::move(*item));
        }
        return EncodableValue(std::move(map));
    }
    default:
        return fail(QStringLiteral("not a standard codec value"));
    }
}

} // namespace

std::optional<EncodableValue> EncodableValue::fromVariant(const QVariant &variant, QString *error)
{
    return convert(variant, QString(), error);
}

// A round trip keeps the content but not always the container: a QStringList comes back as a
// QVariantList, and a QVariantHash as a QVariantMap.
QVariant EncodableValue::toVariant() const
{
    switch (type()) {
    case Type::Null:
        return {};
    case Type::Bool:
        return toBool();
    case Type::Int:
        return toInt();
    case Type::Double:
        return toDouble();
    case Type::String:
        return toString();
    case Type::Bytes:
        return toBytes();
    case Type::List: {
        QVariantList list;
        for (const EncodableValue &item : std::get<EncodableList>(m_value))
            list.append(item.toVariant());
        return list;
    }
    case Type::Map: {
        QVariantMap map;
        const auto &items = std::get<EncodableMap>(m_value);
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            map.insert(it.key(), it.value().toVariant());
        return map;
    }
    }
    return {};
}

// A missing key, a key that holds Null and a value that is not a map all give Null; callers who
// must tell them apart have to look at the map itself.
EncodableValue EncodableValue::value(const QString &key) const
{
    const auto *map = std::get_if<EncodableMap>(&m_value);
    return map ? map->value(key) : EncodableValue();
}

bool operator==(const EncodableValue &a, const EncodableValue &b)
{
    // NaN differs from itself under the plain comparison, so without this case a value holding NaN
    // would not equal its own copy. Values of different types stay unequal, even Int 1 and Double
    // 1.0.
    const auto *x = std::get_if<double>(&a.m_value);
    const auto *y = std::get_if<double>(&b.m_value);
    if (x && y && std::isnan(*x) && std::isnan(*y))
        return true;
    return a.m_value == b.m_value;
}

QDebug operator<<(QDebug debug, const EncodableValue &value)
{
    // Restores the caller's spacing and quoting on return. Nested items rely on it too: a string
    // inside a map turns quoting on, and the next key, which brings its own quotation marks, would
    // otherwise be quoted twice.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    switch (value.type()) {
    case EncodableValue::Type::Null:
        debug << "null";
        break;
    case EncodableValue::Type::Bool:
        debug << (value.toBool() ? "true" : "false");
        break;
    case EncodableValue::Type::Int:
        debug << value.toInt();
        break;
    case EncodableValue::Type::Double:
        debug << value.toDouble();
        break;
    case EncodableValue::Type::String:
        debug.quote() << value.toString();
        break;
    case EncodableValue::Type::Bytes: {
        const QByteArray bytes = value.toBytes();
        // Prints the full size but at most the first 32 bytes: three bytes 1, 2, 3 give bytes(3:
        // 010203), while 40 bytes give 64 hex digits followed by two dots.
        debug << "bytes(" << bytes.size() << ": " << bytes.left(32).toHex() << (bytes.size() > 32 ? "..)" : ")");
        break;
    }
    case EncodableValue::Type::List: {
        debug << '[';
        const EncodableList list = value.toList();
        for (qsizetype i = 0; i < list.size(); ++i)
            debug << (i ? ", " : "") << list.at(i);
        debug << ']';
        break;
    }
    case EncodableValue::Type::Map: {
        debug << '{';
        const EncodableMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            debug << (it == map.cbegin() ? "" : ", ") << '"' << it.key() << "\": " << it.value();
        debug << '}';
        break;
    }
    }
    return debug;
}

} // namespace quillon::channels
