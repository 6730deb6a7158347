/*
 * Logs uncaught errors and sends telemetry with an error's type name, its category and the time
 * since construction. Both report methods end in record(), which does nothing until setSink() has
 * supplied a sink; the log line does not depend on it.
 */
#include "core/errors/errorreporter.h"

#include "core/errors/appexception.h"
#include "core/telemetry/telemetrysink.h"

#include <QDebug>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quillon {

namespace {

QString demangle(const char *mangled)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, so the result must go to free, not delete.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

} // namespace

ErrorReporter::ErrorReporter()
{
    m_launch.start();
}

qint64 ErrorReporter::elapsedMsSinceLaunch() const
{
    return m_launch.isValid() ? m_launch.nsecsElapsed() / 1000 / 1000 : 0;
}

QString ErrorReporter::typeName(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // e refers to a polymorphic type, so typeid gives the class that was thrown, not
        // std::exception.
        return demangle(typeid(e).name());
    } catch (...) {
        // Reached for anything not derived from std::exception; a thrown 42 comes out as "int".
        const std::type_info *type = abi::__cxa_current_exception_type();
        return type ? demangle(type->name()) : QStringLiteral("unknown");
    }
}

void ErrorReporter::reportUncaught(std::exception_ptr error) noexcept
{
    try {
        qWarning().noquote() << "Uncaught error:" << describeError(error);
        record(typeName(error), kErrorCategoryAsync);
    } catch (...) {
    }
}

void ErrorReporter::reportFrameworkError(const QString &errorType) noexcept
{
    record(errorType, kErrorCategoryFramework);
}

void ErrorReporter::record(const QString &errorType, const QString &category) noexcept
{
    if (!m_sink)
        return;
    try {
        m_sink->track(ErrorOccurred(errorType, category, elapsedMsSinceLaunch()));
    } catch (...) {
    }
}

} // namespace quillon
