#pragma once

#include <QCoroTask>
#include <QString>

namespace quillon {

/// Proposes a short title for a prompt's content.
class TitleStrategy
{
public:
    virtual ~TitleStrategy() = default;

    /// The cleaned-up title. Fails with the model services' exceptions (ModelNotAvailableException,
    /// InferenceTimeoutException, InferenceErrorException).
    [[nodiscard]] virtual QCoro::Task<QString> generateTitle(QString content) = 0;
};

/// Used while no model can be reached: every request fails with ModelNotAvailableException.
class UnavailableTitleStrategy final : public TitleStrategy
{
public:
    [[nodiscard]] QCoro::Task<QString> generateTitle(QString content) override;
};

} // namespace quillon
