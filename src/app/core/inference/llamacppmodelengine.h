#pragma once

#include "core/inference/modelengine.h"

#include <memory>

namespace quillon {

class LlamaThread;

/// Loads GGUF files with llama.cpp on its worker thread. Each handle is a LlamaSession: the
/// model, its one context and that context's cache.
class LlamaCppModelEngine final : public ModelEngine
{
public:
    /// threads: what llama.cpp computes with; one per core unless given.
    explicit LlamaCppModelEngine(std::shared_ptr<LlamaThread> thread, int threads = 0);

    [[nodiscard]] QCoro::Task<std::shared_ptr<ModelHandle>> load(InstalledModel model) override;
    /// std::invalid_argument for a handle this engine did not make.
    [[nodiscard]] QCoro::Task<void> unload(std::shared_ptr<ModelHandle> handle) override;

private:
    std::shared_ptr<LlamaThread> m_thread;
    int m_threads;
};

} // namespace quillon
