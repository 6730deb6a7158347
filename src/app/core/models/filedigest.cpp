#include "core/models/filedigest.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <stdexcept>

namespace quillon {

namespace {

QString digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0)
            throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        if (read == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

QCoro::Task<QString> sha256OfFile(QString path)
{
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> digest = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        try {
            promise->addResult(digestOf(path));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    QString result = co_await digest;
    co_return result;
}

} // namespace quillon
