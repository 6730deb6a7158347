/*
 * Builds the texts of the application's exceptions and turns a caught exception_ptr into a
 * description; toString() takes its prefix from the virtual typeName(), so subtypes need not
 * repeat it.
 */
#include "core/errors/appexception.h"

namespace quillon {

AppException::AppException(QString message, QString userMessage, std::exception_ptr innerError)
    : m_message(std::move(message))
    , m_userMessage(std::move(userMessage))
    , m_innerError(std::move(innerError))
{
}

QString AppException::toString() const
{
    return typeName() + QStringLiteral(": ") + m_message;
}

const char *AppException::what() const noexcept
{
    // The bytes stay in m_what because the caller gets a bare pointer; the next what() call on
    // this object replaces them.
    m_what = toString().toUtf8();
    return m_what.constData();
}

ValidationException::ValidationException(QString message, QString userMessage, std::optional<QString> field)
    : AppException(std::move(message), std::move(userMessage))
    , m_field(std::move(field))
{
}

QString ValidationException::toString() const
{
    QString text = AppException::toString();
    if (m_field)
        text += QStringLiteral(" (field: ") + *m_field + QLatin1Char(')');
    return text;
}

QString describeError(const std::exception_ptr &error)
{
    // Rethrowing a null pointer is undefined, so that case must be answered first.
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace quillon
