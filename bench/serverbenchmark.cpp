// Three enhancements in a row right after start-up, done on one GGUF model by the application's
// engine and by llama.cpp's own llama-server (same source tree, same model file, thread count
// and context size), and printed side by side:
//  - Quillon: the real loader, runner and strategy, with what an earlier run of the program (not
//    timed) kept of its instruction prefixes on disk; started twice: enhancing right after the
//    load, and once its prefixes are ready (read back, or processed where none was kept);
//  - llama-server: started on 127.0.0.1 and given, over /completion, the same prompts formatted
//    with the model's chat template as Quillon formats them, the same grammar (started at the
//    rule the strategy asks for), the same sampling settings and seeds, its prompt cache on.
// Both sides go through the same strategy, so the conversations, the steps' parsing and the
// well-formed check are the same; every question is skipped, which makes the next step the
// final one. Printed per side: start-up, the time to the final step of each enhancement and
// their sum, the share of well-formed steps and the process's peak RSS.
//
// Usage: bench_server <model.gguf> [threads]   (default: 2 threads, as on the smallest machine the
// program is made for). Give it GOMP_SPINCOUNT=10000 as the program sets it; the server inherits it.

#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementstrategy.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/enhancement/fixedinstructions.h"
#include "core/inference/defaultmodelloader.h"
#include "core/inference/filesystem.h"
#include "core/inference/inferenceerrors.h"
#include "core/inference/llamacppinferencerunner.h"
#include "core/inference/llamacppmodelengine.h"
#include "core/inference/llamasession.h"
#include "core/inference/llamathread.h"
#include "stepcheck.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <malloc.h>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int maxQuestionRounds = 3;

const char *const roughPrompts[] = {
    "write email to my boss saying i need friday off for dentist",
    "app crashes when i click save twice fast",
    "study plan for learning spanish in 3 months",
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return NAN;
    return file.readAll().split(' ').value(0).toDouble();
}

// A field of /proc/<pid>/status in MiB: VmHWM is the peak resident set, VmRSS the current one.
double statusMiB(const QString &pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return NAN;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return NAN;
}

// So that this process's peak counts from here: what an earlier model freed goes back to the
// system first, then the kernel's high-water mark is set to the current resident set.
void resetOwnPeakRss()
{
    malloc_trim(0);
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

/// One model turn as either side reports it.
struct Turn
{
    int promptTokens = 0;
    int processedTokens = 0;
    int generatedTokens = 0;
};

struct Enhancement
{
    double seconds = 0;
    int steps = 0;
    int wellFormedSteps = 0;
    Turn work;
    QString failure;
};

struct Side
{
    double startSeconds = 0;
    /// Quillon: from the start of the load until its instruction prefixes were held, read back
    /// or processed.
    double prefixesReadySeconds = NAN;
    std::vector<Enhancement> enhancements;
    double peakRssMiB = NAN;
    /// Quillon: what this process held before the load (Qt and the application library).
    double rssBeforeLoadMiB = NAN;
};

// The loader of the server's side: the Quillon session it hands on only formats the chat.
class AlreadyLoaded final : public ModelLoader
{
public:
    explicit AlreadyLoaded(LoadedModel model) : m_model(std::move(model)) {}
    QCoro::Task<LoadedModel> requireLoaded() override
    {
        // A copy: g++ 12 moves a member named in co_return.
        LoadedModel model = m_model;
        co_return model;
    }
    QCoro::Task<void> swap(InstalledModel) override { throw std::logic_error("the benchmark keeps one model"); }

private:
    LoadedModel m_model;
};

// llama-server has no grammar root to choose: it starts at the rule named root.
QString startingAt(QString grammar, const QString &root)
{
    if (root != u"root")
        grammar.replace(QRegularExpression(QStringLiteral("^root\\s*::=[^\\n]*"), QRegularExpression::MultilineOption),
                        QStringLiteral("root ::= ") + root);
    return grammar;
}

/// Runs each turn on llama-server, with the prompt as the Quillon session formats it and the
/// sampling settings of the application's turn sampler.
class ServerRunner final : public InferenceRunner
{
public:
    ServerRunner(QUrl completion, std::shared_ptr<LlamaThread> thread, std::function<uint32_t()> seed,
                 QList<Turn> &turns)
        : m_completion(std::move(completion)), m_thread(std::move(thread)), m_seed(std::move(seed)), m_turns(turns)
    {
    }

    QCoro::Task<QString> run(QString grammar, QString grammarRoot, std::shared_ptr<ModelHandle> modelHandle,
                             QString systemMessage, std::chrono::milliseconds timeout, QString userMessage,
                             std::stop_token) override
    {
        QFuture<std::string> formatted = formatChat(std::dynamic_pointer_cast<LlamaSession>(modelHandle),
                                                    systemMessage.toStdString(), userMessage.toStdString());
        const std::string prompt = co_await formatted;
        const QJsonObject body{
            {QStringLiteral("prompt"), QString::fromStdString(prompt)},
            {QStringLiteral("grammar"), startingAt(grammar, grammarRoot)},
            {QStringLiteral("n_predict"), LlamaSession::maxGeneratedTokens},
            {QStringLiteral("seed"), static_cast<qint64>(m_seed())},
            {QStringLiteral("temperature"), 0.8},
            {QStringLiteral("top_k"), 40},
            {QStringLiteral("top_p"), 0.9},
            {QStringLiteral("min_p"), 0.0},
            {QStringLiteral("repeat_penalty"), 1.1},
            {QStringLiteral("repeat_last_n"), 64},
            {QStringLiteral("cache_prompt"), true},
            {QStringLiteral("stream"), false},
        };
        QNetworkRequest request(m_completion);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setTransferTimeout(static_cast<int>(timeout.count()));
        std::unique_ptr<QNetworkReply> reply(m_network.post(request, QJsonDocument(body).toJson()));
        co_await reply.get();
        const QByteArray answer = reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            throw InferenceErrorException(reply->errorString() + u' ' + QString::fromUtf8(answer.left(400)));
        const QJsonObject result = QJsonDocument::fromJson(answer).object();
        const QJsonObject timings = result.value(u"timings").toObject();
        m_turns.append(Turn{result.value(u"tokens_evaluated").toInt(), timings.value(u"prompt_n").toInt(),
                            timings.value(u"predicted_n").toInt()});
        co_return result.value(u"content").toString();
    }

private:
    // Outside the coroutine: g++ 12 mishandles a lambda's captures made inside one.
    QFuture<std::string> formatChat(std::shared_ptr<LlamaSession> session, std::string system, std::string user)
    {
        return m_thread->submit<std::string>([session = std::move(session), system = std::move(system),
                                              user = std::move(user)] { return session->formatChat(system, user); });
    }

    QUrl m_completion;
    std::shared_ptr<LlamaThread> m_thread;
    std::function<uint32_t()> m_seed;
    QList<Turn> &m_turns;
    QNetworkAccessManager m_network;
};

// As the enhancement dialog goes when the user skips every question: a skip makes the next step
// the final one.
QCoro::Task<Enhancement> enhance(LocalEnhancementStrategy &strategy, test::RecordingRunner &recorder,
                                 QList<Turn> &turns, const QString &prompt)
{
    recorder.replies.clear();
    turns.clear();
    Enhancement result;
    const auto started = Clock::now();
    EnhanceConversation conversation(prompt);
    bool skipped = false;
    try {
        for (;;) {
            const bool forceFinal = skipped || conversation.roundCount() >= maxQuestionRounds;
            const EnhanceStep step = co_await strategy.step(conversation, forceFinal, {});
            if (std::holds_alternative<FinalStep>(step))
                break;
            if (const auto *unusable = std::get_if<UnusableReply>(&step)) {
                result.failure = unusable->reason;
                break;
            }
            conversation = conversation.withTurn(AskedQuestionsTurn{std::get<AskStep>(step).questions});
            AnswersTurn skip;
            skip.skipped = skipped = true;
            conversation = conversation.withTurn(skip);
        }
    } catch (const std::exception &e) {
        result.failure = QString::fromUtf8(e.what());
    }
    result.seconds = secondsSince(started);
    result.steps = static_cast<int>(recorder.replies.size());
    for (const QString &reply : recorder.replies)
        result.wellFormedSteps += !test::malformedBecause(reply);
    for (const Turn &turn : turns) {
        result.work.promptTokens += turn.promptTokens;
        result.work.processedTokens += turn.processedTokens;
        result.work.generatedTokens += turn.generatedTokens;
    }
    co_return result;
}

QCoro::Task<std::vector<Enhancement>> enhanceThree(LocalEnhancementStrategy &strategy,
                                                   test::RecordingRunner &recorder, QList<Turn> &turns)
{
    std::vector<Enhancement> results;
    for (const char *text : roughPrompts) {
        const QString prompt = QString::fromUtf8(text);
        results.push_back(co_await enhance(strategy, recorder, turns, prompt));
    }
    co_return results;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Until /health answers 200: the server listens before its model is loaded.
QCoro::Task<bool> serverReady(QNetworkAccessManager &network, const QUrl &health, const QProcess &server)
{
    while (server.state() != QProcess::NotRunning) {
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(health)));
        co_await reply.get();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
            co_return true;
        co_await QCoro::sleepFor(20ms);
    }
    co_return false;
}

void printSide(const char *name, const Side &side)
{
    double sum = 0;
    int steps = 0, wellFormed = 0;
    std::printf("\n%s: started in %.2f s", name, side.startSeconds);
    if (!std::isnan(side.prefixesReadySeconds))
        std::printf(", instruction prefixes ready after %.2f s", side.prefixesReadySeconds);
    std::printf(", peak RSS %.0f MiB", side.peakRssMiB);
    if (!std::isnan(side.rssBeforeLoadMiB))
        std::printf(" (%.0f MiB before the load)", side.rssBeforeLoadMiB);
    std::printf("\n");
    for (size_t i = 0; i < side.enhancements.size(); ++i) {
        const Enhancement &e = side.enhancements[i];
        sum += e.seconds;
        steps += e.steps;
        wellFormed += e.wellFormedSteps;
        std::printf("   enhancement %zu: final step after %6.2f s, %d steps (%d well-formed), %5d of %5d prompt tokens "
                    "processed, %3d generated%s%s\n",
                    i + 1, e.seconds, e.steps, e.wellFormedSteps, e.work.processedTokens, e.work.promptTokens,
                    e.work.generatedTokens, e.failure.isEmpty() ? "" : ", FAILED: ", qPrintable(e.failure));
    }
    std::printf("   the three: %.2f s, well-formed steps %d/%d (%.0f%%)\n", sum, wellFormed, steps,
                steps ? 100.0 * wellFormed / steps : 0.0);
}

double totalSeconds(const Side &side)
{
    double sum = 0;
    for (const Enhancement &e : side.enhancements)
        sum += e.seconds;
    return sum;
}

// One start of the program, with the instruction prefixes an earlier run saved, and three
// enhancements: right after the load, or once the prefixes are ready (a user who starts the
// program and enhances a moment later). loaded keeps the model, on thread.
QCoro::Task<Side> quillonSide(InstalledModel model, int threads, QString prefixes, bool afterPrefixes,
                              std::shared_ptr<LlamaThread> thread, LoadedModel &loaded)
{
    Side side;
    resetOwnPeakRss();
    side.rssBeforeLoadMiB = statusMiB(QStringLiteral("self"), "VmRSS");
    struct Readiness
    {
        QSemaphore semaphore;
        Clock::time_point at;
    };
    auto ready = std::make_shared<Readiness>();
    auto engine = std::make_shared<LlamaCppModelEngine>(
        thread, threads, InstructionPrefixOptions{fixedModelInstructions(), std::move(prefixes), [ready] {
                                                      ready->at = Clock::now();
                                                      ready->semaphore.release();
                                                  }});
    auto loader = std::make_shared<DefaultModelLoader>(
        [model]() -> QCoro::Task<std::optional<InstalledModel>> { co_return model; },
        std::make_shared<DefaultFilesystem>(), std::move(engine));
    uint32_t seed = 1;
    auto runner = std::make_shared<LlamaCppInferenceRunner>(
        thread, LlamaCppInferenceRunner::Options{true, [&seed] { return seed++; }, GrammarScope::bestFirst});
    QList<Turn> turns;
    QObject::connect(runner.get(), &LlamaCppInferenceRunner::turnEnded, runner.get(), [&](const GenerationStats &s) {
        turns.append(Turn{s.promptTokens, s.promptTokens - s.reusedTokens, s.generatedTokens});
    });
    auto recorder = std::make_shared<test::RecordingRunner>(runner);
    LocalEnhancementStrategy strategy(loader, recorder, enhancementTimeout);

    const auto started = Clock::now();
    loaded = co_await loader->requireLoaded();
    side.startSeconds = secondsSince(started);
    if (afterPrefixes)
        ready->semaphore.acquire();
    side.enhancements = co_await enhanceThree(strategy, *recorder, turns);
    if (!afterPrefixes)
        ready->semaphore.acquire();
    side.prefixesReadySeconds = std::chrono::duration<double>(ready->at - started).count();
    side.peakRssMiB = statusMiB(QStringLiteral("self"), "VmHWM");
    co_return side;
}

QCoro::Task<int> compare(QString modelPath, int threads)
{
    InstalledModel model;
    model.modelId = QFileInfo(modelPath).completeBaseName();
    model.installPath = modelPath;
    model.bytes = QFileInfo(modelPath).size();
    QTemporaryDir prefixDirectory;
    const QString prefixes = prefixDirectory.path();

    // What an earlier run of the program leaves: the instruction prefixes processed and saved.
    {
        QSemaphore ready;
        auto thread = std::make_shared<LlamaThread>();
        LlamaCppModelEngine engine(thread, threads,
                                   InstructionPrefixOptions{fixedModelInstructions(), prefixes, [&] { ready.release(); }});
        const std::shared_ptr<ModelHandle> handle = co_await engine.load(model);
        ready.acquire();
        co_await engine.unload(handle);
    }

    // Prefixes whose state is larger than the store takes are held in memory only.
    qint64 savedBytes = 0;
    const QFileInfoList saved = QDir(prefixes).entryInfoList(QDir::Files);
    for (const QFileInfo &file : saved)
        savedBytes += file.size();
    std::printf("the earlier run saved %lld of %zu instruction prefixes on disk (%.1f MiB)\n",
                static_cast<long long>(saved.size()), fixedModelInstructions().size(),
                static_cast<double>(savedBytes) / (1 << 20));

    Side rightAway;
    std::weak_ptr<ModelHandle> firstModel;
    {
        auto thread = std::make_shared<LlamaThread>();
        LoadedModel loaded;
        rightAway = co_await quillonSide(model, threads, prefixes, false, thread, loaded);
        firstModel = loaded.modelHandle;
    }
    // The futures of that start hold its model until the event loop gets to deleting them; the
    // next start's memory is measured without it.
    while (!firstModel.expired())
        co_await QCoro::sleepFor(10ms);
    // This start's session stays: the server's side formats its chats with it.
    auto thread = std::make_shared<LlamaThread>();
    LoadedModel loaded;
    const Side afterPrefixes = co_await quillonSide(model, threads, prefixes, true, thread, loaded);

    Side server;
    QTemporaryDir logs;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(logs.filePath(QStringLiteral("llama-server.log")));
    const QString port = QString::number(freePort());
    const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
    // The context as the session makes it: 4,096 cells in one batch of micro-batches of 512, f16
    // cache, flash attention off as on every processor without a GPU; one slot.
    const auto started = Clock::now();
    process.start(QStringLiteral(QUILLON_LLAMA_SERVER_PATH),
                  {QStringLiteral("-m"), modelPath, QStringLiteral("-t"), QString::number(threads),
                   QStringLiteral("-c"), QString::number(LlamaSession::contextLength), QStringLiteral("-b"),
                   QString::number(LlamaSession::contextLength), QStringLiteral("-ub"), QStringLiteral("512"),
                   QStringLiteral("-fa"), QStringLiteral("off"), QStringLiteral("-np"), QStringLiteral("1"),
                   QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), port,
                   QStringLiteral("--no-webui")});
    QNetworkAccessManager network;
    if (!co_await serverReady(network, base.resolved(QUrl(QStringLiteral("/health"))), process)) {
        QFile log(logs.filePath(QStringLiteral("llama-server.log")));
        (void)log.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "bench_server: llama-server did not start:\n%s\n", log.readAll().right(2000).constData());
        co_return 1;
    }
    server.startSeconds = secondsSince(started);
    uint32_t seed = 1;
    QList<Turn> turns;
    auto serverRunner = std::make_shared<ServerRunner>(base.resolved(QUrl(QStringLiteral("/completion"))), thread,
                                                       [&seed] { return seed++; }, turns);
    auto serverRecorder = std::make_shared<test::RecordingRunner>(serverRunner);
    LocalEnhancementStrategy serverStrategy(std::make_shared<AlreadyLoaded>(loaded), serverRecorder,
                                            enhancementTimeout);
    server.enhancements = co_await enhanceThree(serverStrategy, *serverRecorder, turns);
    server.peakRssMiB = statusMiB(QString::number(process.processId()), "VmHWM");
    process.terminate();
    process.waitForFinished(10'000);

    printSide("Quillon, enhancing right after the load", rightAway);
    printSide("Quillon, enhancing once its instruction prefixes are ready", afterPrefixes);
    printSide("llama-server, its prompt cache in memory", server);
    std::printf("\nQuillon / llama-server, time to the final step over the three (goal: 0.5 or less, Quillon 2x faster):\n");
    for (const auto &[name, side] : {std::pair<const char *, const Side &>{"right after the load", rightAway},
                                     std::pair<const char *, const Side &>{"prefixes ready", afterPrefixes}}) {
        const double ratio = totalSeconds(side) / totalSeconds(server);
        std::printf("   %-21s %.2f (Quillon %.1fx faster)\n", name, ratio, 1 / ratio);
    }
    std::printf("load average at the end %.2f\n", loadAverage());
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_server <model.gguf> [threads]\n");
        return 2;
    }
    const QString modelPath = QString::fromLocal8Bit(argv[1]);
    const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const char *spinCount = std::getenv("GOMP_SPINCOUNT");
    std::printf("bench_server: %s, %d threads, context %d tokens, OpenMP spin count %s, load average %.2f\n",
                qPrintable(modelPath), threads, LlamaSession::contextLength,
                spinCount ? spinCount : "libgomp's default (the program sets 10000)", loadAverage());
    int status = 1;
    QTimer::singleShot(0, &app, [&] {
        [](QString path, int n, int &result) -> QCoro::Task<void> {
            try {
                result = co_await compare(std::move(path), n);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "bench_server: %s\n", e.what());
            }
            QCoreApplication::quit();
        }(modelPath, threads, status);
    });
    app.exec();
    return status;
}
