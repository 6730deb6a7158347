#include "core/inference/defaultmodelloader.h"

#include "core/inference/filesystem.h"
#include "core/inference/inferenceerrors.h"
#include "core/inference/modelengine.h"

#include <QCoroFuture>
#include <QPromise>

namespace quillon {

namespace {

// Waits for another load to end, whichever way it ends: its caller deals with its failure.
QCoro::Task<void> waitUntilSettled(QFuture<LoadedModel> outcome)
{
    try {
        co_await outcome;
    } catch (...) {
    }
}

} // namespace

// Publishes a load as the one in flight and settles its shared outcome exactly once. The
// in-flight mark is cleared before the outcome is settled, so a waiter that resumes at once
// finds the loader free; a load abandoned half-way still clears it.
class DefaultModelLoader::InFlightScope
{
public:
    InFlightScope(DefaultModelLoader &loader, LoadKind kind)
        : m_loader(loader)
    {
        m_promise.start();
        m_loader.m_inFlight = LoadInFlight{kind, m_promise.future()};
    }
    ~InFlightScope()
    {
        if (!m_settled)
            m_loader.m_inFlight.reset();
    }
    InFlightScope(const InFlightScope &) = delete;
    InFlightScope &operator=(const InFlightScope &) = delete;

    void succeed(const LoadedModel &model)
    {
        m_loader.m_inFlight.reset();
        m_settled = true;
        m_promise.addResult(model);
        m_promise.finish();
    }
    void fail(std::exception_ptr error)
    {
        m_loader.m_inFlight.reset();
        m_settled = true;
        m_promise.setException(std::move(error));
        m_promise.finish();
    }

private:
    DefaultModelLoader &m_loader;
    QPromise<LoadedModel> m_promise;
    bool m_settled = false;
};

DefaultModelLoader::DefaultModelLoader(InstalledModelReader installedModel, std::shared_ptr<Filesystem> filesystem,
                                       std::shared_ptr<ModelEngine> engine)
    : m_installedModel(std::move(installedModel))
    , m_filesystem(std::move(filesystem))
    , m_engine(std::move(engine))
{
}

DefaultModelLoader::~DefaultModelLoader() = default;

QCoro::Task<LoadedModel> DefaultModelLoader::requireLoaded()
{
    while (!m_loaded && m_inFlight) {
        const LoadInFlight flight = *m_inFlight;
        if (flight.kind == LoadKind::installed) {
            LoadedModel shared = co_await flight.outcome;
            co_return shared;
        }
        // A swap is loading another file: once it ends, something may be loaded.
        co_await waitUntilSettled(flight.outcome);
    }
    if (m_loaded) {
        LoadedModel current = *m_loaded;
        co_return current;
    }

    InFlightScope scope(*this, LoadKind::installed);
    std::optional<LoadedModel> loaded;
    try {
        loaded = co_await loadInstalled();
    } catch (...) {
        scope.fail(std::current_exception());
        throw;
    }
    m_loaded = loaded;
    scope.succeed(*loaded);
    LoadedModel result = *loaded;
    co_return result;
}

QCoro::Task<LoadedModel> DefaultModelLoader::loadInstalled()
{
    const std::optional<InstalledModel> installed = co_await m_installedModel();
    if (!installed)
        throw ModelNotAvailableException(ModelNotAvailableCause::notInstalled, std::nullopt);
    checkFile(*installed);
    std::shared_ptr<ModelHandle> handle = co_await m_engine->load(*installed);
    co_return LoadedModel{std::move(handle)};
}

QCoro::Task<void> DefaultModelLoader::swap(InstalledModel model)
{
    while (m_inFlight) {
        const QFuture<LoadedModel> running = m_inFlight->outcome;
        co_await waitUntilSettled(running);
    }

    std::optional<LoadedModel> previous;
    {
        InFlightScope scope(*this, LoadKind::swap);
        std::shared_ptr<ModelHandle> handle;
        try {
            checkFile(model);
            handle = co_await m_engine->load(model);
        } catch (...) {
            scope.fail(std::current_exception());
            throw;
        }
        previous = std::exchange(m_loaded, LoadedModel{handle});
        scope.succeed(*m_loaded);
    }
    // Both models were in memory until here; the old one goes only once the new one is in use.
    if (previous)
        co_await m_engine->unload(previous->modelHandle);
}

void DefaultModelLoader::checkFile(const InstalledModel &model) const
{
    if (!m_filesystem->fileExists(model.installPath))
        throw ModelNotAvailableException(ModelNotAvailableCause::missing, model);
    if (m_filesystem->fileSize(model.installPath) != model.bytes)
        throw ModelNotAvailableException(ModelNotAvailableCause::sizeMismatch, model);
}

} // namespace quillon
