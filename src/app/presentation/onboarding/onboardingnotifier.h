#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace quillon {

class PreferencesService;

/// Where the first-run guide stands, and the texts its try-it page trades with the enhance
/// hot-key and the enhancement dialog shown over the guide.
class OnboardingNotifier final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool inProgress READ isInProgress NOTIFY statusChanged)
    /// The try-it field's text, kept in step with every edit; empty when none.
    Q_PROPERTY(QString pendingEnhanceText READ pendingEnhanceTextOrEmpty NOTIFY pendingEnhanceTextChanged)
    /// While set, the enhancement dialog covers the guide, opened on this text.
    Q_PROPERTY(QString enhanceText READ enhanceTextOrEmpty NOTIFY enhanceTextChanged)

public:
    enum class Status { notStarted, inProgress, completed };
    Q_ENUM(Status)

    /// Starts as completed when "onboarding_completed" is stored, else not started.
    /// preferences (optional) must outlive the notifier.
    explicit OnboardingNotifier(PreferencesService *preferences, QObject *parent = nullptr);

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] bool isInProgress() const { return m_status == Status::inProgress; }
    [[nodiscard]] bool isCompleted() const { return m_status == Status::completed; }

    /// First run, and the tray's replay.
    void startOnboarding();
    /// Completes only once a model is installed: a guide left before then comes back at the
    /// next show and the next start. Without preferences nothing is stored and it completes.
    void completeOnboarding();

    [[nodiscard]] const std::optional<QString> &pendingEnhanceText() const { return m_pendingEnhanceText; }
    void setPendingEnhanceText(std::optional<QString> text);
    [[nodiscard]] const std::optional<QString> &enhanceText() const { return m_enhanceText; }
    void setEnhanceText(std::optional<QString> text);
    /// What the dialog returned, until the try-it page takes it.
    [[nodiscard]] const std::optional<QString> &enhancedResult() const { return m_enhancedResult; }
    void setEnhancedResult(std::optional<QString> text);

    /// The enhance hot-key during the guide: the try-it text, unless blank, goes to the dialog.
    void enhancePendingText();

Q_SIGNALS:
    void statusChanged();
    void pendingEnhanceTextChanged();
    void enhanceTextChanged();
    void enhancedResultChanged();

private:
    [[nodiscard]] QString pendingEnhanceTextOrEmpty() const { return m_pendingEnhanceText.value_or(QString()); }
    [[nodiscard]] QString enhanceTextOrEmpty() const { return m_enhanceText.value_or(QString()); }
    void setStatus(Status status);

    PreferencesService *m_preferences;
    Status m_status;
    std::optional<QString> m_pendingEnhanceText;
    std::optional<QString> m_enhanceText;
    std::optional<QString> m_enhancedResult;
};

} // namespace quillon
