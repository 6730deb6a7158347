#include "core/inference/llamacppmodelengine.h"

#include "core/inference/llamasession.h"
#include "core/inference/llamathread.h"
#include "core/inference/prefixwarmup.h"

#include <QCoroFuture>

#include <stdexcept>

namespace quillon {

namespace {

// Plain functions build the jobs: g++ 12 destroys a coroutine's by-value parameters twice when
// they are moved into a lambda capture.
QFuture<std::shared_ptr<ModelHandle>> startLoad(LlamaThread &thread, QString path, int threads,
                                                InstructionPrefixOptions prefixes, LlamaSession::WeightKernels kernels)
{
    return thread.submit<std::shared_ptr<ModelHandle>>(
        [&thread, path = std::move(path), threads, prefixes = std::move(prefixes),
         kernels]() -> std::shared_ptr<ModelHandle> {
            // Taken before the load: a write while llama.cpp reads the file leaves the prefixes
            // made from it under an identity that no longer matches the file.
            QByteArray modelFile = modelFileIdentity(path);
            std::shared_ptr<LlamaSession> session = LlamaSession::load(path, threads, prefixes.instructions, kernels);
            if (!prefixes.instructions.empty()) {
                auto store = prefixes.directory.isEmpty()
                                 ? nullptr
                                 : std::make_shared<const InstructionPrefixStore>(prefixes.directory);
                PrefixWarmup::start(thread, session, std::move(modelFile), std::move(store), prefixes.onReady);
            }
            return session;
        });
}

QFuture<void> startRelease(LlamaThread &thread, std::shared_ptr<LlamaSession> session)
{
    return thread.submit<void>([session = std::move(session)] { session->release(); });
}

} // namespace

// Zero or a negative thread count selects the default, which is at least 1.
LlamaCppModelEngine::LlamaCppModelEngine(std::shared_ptr<LlamaThread> thread, int threads,
                                         InstructionPrefixOptions prefixes, LlamaSession::WeightKernels kernels)
    : m_thread(std::move(thread))
    , m_threads(threads > 0 ? threads : LlamaSession::defaultThreadCount())
    , m_prefixes(std::move(prefixes))
    , m_kernels(kernels)
{
}

QCoro::Task<std::shared_ptr<ModelHandle>> LlamaCppModelEngine::load(InstalledModel model)
{
    // The options are copied into the job because later loads need them again, and the job holds
    // no pointer to the engine.
    QFuture<std::shared_ptr<ModelHandle>> loading = startLoad(*m_thread, model.installPath, m_threads, m_prefixes, m_kernels);
    std::shared_ptr<ModelHandle> handle = co_await loading;
    co_return handle;
}

QCoro::Task<void> LlamaCppModelEngine::unload(std::shared_ptr<ModelHandle> handle)
{
    // A null handle also fails this cast and is refused. Unloading the same session twice does no
    // harm: the second release finds nothing left to free.
    std::shared_ptr<LlamaSession> session = std::dynamic_pointer_cast<LlamaSession>(handle);
    if (!session)
        throw std::invalid_argument("the model handle was not made by the llama.cpp engine");
    // Queued behind any turn still running on it, so the context is never freed under a turn.
    QFuture<void> releasing = startRelease(*m_thread, std::move(session));
    co_await releasing;
}

} // namespace quillon
