#include "core/enhancement/enhancementstrategy.h"

#include "core/enhancement/enhancementtexts.h"
#include "core/enhancement/stepparser.h"

namespace quillon {

LocalEnhancementStrategy::LocalEnhancementStrategy(std::shared_ptr<ModelLoader> modelLoader,
                                                   std::shared_ptr<InferenceRunner> runner,
                                                   std::chrono::milliseconds timeout)
    : m_modelLoader(std::move(modelLoader))
    , m_runner(std::move(runner))
    , m_timeout(timeout)
{
}

QCoro::Task<EnhanceStep> LocalEnhancementStrategy::step(EnhanceConversation conversation, bool forceFinal,
                                                        std::stop_token cancel)
{
    EnhanceStep result = co_await runOnce(conversation, forceFinal, cancel);
    const auto *ask = std::get_if<AskStep>(&result);
    if (forceFinal || !ask)
        co_return result;

    QList<ClarifyingQuestion> fresh = dropAlreadyAsked(ask->questions, conversation);
    if (fresh.isEmpty()) {
        // Everything was asked before: make the model finish instead of repeating itself.
        EnhanceStep finished = co_await runOnce(conversation, true, cancel);
        co_return finished;
    }
    if (fresh.size() == ask->questions.size())
        co_return result;
    AskStep remaining{std::move(fresh)};
    co_return remaining;
}

// Taking the conversation and the token by reference is safe: they live in the frame of step,
// which awaits us.
QCoro::Task<EnhanceStep> LocalEnhancementStrategy::runOnce(const EnhanceConversation &conversation, bool forceFinal,
                                                           const std::stop_token &cancel)
{
    const LoadedModel model = co_await m_modelLoader->requireLoaded();
    // Arguments are built before the co_await: g++ 12 can destroy temporaries made inside a
    // co_await expression twice.
    QString grammar = enhancementGrammar.toString();
    // Told to finish, the model gets no way to ask: an ask then would leave the user with nothing.
    QString root = (forceFinal ? enhancementFinishRoot : enhancementGrammarRoot).toString();
    QString instruction = enhancementInstruction.toString();
    QString transcript = buildTranscript(conversation, forceFinal);
    const QString reply = co_await m_runner->run(std::move(grammar), std::move(root), model.modelHandle,
                                                 std::move(instruction), m_timeout, std::move(transcript), cancel);
    co_return parseEnhanceStep(reply, forceFinal);
}

} // namespace quillon
