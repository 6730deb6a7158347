#pragma once

#include "core/inference/instructionprefixstore.h"

#include <QCryptographicHash>
#include <QFile>

#include <functional>
#include <memory>

namespace quillon {

class LlamaSession;
class LlamaThread;

/// Readies a freshly loaded model's instruction prefixes in the background, as jobs on the
/// llama.cpp thread so turns go in between: digests the model file a slice at a time, then for
/// each prefix restores the saved one when it is valid for this model, build and text, or
/// processes it and saves it when the state is worth its size on disk.
class PrefixWarmup final : public std::enable_shared_from_this<PrefixWarmup>
{
public:
    /// A saved state larger than this share of the model file is not kept on disk: reading it
    /// back would cost about what processing the instruction costs on the models that large.
    static constexpr double largestSavedShareOfModel = 0.1;

    /// Queues the first job. onDone, if given, runs on the llama.cpp thread when every prefix is
    /// held (or the session went away).
    static void start(LlamaThread &thread, const std::shared_ptr<LlamaSession> &session, const QString &modelPath,
                      std::shared_ptr<const InstructionPrefixStore> store, std::function<void()> onDone = {});

private:
    PrefixWarmup(LlamaThread &thread, const std::shared_ptr<LlamaSession> &session, const QString &modelPath,
                 std::shared_ptr<const InstructionPrefixStore> store, std::function<void()> onDone);

    void post();
    void step();
    void digestSlice();
    void readyPrefix(LlamaSession &session, size_t index);

    LlamaThread &m_thread;
    std::weak_ptr<LlamaSession> m_session;
    std::shared_ptr<const InstructionPrefixStore> m_store;
    std::function<void()> m_onDone;
    QFile m_model;
    qint64 m_modelBytes = 0;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    QByteArray m_modelDigest;
    size_t m_nextPrefix = 0;
};

} // namespace quillon
