/*
 * Walks a session's instruction prefixes by index, one posted job at a time: a step readies one
 * prefix, advances the index and posts the next step behind whatever was queued meanwhile. The
 * pending job's shared pointer keeps the object alive between steps, while the session is held
 * weakly and looked up anew in each. A prefix that fails with an ordinary exception is logged and
 * skipped, not retried.
 */
#include "core/inference/prefixwarmup.h"

#include "core/inference/llamasession.h"
#include "core/inference/llamathread.h"

#include <QDebug>

namespace quillon {

void PrefixWarmup::start(LlamaThread &thread, const std::shared_ptr<LlamaSession> &session, QByteArray modelFile,
                         std::shared_ptr<const InstructionPrefixStore> store, std::function<void()> onDone)
{
    // post() calls shared_from_this(), which throws unless a shared_ptr already owns the object.
    std::shared_ptr<PrefixWarmup> warmup(
        new PrefixWarmup(thread, session, std::move(modelFile), std::move(store), std::move(onDone)));
    warmup->post();
}

// m_store is declared before m_modelFile, so modelFile is tested before it is moved from; swapping
// the declarations would break that test.
PrefixWarmup::PrefixWarmup(LlamaThread &thread, const std::shared_ptr<LlamaSession> &session, QByteArray modelFile,
                           std::shared_ptr<const InstructionPrefixStore> store, std::function<void()> onDone)
    : m_thread(thread)
    , m_session(session)
    // Nothing to key a saved prefix on: hold the prefixes in memory only.
    , m_store(modelFile.isEmpty() ? nullptr : std::move(store))
    , m_onDone(std::move(onDone))
    , m_modelFile(std::move(modelFile))
{
}

void PrefixWarmup::post()
{
    m_thread.post([self = shared_from_this()] { self->step(); });
}

void PrefixWarmup::step()
{
    const std::shared_ptr<LlamaSession> session = m_session.lock();
    const bool gone = !session || !session->isLoaded() || m_thread.stopping();
    if (!gone && m_nextPrefix < session->instructionPrefixes().size()) {
        try {
            readyPrefix(*session, m_nextPrefix);
        } catch (const GenerationCancelled &) {
            // Cancelling ends the chain: no further step is posted and onDone does not run.
            return;
        } catch (const std::exception &e) {
            qDebug() << "instruction prefix failed (non-fatal):" << e.what();
        }
        ++m_nextPrefix;
        post();
        return;
    }
    if (m_onDone)
        m_onDone();
}

void PrefixWarmup::readyPrefix(LlamaSession &session, size_t index)
{
    const LlamaSession::InstructionPrefix &prefix = session.instructionPrefixes()[index];
    const LlamaSession::CancelCheck stopping = [this] { return m_thread.stopping(); };
    if (!m_store) {
        session.holdInstructionPrefix(index, stopping);
        return;
    }
    const InstructionPrefixKey key{m_modelFile, session.cacheIdentity(), prefix.systemMessage, prefix.userOpening};
    // Read even when a turn already made the prefix: it tells whether the file is still good.
    const std::optional<SavedInstructionPrefix> saved = m_store->load(key);
    if (saved && !prefix.held)
        session.restoreInstructionPrefix(index, saved->tokens, saved->state);
    // prefix is a reference, so held is read afresh here: if the restore did not set it, the
    // prefix is processed and saved again.
    if (saved && prefix.held)
        return;
    session.holdInstructionPrefix(index, stopping);

    SavedInstructionPrefix fresh{prefix.tokens, session.instructionPrefixState(index)};
    if (fresh.state.empty())
        return;
    // A state of exactly 1 GiB is still saved; one byte more and the key's entry is removed
    // instead.
    if (fresh.state.size() > largestSavedStateBytes) {
        m_store->remove(key);
        return;
    }
    if (!m_store->save(key, fresh))
        qDebug() << "instruction prefix failed (non-fatal): cannot write" << m_store->filePath(key);
}

} // namespace quillon
