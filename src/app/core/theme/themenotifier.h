#pragma once

#include "core/theme/appthemeoption.h"

#include <QObject>

namespace quillon {

class PreferencesService;

/// Holds the chosen appearance option for the life of the process.
class ThemeNotifier final : public QObject
{
    Q_OBJECT

public:
    /// Starts from the stored option (or what the earlier theme keys map to); with no
    /// preferences, or nothing stored, starts at system. preferences, when given, must outlive
    /// the notifier.
    explicit ThemeNotifier(PreferencesService *preferences = nullptr, QObject *parent = nullptr);

    [[nodiscard]] AppThemeOption option() const { return m_option; }

    /// Makes option current at once, then stores its id under "theme_option". The legacy keys
    /// are left alone. Throws PreferencesWriteException when the store refuses the write; the
    /// option stays current for this run either way.
    void setTheme(AppThemeOption option);

Q_SIGNALS:
    /// Only on a real change.
    void optionChanged(quillon::AppThemeOption option);

private:
    PreferencesService *m_preferences;
    AppThemeOption m_option;
};

} // namespace quillon
