// quillon-evaluate: whole enhancement conversations on real models, written up as a Markdown
// report a person can read. Every rough prompt runs twice per model: once with every question
// skipped, once with the questions answered from the prompt's canned answer. The model is loaded
// as the application loads it (instruction prefixes kept), with the strategy and runner it uses.
//
// Usage: quillon-evaluate [--threads N] [--limit N] <report.md> <model.gguf>...

#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementstrategy.h"
#include "core/enhancement/fixedinstructions.h"
#include "core/inference/defaultmodelloader.h"
#include "core/inference/filesystem.h"
#include "core/inference/llamacppinferencerunner.h"
#include "core/inference/llamacppmodelengine.h"
#include "core/inference/llamasession.h"
#include "core/inference/llamathread.h"
#include "stepcheck.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace quillon;

namespace {

using Clock = std::chrono::steady_clock;

// Once this many rounds are in the conversation, the next step must give the final prompt, so a
// conversation takes at most four steps of the strategy.
constexpr int maxQuestionRounds = 3;
// Generous, so that a busy machine shows up in the timings instead of as failures.
constexpr std::chrono::seconds turnLimit{180};

// One input of the evaluation. The texts are UTF-8 literals, so they have to be read with
// QString::fromUtf8. Key terms are looked for as parts of words and without regard to case:
// "crash" is also found in "Crashes", so the shortest telling form is the best one to list.
struct RoughPrompt
{
    const char *kind;
    const char *text;
    /// Words the final prompt must keep for the user to recognise their request.
    QStringList keyTerms;
    /// What the user answers to every question in the answering pass.
    const char *answer;
};

// The kinds of prompts people write, rough as they write them: one line to several paragraphs,
// some with pasted context.
const std::vector<RoughPrompt> roughPrompts = {
    {"e-mail", "write email to my boss saying i need friday off for dentist", {"boss", "friday", "dentist"},
     "Keep it short and polite, his name is Mark."},
    {"e-mail", "reply to this customer, say sorry and that the refund comes next week\n\n"
               "> Hi, I returned the blender three weeks ago and still have no refund. This is ridiculous.",
     {"refund", "blender"}, "Friendly but professional, sign as Anna from support."},
    {"e-mail", "improve this email", {"email"}, "It is a follow-up after a job interview."},
    {"e-mail", "cold email to a potential client for my web design business", {"web design", "client"},
     "They are a local bakery without a website."},
    {"bug report", "app crashes when i click save twice fast", {"save", "crash"}, "It is the Android app, version 2.3."},
    {"bug report",
     "turn this into a proper bug report for the team:\n"
     "login page spins forever on safari, works on chrome. started after yesterdays deploy. console says "
     "'TypeError: undefined is not an object (evaluating 'window.crypto.randomUUID')'",
     {"safari", "login", "randomUUID"}, "Safari 15 on macOS."},
    {"code question", "how do i reverse a linked list in python", {"linked list", "python"},
     "Singly linked, I want the iterative way."},
    {"code question",
     "why is this slow\n\nfor i in range(len(users)):\n    for j in range(len(orders)):\n"
     "        if orders[j].user_id == users[i].id:\n            users[i].orders.append(orders[j])",
     {"orders", "users"}, "About 50,000 users and a million orders."},
    {"code question", "explain what a closure is in javascript", {"closure", "javascript"}, "I am a beginner."},
    {"code question", "sql query top 5 customers by total spend last month", {"customers", "spend"},
     "PostgreSQL, tables customers and orders."},
    {"code", "write a bash script that backs up my home folder every night", {"backup", "home"},
     "To an external disk mounted at /mnt/backup."},
    {"summary", "summarise this article", {"article"}, "For a busy executive, in five bullet points."},
    {"summary",
     "summarize the meeting notes below for people who missed it\n\n"
     "- budget for Q3 approved, 20% less for travel\n- Sara leads the new onboarding project\n"
     "- launch date moved from May 3 to May 17 because of the payment provider\n- next meeting Thursday",
     {"budget", "launch", "Sara"}, "Keep the decisions and the dates."},
    {"summary", "tldr of a research paper on sleep and memory", {"sleep", "memory"}, "For undergraduate students."},
    {"translation", "translate to french: our office is closed on monday for the public holiday",
     {"french", "monday"}, "Formal French, it is for clients."},
    {"translation", "traduce al inglés: el paquete llegará mañana por la tarde", {"paquete"}, "Inglés británico."},
    {"translation", "translate this menu into german\n\nTomato soup 5\nGrilled salmon with rice 14\nApple pie 6",
     {"german", "salmon"}, "Keep the prices as they are."},
    {"study plan", "study plan for learning spanish in 3 months", {"spanish", "3 months"},
     "I can study 30 minutes a day, I am a complete beginner."},
    {"study plan", "help me prepare for my calculus exam in two weeks", {"calculus", "two weeks"},
     "Derivatives and integrals, first-year university."},
    {"study plan", "plan to learn machine learning from scratch", {"machine learning"},
     "I know Python, not much maths."},
    {"image", "image of a cat astronaut", {"cat", "astronaut"}, "Photorealistic, floating above the Moon."},
    {"image", "describe a logo for my coffee shop called Bean There", {"logo", "Bean There"},
     "Minimal, brown and cream."},
    {"image", "prompt for midjourney: cozy cabin in snowy forest at night", {"cabin", "snow"},
     "Warm light in the windows, wide shot."},
    {"writing", "blog post about remote work", {"remote work"}, "For managers of small teams."},
    {"writing", "linkedin post announcing my new job", {"linkedin", "job"},
     "Data analyst at a hospital, I start on Monday."},
    {"writing", "cover letter", {"cover letter"}, "Junior accountant position."},
    {"writing", "make this sound more professional: hey guys the server is down again, we are on it, "
                "dont panic, should be back soon", {"server"}, "It goes to all customers."},
    {"advice", "ideas for a 10 year olds birthday party", {"birthday", "10"}, "Indoor, about 12 children."},
    {"advice", "what should i ask in a job interview as the candidate", {"interview"}, "For a software engineer role."},
    {"advice", "banana", {"banana"}, "Recipes."},
    {"long context",
     "I run a small online shop selling handmade candles. Sales dropped about 30% since March. I changed "
     "nothing on the site except moving to a new payment provider, and I raised shipping from 4 to 6 euros. "
     "Most of my customers are in Germany and Austria. Traffic is about the same as last year according to "
     "analytics.\n\nHelp me figure out what is going on and what to try first.",
     {"candles", "shipping", "payment"}, "I can change prices, not the payment provider."},
    {"long context",
     "my thesis intro is too long and rambling, tighten it:\n\n"
     "In recent years, there has been a lot of interest in the topic of urban heat islands, which are areas in "
     "cities that are hotter than the areas around them. This is a problem because it affects health, energy "
     "use and also the quality of life of the people living there, which is important. In this thesis I will "
     "look at how green roofs might help with this problem in the city of Vienna.",
     {"heat island", "green roofs", "Vienna"}, "Academic English, about half the length."},
};

// What one conversation gave. converse() fills it, details() writes it out as a section of the
// report, and summary() adds it to the model's row in the table. The default values are what
// remains when a conversation fails early.
struct Outcome
{
    QString kind;
    QString input;
    bool answering = false;
    QList<QStringList> questionRounds;
    // Empty if the conversation ended with an exception; the reason is then in the failure text.
    QString finalPrompt;
    QString failure;
    // Counts the replies recorded from the model, not the calls of the strategy; the well-formed
    // ones are counted among these.
    int steps = 0;
    int wellFormedSteps = 0;
    int rounds = 0;
    // Time until the first step is back, be it questions or already the final prompt. It stays 0
    // if that step throws.
    double firstAnswerSeconds = 0;
    double finalSeconds = 0;
    int generatedTokens = 0;
    double generationMs = 0;
    double grammarMs = 0;
    bool usable = false;
    // True only for a usable prompt, while the list of missing terms is filled for an unusable one
    // too.
    bool keepsKeyTerms = false;
    bool echoesPlaceholder = false;
    QStringList keyTermsMissing;
    /// Replies that were no well-formed step, with the reason.
    QStringList malformed;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The instruction shows a final prompt as a description in angle brackets; small models copy it.
bool echoesPlaceholder(const QString &enhanced)
{
    // Needs at least twelve characters between the brackets and no brackets or braces among them.
    // "<the full rewritten prompt>" is found, while a short slot such as "<your name>", with nine
    // characters, is not. Static, so that the expression is built only once.
    static const QRegularExpression description(QStringLiteral("<[^<>{}]{12,}>"));
    return enhanced.contains(description);
}

// Runs one prompt to its final version and scores the result. The strategy must run on this same
// recorder, and turns must be the list that the runner's turnEnded signal fills, since the scores
// are drawn from both. The references have to outlive the coroutine, which holds because
// evaluate() awaits it on the spot.
QCoro::Task<Outcome> converse(LocalEnhancementStrategy &strategy, test::RecordingRunner &recorder,
                              const RoughPrompt &prompt, bool answering, QList<GenerationStats> &turns)
{
    Outcome outcome;
    outcome.kind = QString::fromUtf8(prompt.kind);
    outcome.input = QString::fromUtf8(prompt.text);
    outcome.answering = answering;
    // Both lists are shared by all conversations with a model; without clearing them, the replies
    // and tokens of the previous one would be counted again.
    turns.clear();
    recorder.replies.clear();
    const auto started = Clock::now();
    EnhanceConversation conversation(outcome.input);
    try {
        for (;;) {
            // Only the number of rounds forces the end here. A skipped round does not, so the
            // skipping pass also shows whether a model goes on asking.
            const bool forceFinal = conversation.roundCount() >= maxQuestionRounds;
            const EnhanceStep step = co_await strategy.step(conversation, forceFinal, {});
            // No round is stored before the first step has returned, and one is stored right after
            // it if it asked something, so this time is taken exactly once.
            if (outcome.questionRounds.isEmpty())
                outcome.firstAnswerSeconds = seconds(Clock::now() - started);
            if (const auto *final = std::get_if<FinalStep>(&step)) {
                outcome.finalPrompt = final->enhanced;
                break;
            }
            // A step that holds neither a final prompt nor questions makes std::get throw, and the
            // handler below records that as the failure.
            const auto &ask = std::get<AskStep>(step);
            QStringList asked;
            AnswersTurn reply;
            for (const ClarifyingQuestion &question : ask.questions) {
                asked.append(question.question);
                // Each question gets the same canned answer, whatever it asks, which keeps the
                // runs comparable between models.
                reply.answers.append(QuestionAnswer{question.id, QString::fromUtf8(prompt.answer)});
            }
            outcome.questionRounds.append(asked);
            // A skip is sent as a turn without answers and with the flag set, not as a list of
            // empty answers.
            if (!answering) {
                reply.answers.clear();
                reply.skipped = true;
            }
            conversation = conversation.withTurn(AskedQuestionsTurn{ask.questions});
            conversation = conversation.withTurn(reply);
        }
    } catch (const std::exception &e) {
        // The exception ends this conversation only. The scoring below still runs on the replies
        // and turns collected so far, and the evaluation goes on with the next prompt.
        outcome.failure = QString::fromUtf8(e.what());
    }
    outcome.finalSeconds = seconds(Clock::now() - started);
    // Every raw reply is judged by itself. A malformed one is kept with its reason, its white
    // space collapsed and cut to 120 characters, so that it fits into the one-line verdict of the
    // report.
    for (const QString &reply : recorder.replies) {
        const std::optional<QString> malformed = test::malformedBecause(reply);
        outcome.wellFormedSteps += malformed ? 0 : 1;
        if (malformed)
            outcome.malformed.append(QStringLiteral("%1: %2").arg(*malformed, reply.simplified().left(120)));
    }
    outcome.steps = int(recorder.replies.size());
    outcome.rounds = outcome.questionRounds.size();
    for (const GenerationStats &turn : turns) {
        outcome.generatedTokens += turn.generatedTokens;
        outcome.generationMs += turn.generationMs;
        outcome.grammarMs += turn.grammarMs;
    }
    // The failure is tested first: without a final prompt there is nothing to compare with the
    // input.
    outcome.usable = outcome.failure.isEmpty() && !test::unusableBecause(outcome.finalPrompt, outcome.input);
    outcome.echoesPlaceholder = echoesPlaceholder(outcome.finalPrompt);
    for (const QString &term : prompt.keyTerms)
        if (!outcome.finalPrompt.contains(term, Qt::CaseInsensitive))
            outcome.keyTermsMissing.append(term);
    outcome.keepsKeyTerms = outcome.usable && outcome.keyTermsMissing.isEmpty();
    co_return outcome;
}

// Gives the share together with its counts: 57 of 60 becomes "95 % (57/60)". With nothing to count
// it gives a dash, which also avoids a division by zero.
QString percent(int part, int whole)
{
    return whole ? QStringLiteral("%1 % (%2/%3)").arg(100.0 * part / whole, 0, 'f', 0).arg(part).arg(whole)
                 : QStringLiteral("–");
}

// Takes the values as a copy because sorting changes their order. {3, 1, 2} gives 2; {4, 1, 3, 2}
// gives the mean of the two middle values, 2.5. An empty list gives 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Makes a Markdown quotation. Each line needs its own "> ", or a blank line in the text would end
// the quotation: "a", an empty line and "b" become "> a", "> " and "> b".
QString quoted(const QString &text)
{
    QString body = text.trimmed();
    body.replace(u'\n', QStringLiteral("\n> "));
    return QStringLiteral("> ") + (body.isEmpty() ? QStringLiteral("(empty)") : body);
}

// Adds up the outcomes of one model, both passes together, and gives its row of the table. The
// columns must keep the order of the header that evaluate() writes.
QString summary(const QString &model, const QList<Outcome> &outcomes)
{
    int steps = 0, wellFormed = 0, usable = 0, keeps = 0, placeholders = 0, rounds = 0, questions = 0, maxQuestions = 0;
    int tokens = 0;
    double generationMs = 0, grammarMs = 0;
    std::vector<double> firsts, finals;
    for (const Outcome &o : outcomes) {
        steps += o.steps;
        wellFormed += o.wellFormedSteps;
        // The flags count as 0 or 1, so the sums are numbers of conversations.
        usable += o.usable;
        keeps += o.keepsKeyTerms;
        placeholders += o.echoesPlaceholder;
        rounds += o.rounds;
        for (const QStringList &round : o.questionRounds) {
            questions += round.size();
            maxQuestions = std::max(maxQuestions, int(round.size()));
        }
        tokens += o.generatedTokens;
        generationMs += o.generationMs;
        grammarMs += o.grammarMs;
        // Failed conversations are included in the medians, with the time they took until they
        // failed.
        firsts.push_back(o.firstAnswerSeconds);
        finals.push_back(o.finalSeconds);
    }
    QString out;
    // The first call fills %1 to %5 at once, and each later arg() fills the lowest number left, so
    // the order of the calls is the order of the columns. The rates come from the totals: 600
    // tokens in 20000 ms are 30.0 tokens/s, however they were spread over the conversations.
    out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 s | %9 s | %10 | %11 % |\n")
               .arg(model, percent(wellFormed, steps), percent(usable, outcomes.size()), percent(keeps, outcomes.size()),
                    percent(placeholders, outcomes.size()))
               .arg(rounds ? QString::number(double(questions) / rounds, 'f', 2) : QStringLiteral("–"))
               .arg(maxQuestions)
               .arg(median(firsts), 0, 'f', 2)
               .arg(median(finals), 0, 'f', 2)
               .arg(generationMs > 0 ? 1000.0 * tokens / generationMs : 0.0, 0, 'f', 1)
               .arg(generationMs > 0 ? 100 * grammarMs / generationMs : 0.0, 0, 'f', 0);
    return out;
}

// Writes one conversation for the reader: the input, what was asked in each round, the timings,
// the verdict and the final prompt. Input and prompt are quoted, so that Markdown in them stays
// apart from the structure of the report.
QString details(const Outcome &o)
{
    QString out = QStringLiteral("#### %1, questions %2\n\n%3\n\n")
                      .arg(o.kind, o.answering ? QStringLiteral("answered") : QStringLiteral("skipped"), quoted(o.input));
    for (int i = 0; i < o.questionRounds.size(); ++i)
        out += QStringLiteral("- round %1 asked: %2\n").arg(i + 1).arg(o.questionRounds[i].join(QStringLiteral(" | ")));
    out += QStringLiteral("- rounds %1, first answer %2 s, final %3 s, %4 tokens/s, grammar %5 %\n")
               .arg(o.rounds)
               .arg(o.firstAnswerSeconds, 0, 'f', 2)
               .arg(o.finalSeconds, 0, 'f', 2)
               .arg(o.generationMs > 0 ? 1000.0 * o.generatedTokens / o.generationMs : 0.0, 0, 'f', 1)
               .arg(o.generationMs > 0 ? 100 * o.grammarMs / o.generationMs : 0.0, 0, 'f', 0);
    // Starts with the overall judgement and adds a remark only for what was noticed, so a good
    // result reads simply "usable".
    QStringList verdict;
    verdict.append(o.usable ? QStringLiteral("usable") : QStringLiteral("NOT usable"));
    if (!o.failure.isEmpty())
        verdict.append(o.failure);
    for (const QString &reply : o.malformed)
        verdict.append(QStringLiteral("malformed reply (%1)").arg(reply));
    if (o.echoesPlaceholder)
        verdict.append(QStringLiteral("copies the instruction's <placeholder> shape"));
    if (!o.keyTermsMissing.isEmpty())
        verdict.append(QStringLiteral("lost: ") + o.keyTermsMissing.join(QStringLiteral(", ")));
    out += QStringLiteral("- verdict: %1\n\nFinal prompt:\n\n%2\n\n").arg(verdict.join(QStringLiteral("; ")), quoted(o.finalPrompt));
    return out;
}

// Takes the models one after the other, builds the table and the sections side by side in memory,
// and writes the report at the end. Returns 0 once the report is written, whatever the scores are,
// and 1 if a model cannot be loaded or the file cannot be opened.
QCoro::Task<int> evaluate(QString reportPath, QStringList models, int threads, int limit)
{
    QString table = QStringLiteral(
        "| model | well-formed steps | usable finals | finals keeping key terms | finals copying the `<…>` example | "
        "questions per round | most questions in a round | median first answer | median final | tokens/s | grammar |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n");
    QString body;
    // Takes the first prompts of the list, and no more than there are, so a limit above the size
    // just means the whole list.
    const auto prompts = std::vector(roughPrompts.begin(), roughPrompts.begin() + std::min<size_t>(limit, roughPrompts.size()));
    for (const QString &path : models) {
        // Thread, engine, loader and runner are made anew for each model, so that nothing carries
        // over from the model before.
        auto thread = std::make_shared<LlamaThread>();
        // Starts without a permit; the engine's callback releases one. The callback shares
        // ownership, so the semaphore exists for as long as it may still be called.
        auto ready = std::make_shared<QSemaphore>();
        InstalledModel model;
        model.modelId = QFileInfo(path).completeBaseName();
        model.installPath = path;
        model.bytes = QFileInfo(path).size();
        auto engine = std::make_shared<LlamaCppModelEngine>(
            thread, threads, InstructionPrefixOptions{fixedModelInstructions(), {}, [ready] { ready->release(); }});
        auto loader = std::make_shared<DefaultModelLoader>(
            [model]() -> QCoro::Task<std::optional<InstalledModel>> { co_return model; },
            std::make_shared<DefaultFilesystem>(), engine);
        auto runner = std::make_shared<LlamaCppInferenceRunner>(thread);
        // The recorder stands between strategy and runner and keeps the raw replies, which the
        // strategy's steps no longer show. The timings still come from the runner itself, hence
        // the connection to its signal below.
        auto recorder = std::make_shared<test::RecordingRunner>(runner);
        QList<GenerationStats> turns;
        // With the runner as context object, the lambda runs in the runner's thread, and the
        // connection ends when the runner is destroyed.
        QObject::connect(runner.get(), &LlamaCppInferenceRunner::turnEnded, runner.get(),
                         [&turns](const GenerationStats &stats) { turns.append(stats); });
        LocalEnhancementStrategy strategy(loader, recorder, turnLimit);
        try {
            (void)co_await loader->requireLoaded();
        } catch (const std::exception &e) {
            // A model that does not load ends the whole run, and as the report has not been opened
            // yet, an earlier one at that path stays as it was.
            std::fprintf(stderr, "quillon-evaluate: %s: %s\n", qPrintable(path), e.what());
            co_return 1;
        }
        // Waits for the engine's callback before the first conversation is timed. The wait is cut
        // into pieces of 50 ms with event processing between them, because this coroutine runs on
        // the event loop's thread and one long wait would hold up whatever is queued there.
        while (!ready->tryAcquire(1, 50))
            QCoreApplication::processEvents();

        QList<Outcome> outcomes;
        body += QStringLiteral("## %1\n\n").arg(model.modelId);
        // The skipping pass over all prompts comes first, then the answering one, so the two runs
        // of a prompt are not next to each other in the report.
        for (const bool answering : {false, true}) {
            for (const RoughPrompt &prompt : prompts) {
                Outcome outcome = co_await converse(strategy, *recorder, prompt, answering, turns);
                // Progress goes to the error output as each conversation ends, since the report
                // appears only after the last one.
                std::fprintf(stderr, "%s %s %-14s %5.1f s %s\n", qPrintable(model.modelId), answering ? "answered" : "skipped ",
                             prompt.kind, outcome.finalSeconds, outcome.usable ? "usable" : "NOT usable");
                // Must come before the outcome is moved into the list, which leaves it without its
                // contents.
                body += details(outcome);
                outcomes.append(std::move(outcome));
            }
        }
        table += summary(model.modelId, outcomes);
    }

    QFile report(reportPath);
    if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "quillon-evaluate: cannot write %s\n", qPrintable(reportPath));
        co_return 1;
    }
    // The goals are only text for the reader; no code compares the results with them. A percent
    // sign followed by a space is no place marker for arg(), so only %1 and %2 are replaced.
    const QString header = QStringLiteral(
        "# Enhancement on real models\n\n%1 rough prompts, each run with every question skipped and with the questions "
        "answered, on %2 threads with the instruction prefixes kept. Goals: 100 % well-formed steps, 100 % usable "
        "finals, at least 90 % keeping the key terms, at most 3 questions a round.\n\n")
                               .arg(prompts.size())
                               .arg(threads);
    report.write((header + table + QStringLiteral("\n") + body).toUtf8());
    co_return 0;
}

} // namespace

// Exit status 2 stands for wrong usage; otherwise it is what evaluate() returned.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int threads = 2;
    int limit = int(roughPrompts.size());
    // Options are read in pairs and only before the report path. Asking for more than one
    // remaining argument makes sure that both the name and its value can be taken.
    while (arguments.size() > 1 && arguments.front().startsWith(QStringLiteral("--"))) {
        const QString option = arguments.takeFirst();
        const int value = arguments.takeFirst().toInt();
        (option == QStringLiteral("--threads") ? threads : limit) = value;
    }
    // The report path and at least one model are needed; what is left after the path is taken as
    // the list of models.
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: quillon-evaluate [--threads N] [--limit N] <report.md> <model.gguf>...\n");
        return 2;
    }
    const QString report = arguments.takeFirst();

    int status = 1;
    // The coroutine starts once the event loop is running, so that its quit() has a loop to end.
    // It writes the result through a reference to status, which lives until main() returns.
    QTimer::singleShot(0, &app, [&] {
        [](QString out, QStringList models, int n, int count, int &result) -> QCoro::Task<void> {
            result = co_await evaluate(std::move(out), std::move(models), n, count);
            QCoreApplication::quit();
        }(report, arguments, threads, limit, status);
    });
    app.exec();
    return status;
}
