#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace quillon {

/// Base of Quillon's own failures: a technical message for logs, a sentence for the user,
/// and optionally the error that caused it.
class AppException : public std::exception
{
public:
    AppException(QString message, QString userMessage, std::exception_ptr innerError = nullptr);

    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const QString &userMessage() const { return m_userMessage; }
    [[nodiscard]] std::exception_ptr innerError() const { return m_innerError; }

    /// "<TypeName>: <message>", plus whatever a subtype adds.
    [[nodiscard]] virtual QString toString() const;
    [[nodiscard]] const char *what() const noexcept override;

protected:
    [[nodiscard]] virtual QString typeName() const { return QStringLiteral("AppException"); }

private:
    QString m_message;
    QString m_userMessage;
    std::exception_ptr m_innerError;
    mutable QByteArray m_what;
};

class DatabaseException final : public AppException
{
public:
    using AppException::AppException;

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("DatabaseException"); }
};

class ValidationException final : public AppException
{
public:
    ValidationException(QString message, QString userMessage, std::optional<QString> field = std::nullopt);

    /// The offending input: "title" or "content".
    [[nodiscard]] const std::optional<QString> &field() const { return m_field; }
    [[nodiscard]] QString toString() const override;

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("ValidationException"); }

private:
    std::optional<QString> m_field;
};

class ApiException final : public AppException
{
public:
    using AppException::AppException;

protected:
    [[nodiscard]] QString typeName() const override { return QStringLiteral("ApiException"); }
};

/// A readable description of any error caught as std::exception_ptr, for logs and messages.
[[nodiscard]] QString describeError(const std::exception_ptr &error);

} // namespace quillon
