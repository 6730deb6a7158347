#pragma once

#include "core/inference/llamasession.h"
#include "core/inference/modelengine.h"

#include <QString>

#include <functional>
#include <memory>

namespace quillon {

class LlamaThread;

/// The fixed instructions whose processed prefixes each loaded model keeps.
struct InstructionPrefixOptions
{
    std::vector<LlamaSession::FixedInstruction> instructions;
    /// Where the processed prefixes are saved between runs; empty keeps them in memory only.
    QString directory;
    /// Runs on the llama.cpp thread once a loaded model's prefixes are ready.
    std::function<void()> onReady;
};

/// Loads GGUF files with llama.cpp on its worker thread. Each handle is a LlamaSession: the
/// model, its one context and that context's cache. After a load, the instruction prefixes of
/// the fixed system messages are readied in the background (PrefixWarmup).
class LlamaCppModelEngine final : public ModelEngine
{
public:
    /// threads: what llama.cpp computes with; one per core unless given.
    explicit LlamaCppModelEngine(std::shared_ptr<LlamaThread> thread, int threads = 0,
                                 InstructionPrefixOptions prefixes = {},
                                 LlamaSession::WeightKernels kernels = LlamaSession::WeightKernels::fastest);

    [[nodiscard]] QCoro::Task<std::shared_ptr<ModelHandle>> load(InstalledModel model) override;
    /// std::invalid_argument for a handle this engine did not make.
    [[nodiscard]] QCoro::Task<void> unload(std::shared_ptr<ModelHandle> handle) override;

private:
    std::shared_ptr<LlamaThread> m_thread;
    int m_threads;
    InstructionPrefixOptions m_prefixes;
    LlamaSession::WeightKernels m_kernels;
};

} // namespace quillon
