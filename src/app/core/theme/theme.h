#pragma once

#include "core/theme/appthemeoption.h"
#include "core/theme/themecolors.h"

#include <QColor>
#include <QObject>
#include <QVariantList>

namespace quillon {

class SystemColorScheme;
class ThemeNotifier;

/// What views bind to for colours: the colour set on screen for the chosen option and the
/// desktop's colour scheme. Light and light-minimal always render light, dark and dark-minimal
/// always dark, and system follows the desktop. Every appearance property shares
/// colorsChanged, emitted once per real change of the set.
class Theme final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString option READ option NOTIFY optionChanged)
    Q_PROPERTY(QVariantList options READ options CONSTANT)
    Q_PROPERTY(bool isDarkMode READ isDarkMode NOTIFY colorsChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QColor background READ background NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised NOTIFY colorsChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY colorsChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY colorsChanged)
    Q_PROPERTY(QColor textHint READ textHint NOTIFY colorsChanged)
    Q_PROPERTY(QColor textDisabled READ textDisabled NOTIFY colorsChanged)
    Q_PROPERTY(QColor border READ border NOTIFY colorsChanged)
    Q_PROPERTY(QColor borderSelected READ borderSelected NOTIFY colorsChanged)
    Q_PROPERTY(QColor focus READ focus NOTIFY colorsChanged)
    Q_PROPERTY(QColor hover READ hover NOTIFY colorsChanged)
    Q_PROPERTY(QColor selected READ selected NOTIFY colorsChanged)
    Q_PROPERTY(QColor hoverSubtle READ hoverSubtle NOTIFY colorsChanged)
    Q_PROPERTY(QColor inputFill READ inputFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor buttonFill READ buttonFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor buttonBorder READ buttonBorder NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY colorsChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY colorsChanged)
    Q_PROPERTY(QColor accentSecondary READ accentSecondary NOTIFY colorsChanged)
    Q_PROPERTY(QVariantList glowColors READ glowColors NOTIFY colorsChanged)
    Q_PROPERTY(double glowOpacity READ glowOpacity NOTIFY colorsChanged)

public:
    /// Both must outlive the theme.
    Theme(ThemeNotifier *notifier, SystemColorScheme *systemScheme, QObject *parent = nullptr);

    [[nodiscard]] const ThemeColors &colors() const { return *m_colors; }
    [[nodiscard]] bool isDarkMode() const { return m_dark; }
    /// The current option's stored id.
    [[nodiscard]] QString option() const;
    /// The options in dropdown order, each a map {"id", "label"}.
    [[nodiscard]] QVariantList options() const;
    [[nodiscard]] QString fontFamily() const { return QStringLiteral("Inter"); }

    /// Chooses and stores an option by id (an unknown id chooses system). A store that
    /// refuses the write is logged: the option still applies for this run.
    Q_INVOKABLE void setOption(const QString &id);

    [[nodiscard]] QColor background() const { return m_colors->background; }
    [[nodiscard]] QColor surface() const { return m_colors->surface; }
    [[nodiscard]] QColor surfaceRaised() const { return m_colors->surfaceRaised; }
    [[nodiscard]] QColor textPrimary() const { return m_colors->textPrimary; }
    [[nodiscard]] QColor textSecondary() const { return m_colors->textSecondary; }
    [[nodiscard]] QColor textMuted() const { return m_colors->textMuted; }
    [[nodiscard]] QColor textHint() const { return m_colors->textHint; }
    [[nodiscard]] QColor textDisabled() const { return m_colors->textDisabled; }
    [[nodiscard]] QColor border() const { return m_colors->border; }
    [[nodiscard]] QColor borderSelected() const { return m_colors->borderSelected; }
    [[nodiscard]] QColor focus() const { return m_colors->focus; }
    [[nodiscard]] QColor hover() const { return m_colors->hover; }
    [[nodiscard]] QColor selected() const { return m_colors->selected; }
    [[nodiscard]] QColor hoverSubtle() const { return m_colors->hoverSubtle; }
    [[nodiscard]] QColor inputFill() const { return m_colors->inputFill; }
    [[nodiscard]] QColor buttonFill() const { return m_colors->buttonFill; }
    [[nodiscard]] QColor buttonBorder() const { return m_colors->buttonBorder; }
    [[nodiscard]] QColor shadow() const { return m_colors->shadow; }
    [[nodiscard]] QColor accent() const { return m_colors->accent; }
    [[nodiscard]] QColor onAccent() const { return m_colors->onAccent; }
    [[nodiscard]] QColor accentSecondary() const { return m_colors->accentSecondary; }
    [[nodiscard]] QVariantList glowColors() const;
    [[nodiscard]] double glowOpacity() const { return m_colors->glowOpacity; }

Q_SIGNALS:
    void colorsChanged();
    void optionChanged();

private:
    void update();

    ThemeNotifier *m_notifier;
    SystemColorScheme *m_systemScheme;
    const ThemeColors *m_colors = nullptr;
    bool m_dark = false;
};

} // namespace quillon
