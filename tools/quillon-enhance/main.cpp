// quillon-enhance: one prompt enhancement on any GGUF model, through the same loader, runner
// and strategy the application uses, with the timing of every model turn.
//
// Usage: quillon-enhance <model.gguf> <prompt...>
// Questions the model asks are answered on standard input, one line each; an empty line skips
// the question, and a round whose questions are all skipped is sent as a skip.

#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementstrategy.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/inference/defaultmodelloader.h"
#include "core/inference/filesystem.h"
#include "core/inference/llamacppinferencerunner.h"
#include "core/inference/llamacppmodelengine.h"
#include "core/inference/llamathread.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

using namespace quillon;

namespace {

using Clock = std::chrono::steady_clock;

// Rounds of questions after which the model is told to finish, as in the enhancement dialog.
constexpr int maxQuestionRounds = 3;

// Clock is the steady clock, so a change of the system time during a long run does not distort the
// result.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs at each turnEnded signal of the runner. Times arrive in milliseconds, and both ratios fall
// back to 0 when no generation time was measured. For example, 120 tokens in 4000 ms, 400 of them
// spent on the grammar, print as 30.0 tokens/s and 10%.
void printTurn(const GenerationStats &stats)
{
    const double seconds = stats.generationMs / 1e3;
    std::printf("  [turn] prompt %d tokens (%d from cache) in %.2f s; %d tokens generated in %.2f s (%.1f tokens/s, "
                "grammar %.0f%%)%s\n",
                stats.promptTokens, stats.reusedTokens, stats.promptMs / 1e3, stats.generatedTokens, seconds,
                seconds > 0 ? stats.generatedTokens / seconds : 0.0,
                stats.generationMs > 0 ? 100 * stats.grammarMs / stats.generationMs : 0.0,
                stats.stopped ? ", stopped" : "");
}

// Gives back one answer per question, in the order asked and tied to it by id. If one of two
// questions is answered, both are returned, the other with an empty text; only when all are empty
// is the list dropped and the round marked as skipped.
AnswersTurn askUser(const QList<ClarifyingQuestion> &questions)
{
    AnswersTurn reply;
    bool anyAnswer = false;
    for (const ClarifyingQuestion &question : questions) {
        std::printf("\n%s\n", qPrintable(question.question));
        if (question.hint)
            std::printf("  (e.g. %s)\n", qPrintable(*question.hint));
        std::printf("> ");
        // The "> " has no line end, so without the flush it could stay in the buffer while the
        // program already waits for input.
        std::fflush(stdout);
        std::string line;
        // At the end of the input the line stays empty, which counts as skipping the question.
        std::getline(std::cin, line);
        const QString answer = QString::fromStdString(line).trimmed();
        anyAnswer = anyAnswer || !answer.isEmpty();
        reply.answers.append(QuestionAnswer{question.id, answer});
    }
    if (!anyAnswer) {
        reply.answers.clear();
        reply.skipped = true;
    }
    return reply;
}

// Loads the model, then alternates between model steps and the user's answers until a final prompt
// comes; the result is the exit status. The parameters are taken by value because the coroutine
// still uses them after it has been suspended.
QCoro::Task<int> enhance(QString modelPath, QString prompt)
{
    // Engine and runner must share this one thread object, as the runner works with the model that
    // the engine loads.
    auto thread = std::make_shared<LlamaThread>();
    auto filesystem = std::make_shared<DefaultFilesystem>();
    InstalledModel model;
    model.modelId = QFileInfo(modelPath).completeBaseName();
    model.installPath = modelPath;
    model.bytes = filesystem->fileSize(modelPath);
    auto loader = std::make_shared<DefaultModelLoader>(
        [model]() -> QCoro::Task<std::optional<InstalledModel>> { co_return model; }, filesystem,
        std::make_shared<LlamaCppModelEngine>(thread));
    auto runner = std::make_shared<LlamaCppInferenceRunner>(thread);
    QObject::connect(runner.get(), &LlamaCppInferenceRunner::turnEnded, runner.get(), &printTurn);
    LocalEnhancementStrategy strategy(loader, runner, enhancementTimeout);

    try {
        const auto loadStarted = Clock::now();
        (void)co_await loader->requireLoaded();
        std::printf("Loaded %s in %.2f s\n", qPrintable(modelPath), secondsSince(loadStarted));

        const auto started = Clock::now();
        EnhanceConversation conversation(prompt);
        // A default-made stop token has no stop source, so nothing can cancel a step.
        const std::stop_token runsToTheEnd;
        bool skipped = false;
        for (;;) {
            // As in the enhancement dialog: a skip, or the last round of questions, must finish.
            const bool forceFinal = skipped || conversation.roundCount() >= maxQuestionRounds;
            const EnhanceStep step = co_await strategy.step(conversation, forceFinal, runsToTheEnd);
            if (const auto *final = std::get_if<FinalStep>(&step)) {
                std::printf("\nEnhanced prompt:\n%s\n", qPrintable(final->enhanced));
                break;
            }
            if (const auto *unusable = std::get_if<UnusableReply>(&step)) {
                std::fprintf(stderr, "quillon-enhance: the reply gave no prompt (%s):\n%s\n",
                             qPrintable(unusable->reason), qPrintable(unusable->reply));
                co_return 1;
            }
            // Only questions are left at this point. They are added to the conversation before
            // their answers, so that the next step sees both in the order they happened.
            const auto &ask = std::get<AskStep>(step);
            conversation = conversation.withTurn(AskedQuestionsTurn{ask.questions});
            const AnswersTurn answers = askUser(ask.questions);
            skipped = answers.skipped;
            conversation = conversation.withTurn(answers);
        }
        std::printf("\nEnhancement took %.2f s (including the time spent answering)\n", secondsSince(started));
    } catch (const std::exception &e) {
        // Failures of loading and of a step both end up here and give exit status 1.
        std::fprintf(stderr, "quillon-enhance: %s\n", e.what());
        co_return 1;
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: quillon-enhance <model.gguf> <prompt...>\n");
        return 2;
    }
    const QString modelPath = arguments.takeFirst();
    // The remaining arguments are joined with spaces, so the prompt needs no quotes on the command
    // line.
    const QString prompt = arguments.join(u' ');

    // Stays 1 unless enhance() delivers a result, so leaving the event loop in another way does
    // not look like success.
    int status = 1;
    // Started from within the event loop, because a quit() before exec() would have no effect. The
    // inner lambda captures nothing and takes parameters instead: those live in the coroutine's
    // frame, while captures would be gone with the lambda after the first suspension.
    QTimer::singleShot(0, &app, [&] {
        [](QString path, QString text, int &result) -> QCoro::Task<void> {
            result = co_await enhance(std::move(path), std::move(text));
            QCoreApplication::quit();
        }(modelPath, prompt, status);
    });
    app.exec();
    return status;
}
