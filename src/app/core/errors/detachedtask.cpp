/*
 * Keeps one process-wide failure handler and passes errors to it, or to the log when it is empty.
 */
#include "core/errors/detachedtask.h"

#include "core/errors/appexception.h"

#include <QDebug>

namespace quillon {

namespace {

std::function<void(std::exception_ptr)> &failureHandler()
{
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

} // namespace

void setDetachedTaskFailureHandler(std::function<void(std::exception_ptr)> handler)
{
    failureHandler() = std::move(handler);
}

void reportDetachedTaskFailure(std::exception_ptr error) noexcept
{
    // The function is noexcept, so an exception from the handler would end the program if it left
    // this block.
    try {
        if (const auto &handler = failureHandler())
            handler(error);
        else
            qWarning().noquote() << "Uncaught error:" << describeError(error);
    } catch (...) {
    }
}

} // namespace quillon
