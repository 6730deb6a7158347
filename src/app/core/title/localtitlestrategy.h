#pragma once

#include "core/inference/inferencerunner.h"
#include "core/inference/modelloader.h"
#include "core/title/titlegeneration.h"
#include "core/title/titlestrategy.h"

#include <chrono>
#include <memory>

namespace quillon {

/// Titles from the local model: one turn under the title grammar, cleaned by normaliseTitle.
/// A reply with nothing usable left fails with InferenceErrorException ("model returned an
/// empty title"); loader and runner errors propagate unchanged.
class LocalTitleStrategy final : public TitleStrategy
{
public:
    LocalTitleStrategy(std::shared_ptr<ModelLoader> modelLoader, std::shared_ptr<InferenceRunner> runner,
                       std::chrono::milliseconds timeout = titleTimeout);

    [[nodiscard]] QCoro::Task<QString> generateTitle(QString content) override;

private:
    std::shared_ptr<ModelLoader> m_modelLoader;
    std::shared_ptr<InferenceRunner> m_runner;
    std::chrono::milliseconds m_timeout;
};

} // namespace quillon
