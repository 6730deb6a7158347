#pragma once

#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancestep.h"
#include "core/inference/inferencerunner.h"
#include "core/inference/modelloader.h"

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <stop_token>

namespace quillon {

/// Runs one round of an enhancement: the conversation so far in, the model's next step out.
class EnhancementStrategy
{
public:
    virtual ~EnhancementStrategy() = default;

    /// forceFinal tells the model it must finish: the step is then never an AskStep. A stop
    /// requested on cancel abandons the round: the model's turn ends early and the step fails.
    [[nodiscard]] virtual QCoro::Task<EnhanceStep> step(EnhanceConversation conversation, bool forceFinal,
                                                        std::stop_token cancel) = 0;
};

/// Enhancement on the local model. Questions already asked in an earlier round are dropped;
/// when none is left, the round is rerun once with the order to finish, so the user never
/// sees a question twice. Loader and runner errors propagate to the caller.
class LocalEnhancementStrategy final : public EnhancementStrategy
{
public:
    LocalEnhancementStrategy(std::shared_ptr<ModelLoader> modelLoader, std::shared_ptr<InferenceRunner> runner,
                             std::chrono::milliseconds timeout);

    [[nodiscard]] QCoro::Task<EnhanceStep> step(EnhanceConversation conversation, bool forceFinal,
                                                std::stop_token cancel) override;

private:
    [[nodiscard]] QCoro::Task<EnhanceStep> runOnce(const EnhanceConversation &conversation, bool forceFinal,
                                                   const std::stop_token &cancel);

    std::shared_ptr<ModelLoader> m_modelLoader;
    std::shared_ptr<InferenceRunner> m_runner;
    std::chrono::milliseconds m_timeout;
};

} // namespace quillon
