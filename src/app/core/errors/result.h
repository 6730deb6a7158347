/*
 * Holds either a value or a shared, immutable error in one variant, where index 0 is the value and
 * index 1 the error. The static factories choose the alternative and the accessors read it back.
 * For Result<void> a std::monostate takes the value's place, so the same storage and equality
 * serve both cases.
 */
#pragma once

#include "core/errors/appexception.h"

#include <QDebug>
#include <QHashFunctions>
#include <QString>

#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillon {

/// The outcome of a library operation: a value, or the AppException that explains why not.
/// Two failures are equal only when they carry the very same error object.
template<typename T = void>
class Result
{
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Error = std::shared_ptr<const AppException>;

public:
    static Result success() requires std::is_void_v<T> { return Result(std::monostate{}); }
    static Result success(Value value) requires(!std::is_void_v<T>) { return Result(std::move(value)); }
    // E is deduced from the static type of the argument, so a ValidationException passed through
    // an AppException reference would be cut down to its base.
    template<typename E>
    static Result failure(E error) requires std::is_base_of_v<AppException, E>
    {
        return Result(Error(std::make_shared<const E>(std::move(error))));
    }
    // Shares the error object, so what errorPointer() returns can be handed on to a Result of
    // another type without a copy. It must not be null, since error() dereferences it.
    static Result failure(Error error) { return Result(std::move(error)); }

    [[nodiscard]] bool isSuccess() const { return m_state.index() == 0; }
    [[nodiscard]] bool isFailure() const { return !isSuccess(); }
    // std::get throws std::bad_variant_access when this is called on a failure; error() does the
    // same on a success.
    [[nodiscard]] const Value &value() const { return std::get<0>(m_state); }
    [[nodiscard]] const AppException &error() const { return *std::get<1>(m_state); }
    [[nodiscard]] const Error &errorPointer() const { return std::get<1>(m_state); }

    /// Calls onFailure with the error or onSuccess with the value (nothing for Result<void>).
    template<typename OnFailure, typename OnSuccess>
    auto fold(OnFailure &&onFailure, OnSuccess &&onSuccess) const
    {
        // The return type is deduced from both branches, so the two callbacks must return the same
        // type.
        if (isFailure())
            return onFailure(error());
        if constexpr (std::is_void_v<T>)
            return onSuccess();
        else
            return onSuccess(value());
    }

    /// "Success(<value>)" or "Failure(<error>)".
    [[nodiscard]] QString toString() const
    {
        if (isFailure())
            return QStringLiteral("Failure(") + error().toString() + QLatin1Char(')');
        if constexpr (std::is_void_v<T>) {
            return QStringLiteral("Success(null)");
        } else if constexpr (std::is_convertible_v<T, QString>) {
            return QStringLiteral("Success(") + QString(value()) + QLatin1Char(')');
        } else {
            QString text;
            // The temporary QDebug is gone at the end of this statement, so text is complete when
            // it is read below.
            QDebug(&text).noquote().nospace() << value();
            return QStringLiteral("Success(") + text + QLatin1Char(')');
        }
    }

    friend bool operator==(const Result &a, const Result &b) { return a.m_state == b.m_state; }

    friend size_t qHash(const Result &r, size_t seed = 0) noexcept
    {
        // Hashes the address to match equality, which compares the shared pointers and not the
        // messages.
        if (r.isFailure())
            return qHash(r.errorPointer().get(), seed);
        if constexpr (std::is_void_v<T>)
            return seed;
        else
            return qHash(r.value(), seed);
    }

private:
    explicit Result(Value value) : m_state(std::in_place_index<0>, std::move(value)) {}
    explicit Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    std::variant<Value, Error> m_state;
};

} // namespace quillon
