/*
 * Generates a title as a coroutine in three stages: it waits for a loaded model, runs one
 * inference turn bound by the title grammar on the trimmed content, and normalises the reply.
 */
#include "core/title/localtitlestrategy.h"

#include "core/enhancement/enhancementtexts.h"
#include "core/inference/inferenceerrors.h"
#include "core/title/titlenormaliser.h"

namespace quillon {

LocalTitleStrategy::LocalTitleStrategy(std::shared_ptr<ModelLoader> modelLoader,
                                       std::shared_ptr<InferenceRunner> runner, std::chrono::milliseconds timeout)
    : m_modelLoader(std::move(modelLoader))
    , m_runner(std::move(runner))
    , m_timeout(timeout)
{
}

QCoro::Task<QString> LocalTitleStrategy::generateTitle(QString content)
{
    const LoadedModel model = co_await m_modelLoader->requireLoaded();
    // Arguments are built before the co_await: g++ 12 can destroy temporaries made inside a
    // co_await expression twice.
    QString grammar = titleGrammar.toString();
    QString root = titleGrammarRoot.toString();
    QString instruction = titleInstruction.toString();
    QString userMessage = buildTitleUserPrompt(content.trimmed());
    // A default-constructed token has no stop state, so no stop can ever be requested through it;
    // m_timeout is the limit handed to the run.
    const std::stop_token runsToTheEnd;
    const QString reply = co_await m_runner->run(std::move(grammar), std::move(root), model.modelHandle,
                                                 std::move(instruction), m_timeout, std::move(userMessage),
                                                 runsToTheEnd);
    QString title = normaliseTitle(reply);
    // The grammar still admits replies that clean up to nothing, such as a line of spaces or a
    // bare "**".
    if (title.isEmpty())
        throw InferenceErrorException(emptyTitleMessage.toString());
    co_return title;
}

} // namespace quillon
