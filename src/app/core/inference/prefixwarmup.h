#pragma once

#include "core/inference/instructionprefixstore.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace quillon {

class LlamaSession;
class LlamaThread;

/// Readies a freshly loaded model's instruction prefixes in the background, one job per prefix
/// on the llama.cpp thread so turns go in between: restores the saved prefix when it is valid
/// for this model file, build and text, or processes it and saves it. The first job is queued
/// with the load, so the first turn finds the restored instruction.
class PrefixWarmup final : public std::enable_shared_from_this<PrefixWarmup>
{
public:
    /// A larger state is held in memory only. Reading a state back costs far less than
    /// processing its tokens (tens of milliseconds against seconds), so this only guards the
    /// disk, which holds one model's prefixes at a time, one file per instruction. It keeps the
    /// catalogue's largest, about half a GiB on its models without grouped-query attention,
    /// which are also the slowest to process.
    static constexpr size_t largestSavedStateBytes = size_t{1} << 30;

    /// Queues the first job. modelFile is modelFileIdentity() of the model file, taken before
    /// it was loaded; when empty nothing is read from or written to the store. onDone, if given,
    /// runs on the llama.cpp thread when every prefix is held (or the session went away).
    static void start(LlamaThread &thread, const std::shared_ptr<LlamaSession> &session, QByteArray modelFile,
                      std::shared_ptr<const InstructionPrefixStore> store, std::function<void()> onDone = {});

private:
    PrefixWarmup(LlamaThread &thread, const std::shared_ptr<LlamaSession> &session, QByteArray modelFile,
                 std::shared_ptr<const InstructionPrefixStore> store, std::function<void()> onDone);

    void post();
    void step();
    void readyPrefix(LlamaSession &session, size_t index);

    LlamaThread &m_thread;
    std::weak_ptr<LlamaSession> m_session;
    std::shared_ptr<const InstructionPrefixStore> m_store;
    std::function<void()> m_onDone;
    QByteArray m_modelFile;
    size_t m_nextPrefix = 0;
};

} // namespace quillon
