#pragma once

#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementstrategy.h"
#include "core/telemetry/telemetryevents.h"
#include "core/utils/clock.h"
#include "presentation/enhancement/funerrormessages.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quillon {

/// Everything the enhancement view does: it owns the conversation, runs one round after
/// another through the strategy, holds the answers to the model's questions, and hands the
/// chosen result to whoever opened it. The view only binds to it and forwards input.
class EnhancementModalController final : public QObject
{
    Q_OBJECT

    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    /// The phase's name ("loading", "questions", "comparison", "error") for bindings in QML,
    /// which cannot reach lower-case enumerators.
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY phaseChanged)
    Q_PROPERTY(QVariantList questions READ questionsForView NOTIFY questionsChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(QString originalText READ originalText NOTIFY resultChanged)
    Q_PROPERTY(QString enhancedText READ enhancedText NOTIFY resultChanged)
    Q_PROPERTY(int originalCharCount READ originalCharCount NOTIFY resultChanged)
    Q_PROPERTY(int enhancedCharCount READ enhancedCharCount NOTIFY resultChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorChanged)
    Q_PROPERTY(QString actionableErrorTitle READ actionableErrorTitle NOTIFY errorChanged)
    Q_PROPERTY(bool hasFunMessage READ hasFunMessage NOTIFY errorChanged)
    Q_PROPERTY(QString funEmoji READ funEmoji NOTIFY errorChanged)
    Q_PROPERTY(QString funTitle READ funTitle NOTIFY errorChanged)
    Q_PROPERTY(QString funBody READ funBody NOTIFY errorChanged)
    Q_PROPERTY(QString errorViewTitle READ errorViewTitle NOTIFY errorChanged)
    Q_PROPERTY(QString errorViewBody READ errorViewBody NOTIFY errorChanged)
    /// Whether asking the model again can help the failure shown: a text too long for it stays so.
    Q_PROPERTY(bool offersTryAgain READ offersTryAgain NOTIFY errorChanged)
    /// Whether the failure shown leads to the model's settings: no model could be loaded.
    Q_PROPERTY(bool offersModelSettings READ offersModelSettings NOTIFY errorChanged)
    Q_PROPERTY(bool offersAcceptAndSave READ offersAcceptAndSave CONSTANT)
    Q_PROPERTY(QVariantList footerHints READ footerHints NOTIFY phaseChanged)

public:
    enum class Phase { loading, questions, comparison, error };
    Q_ENUM(Phase)

    /// What the opener decides: what closing, accepting and saving mean.
    struct Handlers
    {
        std::function<void()> close;
        std::function<void(const QString &enhanced)> accept;
        std::function<void(const QString &enhanced)> saveToLibrary;
        /// Only openers that can paste and save at once give one.
        std::function<void(const QString &enhanced)> acceptAndSave;
        /// Leaves for the settings' model section; only openers that can show it give one.
        std::function<void()> openModelSettings;
    };

    struct Services
    {
        /// Read at every round, so a model swapped meanwhile is used by the next one.
        std::function<std::shared_ptr<EnhancementStrategy>()> strategy;
        std::function<void(const EnhancementTelemetryEvent &)> recordTelemetry;
        /// The installed model's id, none when no model is installed.
        std::function<std::optional<QString>()> installedModelId;
        std::shared_ptr<const Clock> clock;
        std::function<void(const QString &)> copyToClipboard;
        std::function<void(const QString &)> showInfoToast;
        FunErrorMessages funMessages;
    };

    EnhancementModalController(QString textToEnhance, Handlers handlers, Services services,
                               QObject *parent = nullptr);
    /// Cancels a round still running: nobody is left to read it.
    ~EnhancementModalController() override;

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] QString phaseName() const;
    [[nodiscard]] QString loadingText() const;
    [[nodiscard]] const EnhanceConversation &conversation() const { return m_conversation; }
    [[nodiscard]] const QList<ClarifyingQuestion> &currentQuestions() const { return m_questions; }
    /// One map per question: "id", "question" and "placeholder".
    [[nodiscard]] QVariantList questionsForView() const;
    [[nodiscard]] const std::optional<EnhancementResult> &result() const { return m_result; }
    [[nodiscard]] bool hasResult() const { return m_result.has_value(); }
    [[nodiscard]] QString originalText() const;
    [[nodiscard]] QString enhancedText() const;
    /// Lengths in UTF-16 code units, as the comparison columns show them.
    [[nodiscard]] int originalCharCount() const { return int(originalText().size()); }
    [[nodiscard]] int enhancedCharCount() const { return int(enhancedText().size()); }
    [[nodiscard]] QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    [[nodiscard]] QString actionableErrorTitle() const { return m_actionableErrorTitle.value_or(QString()); }
    [[nodiscard]] const std::optional<FunErrorMessage> &funMessage() const { return m_funMessage; }
    [[nodiscard]] bool hasFunMessage() const { return m_funMessage.has_value(); }
    [[nodiscard]] QString funEmoji() const { return m_funMessage ? m_funMessage->emoji : QString(); }
    [[nodiscard]] QString funTitle() const { return m_funMessage ? m_funMessage->title : QString(); }
    [[nodiscard]] QString funBody() const { return m_funMessage ? m_funMessage->body : QString(); }
    /// What the error view without a fun message shows as its title and explanation.
    [[nodiscard]] QString errorViewTitle() const;
    [[nodiscard]] QString errorViewBody() const;
    [[nodiscard]] bool offersTryAgain() const { return m_remedy != ErrorRemedy::shorterText; }
    [[nodiscard]] bool offersModelSettings() const
    {
        return m_remedy == ErrorRemedy::modelSettings && bool(m_handlers.openModelSettings);
    }
    [[nodiscard]] bool offersAcceptAndSave() const { return bool(m_handlers.acceptAndSave); }
    /// The key hints under the view: maps with "key", "label" and "side" ("left" or "right").
    [[nodiscard]] QVariantList footerHints() const;
    [[nodiscard]] bool isClosed() const { return m_closed; }

    /// The view calls this after its first frame; later calls do nothing.
    Q_INVOKABLE void start();
    Q_INVOKABLE [[nodiscard]] QString answer(const QString &questionId) const;
    Q_INVOKABLE void setAnswer(const QString &questionId, const QString &text);
    Q_INVOKABLE void submitAnswers();
    /// "Just enhance it".
    Q_INVOKABLE void skipQuestions();
    Q_INVOKABLE void tryAgain();
    /// "Open Settings".
    Q_INVOKABLE void openModelSettings();
    Q_INVOKABLE void copyOriginal() { copyToClipboard(originalText()); }
    Q_INVOKABLE void copyEnhanced() { copyToClipboard(enhancedText()); }
    /// "Back", "Reject" and Escape.
    Q_INVOKABLE void requestClose();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void saveToLibrary();
    /// A key press the focused child did not take; true when the view handled it.
    /// Ctrl plays the part Cmd plays on a Mac.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat);
    /// The opener took the view down (closed it, or replaced it with another): a round still
    /// running is cancelled, so the model is free for the next one at once.
    void markClosed();

    /// 0 for blank text, otherwise the number of white-space separated pieces.
    [[nodiscard]] static int approxTokenCount(const QString &text);

Q_SIGNALS:
    void phaseChanged();
    void questionsChanged();
    void resultChanged();
    void errorChanged();
    /// The view moves focus: to the first answer field, or to the "Accept" button.
    void focusFirstAnswerRequested();
    void focusAcceptRequested();

private:
    /// What the user can do about the failure shown, besides closing.
    enum class ErrorRemedy { tryAgain, modelSettings, shorterText };

    QCoro::Task<> runRound(bool force);
    /// The completion event, counting the words of what the model wrote.
    void recordCompletion(const QString &modelOutput);
    /// A fun message hides the message; without one the view shows it, under the actionable
    /// title or a general one.
    void showError(const QString &message, std::optional<QString> actionableTitle,
                   std::optional<FunErrorMessage> funMessage, ErrorRemedy remedy = ErrorRemedy::tryAgain);
    void setupQuestions(const QList<ClarifyingQuestion> &questions);
    void disposeAnswers();
    void copyToClipboard(const QString &text);
    void emitEvent(const EnhancementTelemetryEvent &event);
    [[nodiscard]] QString modelId() const;
    void setPhase(Phase phase);

    Handlers m_handlers;
    Services m_services;
    EnhanceConversation m_conversation;
    QDateTime m_openedAt;
    Phase m_phase = Phase::loading;
    QList<ClarifyingQuestion> m_questions;
    QHash<QString, QString> m_answers;
    std::optional<EnhancementResult> m_result;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_actionableErrorTitle;
    std::optional<FunErrorMessage> m_funMessage;
    ErrorRemedy m_remedy = ErrorRemedy::tryAgain;
    /// Whether the latest round was told to finish; "Try Again" repeats it as it was.
    bool m_roundForced = false;
    bool m_started = false;
    bool m_closed = false;
    std::stop_source m_stopRounds;
};

} // namespace quillon
