#pragma once

#include <QObject>

namespace quillon {

class PreferencesService;

/// Whether the user wants the floating enhance button (the cell views bind to), kept in the
/// preferences.
class ContextOverlayNotifier final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)

public:
    /// Starts from "context_overlay_enabled": on when absent or without preferences.
    explicit ContextOverlayNotifier(PreferencesService *preferences, QObject *parent = nullptr);

    [[nodiscard]] bool isEnabled() const { return m_enabled; }

    /// Flips the wish and stores it; a failed write is logged and the shown wish kept.
    Q_INVOKABLE void toggle();

Q_SIGNALS:
    void enabledChanged(bool enabled);

private:
    PreferencesService *m_preferences;
    bool m_enabled;
};

} // namespace quillon
