#include "data/securestore/keychainsecurestore.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>
#include <optional>

namespace quillon {

namespace {

struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString value;
};

template<typename Job>
QCoro::Task<JobOutcome> run(Job *job)
{
    // Kept until the coroutine has resumed: QCoro resumes through a call queued on the job, and
    // a job deleting itself once finished may be gone before that call runs (a deferred
    // delete can be delivered first), which leaves the coroutine waiting for ever.
    job->setAutoDelete(false);
    const std::unique_ptr<Job, void (*)(Job *)> owner(job, [](Job *finished) { finished->deleteLater(); });
    job->setInsecureFallback(false);
    // Connected before the start: a job may finish inside start() itself.
    auto outcome = std::make_shared<std::optional<JobOutcome>>();
    QObject::connect(job, &QKeychain::Job::finished, job, [job, outcome] {
        JobOutcome finished{job->error(), job->errorString(), {}};
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            finished.value = job->textData();
        *outcome = std::move(finished);
    });
    job->start();
    if (!*outcome)
        co_await qCoro(static_cast<QKeychain::Job *>(job), &QKeychain::Job::finished);
    co_return **outcome;
}

[[noreturn]] void fail(const QString &action, const QString &key, const JobOutcome &outcome)
{
    throw SecureStoreException(QStringLiteral("%1 %2 failed: %3 (%4)")
                                   .arg(action, key, outcome.errorText)
                                   .arg(int(outcome.error)));
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const JobOutcome outcome = co_await run(job);
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        fail(QStringLiteral("Reading"), key, outcome);
    co_return outcome.value;
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError)
        fail(QStringLiteral("Writing"), key, outcome);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const JobOutcome outcome = co_await run(job);
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail(QStringLiteral("Deleting"), key, outcome);
}

} // namespace quillon
