#pragma once

#include "core/models/installedmodel.h"

#include <QObject>

#include <exception>
#include <optional>

namespace quillon {

class PreferencesService;

/// The installed model as the rest of the application sees it: read from the preferences once,
/// then replaced by whoever installs a model. Views bind to hasModel.
class InstalledModelState final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasModel READ hasModel NOTIFY changed)

public:
    /// Without preferences there is no installed model.
    explicit InstalledModelState(PreferencesService *preferences, QObject *parent = nullptr);

    /// The installed model or none. Rethrows the preferences' decode error when the stored
    /// record could not be read, until a model is set.
    [[nodiscard]] std::optional<InstalledModel> current() const;
    /// False also when the stored record could not be read.
    [[nodiscard]] bool hasModel() const;

    void set(std::optional<InstalledModel> model);

signals:
    void changed();

private:
    std::optional<InstalledModel> m_model;
    std::exception_ptr m_readError;
};

} // namespace quillon
