#pragma once

#include <QString>

#include <optional>

namespace quillon {

/// The value of a cell fed by something asynchronous: still loading, ready, or failed.
template<typename T>
class AsyncValue
{
public:
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) { AsyncValue v; v.m_value = std::move(value); return v; }
    static AsyncValue error(QString message) { AsyncValue v; v.m_error = std::move(message); return v; }

    [[nodiscard]] bool isLoading() const { return !m_value && !m_error; }
    [[nodiscard]] bool hasValue() const { return m_value.has_value(); }
    [[nodiscard]] bool hasError() const { return m_error.has_value(); }
    [[nodiscard]] const T &value() const { return *m_value; }
    [[nodiscard]] const QString &error() const { return *m_error; }
    /// The value, or the given fallback while loading or failed.
    [[nodiscard]] T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }

    /// Carries loading and error states over to a value of another type.
    template<typename U, typename F>
    [[nodiscard]] AsyncValue<U> map(F &&transform) const
    {
        if (m_value)
            return AsyncValue<U>::data(transform(*m_value));
        if (m_error)
            return AsyncValue<U>::error(*m_error);
        return AsyncValue<U>::loading();
    }

    friend bool operator==(const AsyncValue &, const AsyncValue &) = default;

private:
    AsyncValue() = default;
    std::optional<T> m_value;
    std::optional<QString> m_error;
};

} // namespace quillon
