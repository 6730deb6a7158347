/*
 * Runs an enhancement as a small state machine: each round enters the loading phase, passes the
 * conversation to the strategy and ends in questions, a comparison or an error. The first round
 * comes from start(); answering, skipping and retrying begin the later ones, and each of these
 * checks the phase first, so none can begin while a round is loading. Answers are added to the
 * conversation before the next round reads it. Failures of the strategy arrive as values, so one
 * place decides what the user sees. Closing or destroying the controller requests a stop, and a
 * round that resumes afterwards drops its outcome.
 */
#include "presentation/enhancement/enhancementmodalcontroller.h"

#include "core/errors/detachedtask.h"
#include "core/inference/inferenceerrors.h"
#include "presentation/enhancement/inferenceexceptionmapping.h"

#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QVariantMap>

namespace quillon {

namespace {

/// The model gets three rounds of questions; the fourth call must finish.
constexpr int kMaxAskRounds = 3;

/// What one round produced: the model's step, or the failure the user will read.
using StepOutcome = std::variant<EnhanceStep, ApiException>;

// Turns whatever the strategy throws into an ApiException value, so runRound() needs no try block
// of its own. The arguments are taken by value because this coroutine can still be suspended when
// the controller is destroyed; the shared pointer keeps the strategy alive until the step ends.
QCoro::Task<StepOutcome> invokeStep(std::shared_ptr<EnhancementStrategy> strategy, EnhanceConversation conversation,
                                    bool forceFinal, std::stop_token cancel)
{
    try {
        // Thrown inside the try block, so a missing strategy takes the same route to the error
        // view as a failed step.
        if (!strategy)
            throw ApiException(QStringLiteral("No enhancement strategy"),
                               QStringLiteral("Enhancement failed. Please try again."));
        EnhanceStep step = co_await strategy->step(std::move(conversation), forceFinal, std::move(cancel));
        co_return StepOutcome(std::move(step));
    } catch (...) {
        co_return StepOutcome(mapInferenceException(std::current_exception()));
    }
}

// Tells whether the stored exception is a Failure or derives from it. An exception_ptr reveals its
// type only by being rethrown, and rethrowing a null one is undefined, hence the check first.
template <typename Failure>
bool holds(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Failure &) {
        return true;
    } catch (...) {
        return false;
    }
}

/// What the error view says when the model's reply held nothing to show.
QString unusableReplyMessage(const QString &reason)
{
    if (reason == fallbackreason::noJson)
        return QStringLiteral("The local model stopped before it finished the prompt. Please try again.");
    if (reason == fallbackreason::decodeError)
        return QStringLiteral("The local model's reply could not be read. Please try again.");
    if (reason == fallbackreason::emptyQuestions)
        return QStringLiteral("The local model asked an empty question. Please try again.");
    if (reason == fallbackreason::askWhenForced)
        return QStringLiteral("The local model asked more questions instead of finishing. Please try again.");
    // Any reason not named above ends here, so a new one still gets a readable message.
    return QStringLiteral("The local model returned no prompt. Please try again.");
}

QVariantMap hint(const QString &key, const QString &label, const QString &side)
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("label"), label}, {QStringLiteral("side"), side}};
}

} // namespace

// The opening time is read through m_services, not the parameter, which has been moved from by
// then. This relies on m_services being declared before m_openedAt, and on a clock being given.
EnhancementModalController::EnhancementModalController(QString textToEnhance, Handlers handlers, Services services,
                                                       QObject *parent)
    : QObject(parent),
      m_handlers(std::move(handlers)),
      m_services(std::move(services)),
      m_conversation(std::move(textToEnhance)),
      m_openedAt(m_services.clock->now())
{
}

EnhancementModalController::~EnhancementModalController()
{
    m_stopRounds.request_stop();
}

QString EnhancementModalController::phaseName() const
{
    // The enumerators' own spelling is what the view receives, so renaming one changes the string
    // its bindings compare with.
    return QString::fromLatin1(QMetaEnum::fromType<Phase>().valueToKey(int(m_phase)));
}

QString EnhancementModalController::loadingText() const
{
    // Still 0 when the very first round is retried, so the user sees the first text again.
    return m_conversation.roundCount() == 0 ? QStringLiteral("Enhancing your prompt...")
                                            : QStringLiteral("Thinking about your answers...");
}

QVariantList EnhancementModalController::questionsForView() const
{
    QVariantList list;
    for (const ClarifyingQuestion &question : m_questions) {
        list.append(QVariantMap{{QStringLiteral("id"), question.id},
                                {QStringLiteral("question"), question.question},
                                {QStringLiteral("placeholder"),
                                 question.hint.value_or(QStringLiteral("Your answer (optional)"))}});
    }
    return list;
}

QString EnhancementModalController::originalText() const
{
    return m_result ? m_result->originalPrompt : QString();
}

QString EnhancementModalController::enhancedText() const
{
    return m_result ? m_result->enhanced : QString();
}

QString EnhancementModalController::errorViewTitle() const
{
    return m_actionableErrorTitle.value_or(QStringLiteral("Something went wrong"));
}

QString EnhancementModalController::errorViewBody() const
{
    return m_errorMessage.value_or(QStringLiteral("Please try again."));
}

// These hints describe what handleKey() does in each phase; a change to one has to be matched in
// the other.
QVariantList EnhancementModalController::footerHints() const
{
    const QString left = QStringLiteral("left");
    const QString right = QStringLiteral("right");
    switch (m_phase) {
    case Phase::comparison: {
        QVariantList hints{hint(QStringLiteral("Ctrl+S"), QStringLiteral("Save"), left),
                           hint(QStringLiteral("Esc"), QStringLiteral("Reject"), left),
                           hint(QStringLiteral("Tab"), QStringLiteral("Navigate"), right)};
        if (offersAcceptAndSave())
            hints.append(hint(QStringLiteral("Ctrl+↵"), QStringLiteral("Accept & Save"), right));
        hints.append(hint(QStringLiteral("↵"), QStringLiteral("Accept"), right));
        return hints;
    }
    case Phase::questions:
        return {hint(QStringLiteral("Esc"), QStringLiteral("Reject"), left),
                hint(QStringLiteral("Tab"), QStringLiteral("Navigate"), right),
                hint(QStringLiteral("Ctrl+↵"), QStringLiteral("Submit"), right)};
    case Phase::loading:
    case Phase::error:
        break;
    }
    return {hint(QStringLiteral("Esc"), QStringLiteral("Reject"), left)};
}

void EnhancementModalController::start()
{
    // The view's first frame may come after the opener has closed it, and then no round must
    // start.
    if (m_started || m_closed)
        return;
    m_started = true;
    startDetached(runRound(false));
}

QString EnhancementModalController::answer(const QString &questionId) const
{
    return m_answers.value(questionId);
}

void EnhancementModalController::setAnswer(const QString &questionId, const QString &text)
{
    // Only ids seeded by setupQuestions() are accepted, so late input from a field of an earlier
    // round, or after closing, adds no stray entry.
    if (m_answers.contains(questionId))
        m_answers.insert(questionId, text);
}

// Sends the answers, blank ones included, and starts the next round. With three questions and one
// left blank, the event reports 2 answered and 1 blank, and the model may ask again if rounds
// remain. With all three blank it counts as skipping, and the model is told to finish.
void EnhancementModalController::submitAnswers()
{
    if (m_phase != Phase::questions)
        return;
    QList<QuestionAnswer> answers;
    int blank = 0;
    for (const ClarifyingQuestion &question : std::as_const(m_questions)) {
        QuestionAnswer answer{question.id, m_answers.value(question.id)};
        // Checked before the move below, which leaves the answer's text unspecified.
        if (answer.isBlank())
            ++blank;
        answers.append(std::move(answer));
    }
    const bool allBlank = blank == answers.size();
    const int round = m_conversation.roundCount();
    if (allBlank)
        emitEvent(EnhanceQuestionsSkipped(modelId(), round));
    else
        emitEvent(EnhanceQuestionsAnswered(modelId(), round, int(answers.size()) - blank, blank));
    // withTurn() returns the extended conversation, so the result must be assigned before
    // runRound() copies it.
    m_conversation = m_conversation.withTurn(AnswersTurn{answers, allBlank});
    startDetached(runRound(allBlank));
}

// Unlike submitting blank fields, this sends no answers at all: anything already typed is left out
// of the conversation.
void EnhancementModalController::skipQuestions()
{
    if (m_phase != Phase::questions)
        return;
    emitEvent(EnhanceQuestionsSkipped(modelId(), m_conversation.roundCount()));
    m_conversation = m_conversation.withTurn(AnswersTurn{{}, true});
    startDetached(runRound(true));
}

// A failed round adds no turn to the conversation, so the retry sends exactly what the failed one
// sent.
void EnhancementModalController::tryAgain()
{
    // The same round again: after "Just enhance it" the model must still not ask.
    if (m_phase == Phase::error && offersTryAgain())
        startDetached(runRound(m_roundForced));
}

void EnhancementModalController::openModelSettings()
{
    // offersModelSettings() is false when the opener gave no handler, which keeps an empty
    // std::function from being called.
    if (m_phase == Phase::error && offersModelSettings())
        m_handlers.openModelSettings();
}

// Merely asks the opener. The controller counts as closed once the opener calls markClosed().
void EnhancementModalController::requestClose()
{
    if (m_handlers.close)
        m_handlers.close();
}

void EnhancementModalController::accept()
{
    if (m_result && m_handlers.accept)
        m_handlers.accept(m_result->enhanced);
}

void EnhancementModalController::saveToLibrary()
{
    if (m_result && m_handlers.saveToLibrary)
        m_handlers.saveToLibrary(m_result->enhanced);
}

// The order of the checks matters, since several share the Enter key. A result exists only from
// the comparison phase on, and no further round starts from there, so m_result stands in for a
// check of that phase.
bool EnhancementModalController::handleKey(int key, int modifiers, bool autoRepeat)
{
    // A held key must not accept or submit again and again.
    if (autoRepeat)
        return false;
    const bool ctrl = (Qt::KeyboardModifiers(modifiers) & Qt::ControlModifier) != 0;
    // Qt reports the main key as Key_Return and the one on the numeric keypad as Key_Enter.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;

    if (key == Qt::Key_Escape) {
        requestClose();
        return true;
    }
    if (enter && ctrl && m_phase == Phase::questions) {
        submitAnswers();
        return true;
    }
    if (enter && ctrl && m_result && m_handlers.acceptAndSave) {
        m_handlers.acceptAndSave(m_result->enhanced);
        return true;
    }
    // Ctrl+Enter gets here too when the opener gave no acceptAndSave handler, and then simply
    // accepts.
    if (enter && m_result) {
        accept();
        return true;
    }
    if (key == Qt::Key_S && ctrl && m_result) {
        saveToLibrary();
        return true;
    }
    return false;
}

void EnhancementModalController::markClosed()
{
    // The flag comes before the stop request: stop callbacks run inside request_stop(), and a
    // round resumed from one must already find the controller closed.
    m_closed = true;
    m_stopRounds.request_stop();
    disposeAnswers();
}

// For "  write a  poem " the trimmed text splits into "write", "a" and "poem", so the result is 3.
// Without trimming, the outer blanks would add empty pieces, and an empty text would count as one
// piece.
int EnhancementModalController::approxTokenCount(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return int(trimmed.split(whiteSpace).size());
}

QCoro::Task<> EnhancementModalController::runRound(bool force)
{
    // Runs before the first suspension, so by the time the caller gets control back the phase
    // already blocks a second submit or retry.
    setPhase(Phase::loading);
    m_errorMessage.reset();
    m_actionableErrorTitle.reset();
    m_funMessage.reset();
    m_remedy = ErrorRemedy::tryAgain;
    Q_EMIT errorChanged();

    // With 0, 1 or 2 rounds of questions behind it the model may still ask; at 3 it has to finish
    // even if the caller did not force it.
    const bool forceFinal = force || m_conversation.roundCount() >= kMaxAskRounds;
    m_roundForced = forceFinal;
    // From here the round works on locals, because the controller can be destroyed while the step
    // is suspended. Members may be touched again only after the check that follows it.
    QPointer<EnhancementModalController> self(this);
    std::shared_ptr<EnhancementStrategy> strategy = m_services.strategy ? m_services.strategy() : nullptr;
    EnhanceConversation conversation = m_conversation;
    std::stop_token cancel = m_stopRounds.get_token();
    StepOutcome outcome = co_await invokeStep(strategy, conversation, forceFinal, cancel);
    // Closed meanwhile: the round was cancelled, and what it answers belongs to nobody.
    if (!self || m_closed)
        co_return;

    if (const auto *step = std::get_if<EnhanceStep>(&outcome)) {
        if (const auto *ask = std::get_if<AskStep>(step)) {
            // The turn is added first, so the event below reads its round count from a
            // conversation that already holds these questions.
            m_conversation = m_conversation.withTurn(AskedQuestionsTurn{ask->questions});
            setupQuestions(ask->questions);
            emitEvent(EnhanceQuestionsAsked(modelId(), m_conversation.roundCount(), int(ask->questions.size())));
            setPhase(Phase::questions);
            Q_EMIT focusFirstAnswerRequested();
        } else if (const auto *finalStep = std::get_if<FinalStep>(step)) {
            recordCompletion(finalStep->enhanced);
            // The result is announced before the phase changes, so the comparison has both texts
            // when it appears.
            m_result = EnhancementResult{m_conversation.originalPrompt(), finalStep->enhanced};
            Q_EMIT resultChanged();
            setPhase(Phase::comparison);
            Q_EMIT focusAcceptRequested();
        } else {
            // Nothing in the reply is a prompt: the user gets the reason and "Try Again", never the
            // reply itself to accept.
            const auto &unusable = std::get<UnusableReply>(*step);
            emitEvent(EnhanceStepParseFallback(modelId(), unusable.reason));
            // An unusable reply still counts as a completed run, measured by the raw text the
            // model wrote.
            recordCompletion(unusable.reply);
            showError(unusableReplyMessage(unusable.reason), std::nullopt, std::nullopt);
        }
        co_return;
    }

    const auto &failure = std::get<ApiException>(outcome);
    const QString message = failure.userMessage().isEmpty() ? failure.message() : failure.userMessage();
    // The type of the inner error decides title and remedy. These two failures have a cause the
    // user can act on, so they show the real message; others get a fun message that hides it.
    if (holds<ModelNotAvailableException>(failure.innerError()))
        showError(message, QStringLiteral("No local model available"), std::nullopt, ErrorRemedy::modelSettings);
    else if (holds<PromptTooLongException>(failure.innerError()))
        showError(message, QStringLiteral("Too long for the model"), std::nullopt, ErrorRemedy::shorterText);
    else
        showError(message, std::nullopt, m_services.funMessages.getNext());
}

void EnhancementModalController::recordCompletion(const QString &modelOutput)
{
    // Measured from the opening of the view, so it includes the time the user spent answering:
    // opened at 10:00:00 and finished at 10:00:45 gives 45000, even if the model worked for only
    // ten seconds.
    const qint64 elapsedMs = m_openedAt.msecsTo(m_services.clock->now());
    emitEvent(EnhanceCompleted(modelId(), elapsedMs, approxTokenCount(modelOutput), m_conversation.roundCount()));
}

void EnhancementModalController::showError(const QString &message, std::optional<QString> actionableTitle,
                                           std::optional<FunErrorMessage> funMessage, ErrorRemedy remedy)
{
    // All parts of the error are set before either signal goes out, so the view never combines a
    // new message with an old title or remedy.
    m_errorMessage = message;
    m_actionableErrorTitle = std::move(actionableTitle);
    m_funMessage = std::move(funMessage);
    m_remedy = remedy;
    Q_EMIT errorChanged();
    setPhase(Phase::error);
}

// Old answers go first, so a question that reuses an earlier id starts empty. The empty entries
// inserted here are the keys setAnswer() will accept.
void EnhancementModalController::setupQuestions(const QList<ClarifyingQuestion> &questions)
{
    disposeAnswers();
    m_questions = questions;
    for (const ClarifyingQuestion &question : questions)
        m_answers.insert(question.id, QString());
    Q_EMIT questionsChanged();
}

void EnhancementModalController::disposeAnswers()
{
    m_answers.clear();
}

void EnhancementModalController::copyToClipboard(const QString &text)
{
    if (m_services.copyToClipboard)
        m_services.copyToClipboard(text);
    // After closing, the text is still copied but no toast appears.
    if (!m_closed && m_services.showInfoToast)
        m_services.showInfoToast(QStringLiteral("Prompt copied to clipboard"));
}

void EnhancementModalController::emitEvent(const EnhancementTelemetryEvent &event)
{
    if (m_services.recordTelemetry)
        m_services.recordTelemetry(event);
}

// Asked anew for every event, so a model swapped during the conversation shows up in later events.
// A missing callback and a missing model both give "unknown".
QString EnhancementModalController::modelId() const
{
    std::optional<QString> id = m_services.installedModelId ? m_services.installedModelId() : std::nullopt;
    return id.value_or(QStringLiteral("unknown"));
}

void EnhancementModalController::setPhase(Phase phase)
{
    // The controller begins in the loading phase, so its first round sends no phaseChanged.
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

} // namespace quillon
