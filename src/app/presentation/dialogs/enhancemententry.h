#pragma once

#include <QCoroTask>
#include <QString>

namespace quillon {

/// The way from the save and edit dialogs' Enhance button into the enhancement view.
/// open() answers once the view can take over the dialog's form, or fails with the model
/// services' exceptions (ModelNotAvailableException and its kin).
class EnhancementEntry
{
public:
    virtual ~EnhancementEntry() = default;

    [[nodiscard]] virtual QCoro::Task<> open(QString text) = 0;
};

/// Stands in until the enhancement view exists: every request fails with
/// ModelNotAvailableException, so the dialogs say that no model can be reached.
class UnavailableEnhancementEntry final : public EnhancementEntry
{
public:
    [[nodiscard]] QCoro::Task<> open(QString text) override;
};

} // namespace quillon
