/*
 * Hashes on Qt's global thread pool, carrying the digest or exception back to the awaiting
 * coroutine through a promise.
 */
#include "core/models/filedigest.h"

#include "core/models/sha256.h"

#include <QCoroFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace quillon {

QCoro::Task<QString> sha256OfFileInBackground(QString path)
{
    // QPromise cannot be copied; shared ownership lets the lambda capture it by value.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> digest = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        try {
            promise->addResult(sha256OfFile(path));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Reached after success and failure alike: the co_await below resumes only once the future
        // finishes.
        promise->finish();
    });
    QString result = co_await digest;
    co_return result;
}

} // namespace quillon
