// Measures the local enhancement engine on one GGUF model and prints, in one run:
//  1. prompt processing of the first turn of a fresh enhancement (a) with nothing cached, (b) in a
//     process that just loaded the model and its saved instruction prefixes, (c) after a title;
//  2. prompt processing of a second enhancement turn with the cached prefix kept vs processed
//     from scratch, and whether the next-token logits of the two paths are the same;
//  3. the runner's speed inside real enhancement turns vs llama.cpp's own llama-bench (same
//     source tree, same model, same thread count, at the same context depth), and where its
//     per-token time goes (decoding, grammar, the rest of sampling, everything else), with the
//     grammar asked about the whole vocabulary and about the best tokens first.
//
// Usage: bench_engine <model.gguf> [rounds] [threads] [as-stored]
// (default: 5 rounds, one thread per core, weights repacked for this processor; as-stored runs the
// kernels every processor has. llama-bench always repacks.)
// The tiny test model is written by the tests' fixture: build/debug/models/tiny-qwen2.gguf; one
// shaped like Qwen2.5 0.5B by: quillon_make_tiny_model --shape qwen2.5-0.5b (see README).
//
// Rounds alternate the two sides of each comparison and the figures are medians, because other
// work on a shared machine moves a single measurement by several times.

#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/enhancement/fixedinstructions.h"
#include "core/inference/instructionprefixstore.h"
#include "core/inference/llamacppinferencerunner.h"
#include "core/inference/llamacppmodelengine.h"
#include "core/inference/llamasession.h"
#include "core/inference/llamathread.h"
#include "core/title/titlegeneration.h"

#include "await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

// What llama.cpp computes with: one thread per core unless the command line says otherwise. On a
// busy machine one thread gives steadier figures: two threads wait on each other at every step.
int benchThreads = LlamaSession::defaultThreadCount();
LlamaSession::WeightKernels benchKernels = LlamaSession::WeightKernels::fastest;

// Runs fn on the bench's one llama.cpp thread and waits for it, as the program does all its
// llama.cpp work on one thread. libgomp gives every thread that starts parallel work a team of its
// own and, once it manages more threads than there are cores, spins only briefly at barriers: with
// a second thread using llama.cpp every figure here would be slower than the program's (decoding
// the tiny model 2.6x slower).
void onLlamaThread(LlamaThread &thread, std::function<void()> fn)
{
    QFuture<void> done = thread.submit<void>(std::move(fn));
    done.waitForFinished();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return NAN;
    return file.readAll().split(' ').value(0).toDouble();
}

std::string enhancementPrompt(const LlamaSession &session, const char *userPrompt)
{
    const QString transcript = buildTranscript(EnhanceConversation(QString::fromUtf8(userPrompt)), false);
    return session.formatChat(enhancementInstruction.toString().toStdString(), transcript.toStdString());
}

void measureFirstTurn(const QString &modelPath, int rounds)
{
    const int threads = benchThreads;
    const std::vector<LlamaSession::FixedInstruction> fixed = fixedModelInstructions();
    const LlamaSession::CancelCheck never = [] { return false; };
    QTemporaryDir dir;
    const InstructionPrefixStore store(dir.path());

    const QByteArray modelFile = modelFileIdentity(modelPath);
    const auto keyOf = [&](const std::string &identity, size_t i) {
        return InstructionPrefixKey{modelFile, identity, fixed[i].systemMessage, fixed[i].userOpening};
    };
    const double modelBytes = static_cast<double>(QFile(modelPath).size());

    // What a first run does in the background after the load: process both prefixes and save them.
    std::vector<double> prefixMs;
    std::vector<size_t> stateBytes, prefixTokens;
    std::string identity;
    {
        const std::shared_ptr<LlamaSession> session = LlamaSession::load(modelPath, threads, fixed, benchKernels);
        identity = session->cacheIdentity();
        for (size_t i = 0; i < fixed.size(); ++i) {
            prefixMs.push_back(session->holdInstructionPrefix(i, never).promptMs);
            SavedInstructionPrefix saved{session->instructionPrefixes()[i].tokens, session->instructionPrefixState(i)};
            stateBytes.push_back(saved.state.size());
            prefixTokens.push_back(saved.tokens.size());
            store.save(keyOf(identity, i), saved);
        }
    }

    const char *prompts[] = {"Write a cover letter", "Summarise this article", "Improve this email",
                             "Fix the grammar of my essay", "Translate this into French"};
    std::vector<double> nothingMs, restoredMs, afterTitleMs, restoreMs;
    int turnTokens = 0, restoredReused = 0, afterTitleReused = 0;
    for (int round = 0; round < rounds; ++round) {
        const char *prompt = prompts[static_cast<size_t>(round) % std::size(prompts)];
        const char *next = prompts[static_cast<size_t>(round + 1) % std::size(prompts)];
        {
            // (a) A fresh process with nothing cached.
            const std::shared_ptr<LlamaSession> plain = LlamaSession::load(modelPath, threads, {}, benchKernels);
            const GenerationStats stats = plain->prefill(plain->tokenize(enhancementPrompt(*plain, prompt)), true, never);
            nothingMs.push_back(stats.promptMs);
            turnTokens = stats.promptTokens;
        }
        // (b) A fresh process that loaded the model and read back its saved prefixes.
        const std::shared_ptr<LlamaSession> session = LlamaSession::load(modelPath, threads, fixed, benchKernels);
        QElapsedTimer restoreTimer;
        restoreTimer.start();
        for (size_t i = 0; i < fixed.size(); ++i) {
            const std::optional<SavedInstructionPrefix> saved = store.load(keyOf(identity, i));
            if (!saved || !session->restoreInstructionPrefix(i, saved->tokens, saved->state))
                std::printf("   saved prefix %zu could not be restored\n", i);
        }
        restoreMs.push_back(static_cast<double>(restoreTimer.nsecsElapsed()) / 1e6);
        const GenerationStats restored
            = session->prefill(session->tokenize(enhancementPrompt(*session, prompt)), true, never);
        restoredMs.push_back(restored.promptMs);
        restoredReused = restored.reusedTokens;

        // (c) The same process after a title turn.
        GenerationRequest title;
        title.grammar = titleGrammar.toString().toStdString();
        title.grammarRoot = titleGrammarRoot.toString().toStdString();
        title.systemMessage = fixed[1].systemMessage;
        title.userMessage = buildTitleUserPrompt(QStringLiteral("Summarise the attached meeting notes.")).toStdString();
        title.seed = static_cast<uint32_t>(round + 1);
        (void)session->generate(title, never, [](const QString &) {});
        const GenerationStats afterTitle
            = session->prefill(session->tokenize(enhancementPrompt(*session, next)), true, never);
        afterTitleMs.push_back(afterTitle.promptMs);
        afterTitleReused = afterTitle.reusedTokens;
    }

    const double a = median(nothingMs), b = median(restoredMs), c = median(afterTitleMs);
    std::printf("\n1. First turn of a fresh enhancement: prompt processing (%d prompt tokens, %d threads)\n", turnTokens,
                threads);
    std::printf("   (a) nothing cached                      %9.2f ms\n", a);
    std::printf("   (b) fresh process, saved prefix read    %9.2f ms   %6.1fx less (goal >= 10x), %d tokens from "
                "the prefix; reading and restoring both prefixes took %.2f ms\n",
                b, a / b, restoredReused, median(restoreMs));
    std::printf("   (c) after a title generation            %9.2f ms   %6.1fx less (goal >= 10x), %d tokens from "
                "the prefix\n",
                c, a / c, afterTitleReused);
    const char *names[] = {"enhancement", "title"};
    for (size_t i = 0; i < fixed.size(); ++i)
        std::printf("   %-11s prefix: %5zu tokens, processed in %9.2f ms, saved state %8.2f MiB (%.0f bytes a token, "
                    "%.1f%% of the model file)\n",
                    names[i], prefixTokens[i], prefixMs[i], static_cast<double>(stateBytes[i]) / (1 << 20),
                    static_cast<double>(stateBytes[i]) / static_cast<double>(prefixTokens[i]),
                    100.0 * static_cast<double>(stateBytes[i]) / modelBytes);
}

void measurePrefixReuse(const QString &modelPath, int rounds)
{
    // Loaded as the application loads it: a turn with nothing kept still processes the
    // instruction prefix as a batch of its own, so the kept path can give it bit for bit.
    const std::shared_ptr<LlamaSession> session
        = LlamaSession::load(modelPath, benchThreads, fixedModelInstructions(), benchKernels);
    const std::vector<int32_t> first = session->tokenize(enhancementPrompt(*session, "Write a cover letter"));
    const std::vector<int32_t> second = session->tokenize(enhancementPrompt(*session, "Summarise this article"));
    const LlamaSession::CancelCheck never = [] { return false; };
    // The first decode after the context is made reserves its graph; keep that out of the figures.
    (void)session->prefill(first, false, never);

    std::vector<double> reusedMs, freshMs, maxDiff, relativeDiff;
    int reusedTokens = 0, argmaxAgreements = 0, identical = 0;
    for (int round = 0; round < rounds; ++round) {
        (void)session->prefill(first, false, never);
        const GenerationStats reused = session->prefill(second, true, never);
        const std::span<const float> reusedSpan = session->nextTokenLogits();
        const std::vector<float> reusedLogits(reusedSpan.begin(), reusedSpan.end());

        const GenerationStats fresh = session->prefill(second, false, never);
        const std::span<const float> freshLogits = session->nextTokenLogits();

        reusedMs.push_back(reused.promptMs);
        freshMs.push_back(fresh.promptMs);
        reusedTokens = reused.reusedTokens;
        float diff = 0, scale = 0;
        for (size_t i = 0; i < freshLogits.size(); ++i) {
            diff = std::max(diff, std::abs(freshLogits[i] - reusedLogits[i]));
            scale = std::max(scale, std::abs(freshLogits[i]));
        }
        maxDiff.push_back(diff);
        identical += std::equal(freshLogits.begin(), freshLogits.end(), reusedLogits.begin(), reusedLogits.end());
        relativeDiff.push_back(scale > 0 ? diff / scale : 0);
        const auto argmax = [](auto begin, auto end) { return std::max_element(begin, end) - begin; };
        argmaxAgreements += argmax(freshLogits.begin(), freshLogits.end())
                            == argmax(reusedLogits.begin(), reusedLogits.end());
    }

    const double fresh = median(freshMs), reused = median(reusedMs);
    std::printf("\n2. Prompt processing of a second turn (%zu prompt tokens, %d kept from the first turn)\n",
                second.size(), reusedTokens);
    std::printf("   from scratch        %8.2f ms\n", fresh);
    std::printf("   with kept prefix    %8.2f ms\n", reused);
    std::printf("   ratio               %8.1fx less   (goal >= 5x)\n", fresh / reused);
    std::printf("   next-token logits   max |diff| %.5f, relative to max |logit| %.2e, same top token in %d/%d rounds\n",
                median(maxDiff), median(relativeDiff), argmaxAgreements, rounds);
    std::printf("   bit-identical       in %d/%d rounds\n", identical, rounds);
}

// The session's own decode step with nothing between steps, as llama-bench runs it: shows how
// much of the gap to llama-bench comes from the work done between decodes in a real turn.
double measureBareDecoding(const QString &modelPath, int tokens)
{
    const std::shared_ptr<LlamaSession> session = LlamaSession::load(modelPath, benchThreads, {}, benchKernels);
    std::vector<int32_t> context = session->tokenize(enhancementPrompt(*session, "Improve this email"));
    const LlamaSession::CancelCheck never = [] { return false; };
    (void)session->prefill(context, true, never);
    double ms = 0;
    for (int i = 0; i < tokens; ++i) {
        context.push_back(1000 + i);
        ms += session->prefill(context, true, never).promptMs; // decodes only the new token
    }
    return tokens / (ms / 1e3);
}

struct Reference
{
    double tokensPerSecond = NAN;
    QString error;
};

// llama-bench's text generation at the given depth: a decode-only loop with no sampling.
Reference runLlamaBench(const QString &modelPath, int threads, int depth, int tokens)
{
    QProcess process;
    process.start(QStringLiteral(QUILLON_LLAMA_BENCH_PATH),
                  {QStringLiteral("-m"), modelPath, QStringLiteral("-t"), QString::number(threads),
                   QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("-n"), QString::number(tokens),
                   QStringLiteral("-d"), QString::number(depth), QStringLiteral("-fa"), QStringLiteral("auto"),
                   QStringLiteral("-ngl"), QStringLiteral("999"), QStringLiteral("-r"), QStringLiteral("3"),
                   QStringLiteral("-o"), QStringLiteral("json")});
    if (!process.waitForFinished(600'000) || process.exitCode() != 0)
        return {NAN, QString::fromUtf8(process.readAllStandardError()).right(400)};
    const QJsonArray runs = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    for (const QJsonValue &run : runs) {
        if (run.toObject().value(u"n_gen").toInt() > 0)
            return {run.toObject().value(u"avg_ts").toDouble(), {}};
    }
    return {NAN, QStringLiteral("no text-generation result in llama-bench's output")};
}

// Where the runner's time goes over one round of enhancement turns, with one grammar scope.
struct TurnFigures
{
    std::vector<double> overallRate, decodeRate, decodeMs, grammarMs, otherSamplingMs, restMs, tokenMs;
    SamplingRoutes routes;
    int depth = 0;
    int tokens = 0;
};

void runRound(const std::shared_ptr<LlamaThread> &thread, const std::shared_ptr<ModelHandle> &handle,
              GrammarScope scope, uint32_t firstSeed, TurnFigures &figures)
{
    const char *prompts[] = {"Improve this email", "banana", "Write a cover letter", "Summarise the meeting notes",
                             "Fix the grammar of my essay", "Translate this into French"};
    GenerationStats sum;
    uint32_t seed = firstSeed;
    for (const char *prompt : prompts) {
        const uint32_t turnSeed = seed++;
        LlamaCppInferenceRunner runner(thread, {true, [turnSeed] { return turnSeed; }, scope});
        QSignalSpy ended(&runner, &LlamaCppInferenceRunner::turnEnded);
        QString grammar = enhancementGrammar.toString();
        QString root = enhancementGrammarRoot.toString();
        QString instruction = enhancementInstruction.toString();
        QString transcript = buildTranscript(EnhanceConversation(QString::fromUtf8(prompt)), false);
        (void)test::await(runner.run(std::move(grammar), std::move(root), handle, std::move(instruction), 120s,
                                     std::move(transcript), {}));
        if (ended.isEmpty() && !ended.wait(10'000))
            continue;
        const auto stats = ended.front().front().value<GenerationStats>();
        figures.depth = stats.promptTokens;
        sum.generatedTokens += stats.generatedTokens;
        sum.generationMs += stats.generationMs;
        sum.decodeMs += stats.decodeMs;
        sum.samplingMs += stats.samplingMs;
        sum.grammarMs += stats.grammarMs;
        figures.routes += stats.routes;
    }
    const double n = sum.generatedTokens;
    figures.tokens = sum.generatedTokens;
    figures.overallRate.push_back(n / (sum.generationMs / 1e3));
    figures.decodeRate.push_back(n / (sum.decodeMs / 1e3));
    figures.tokenMs.push_back(sum.generationMs / n);
    figures.decodeMs.push_back(sum.decodeMs / n);
    figures.grammarMs.push_back(sum.grammarMs / n);
    figures.otherSamplingMs.push_back((sum.samplingMs - sum.grammarMs) / n);
    figures.restMs.push_back((sum.generationMs - sum.decodeMs - sum.samplingMs) / n);
}

void measureGeneration(const std::shared_ptr<LlamaThread> &thread, const QString &modelPath, int rounds)
{
    const int threads = benchThreads;
    LlamaCppModelEngine engine(thread, threads, {}, benchKernels);
    InstalledModel model;
    model.installPath = modelPath;
    const std::shared_ptr<ModelHandle> handle = test::await(engine.load(model));

    TurnFigures whole, bestFirst;
    std::vector<double> referenceRate, bareDecodeRate;
    for (int round = 0; round < rounds; ++round) {
        const auto seed = static_cast<uint32_t>(1 + 10 * round);
        runRound(thread, handle, GrammarScope::wholeVocabulary, seed, whole);
        runRound(thread, handle, GrammarScope::bestFirst, seed, bestFirst);
        const Reference reference = runLlamaBench(modelPath, threads, bestFirst.depth, 64);
        if (!reference.error.isEmpty())
            std::printf("   llama-bench failed: %s\n", qPrintable(reference.error));
        referenceRate.push_back(reference.tokensPerSecond);
        onLlamaThread(*thread, [&] { bareDecodeRate.push_back(measureBareDecoding(modelPath, 64)); });
    }

    const double reference = median(referenceRate);
    std::printf("\n3. Generation, %d threads, enhancement turns at a depth of about %d tokens (%d and %d tokens a "
                "round)\n",
                threads, bestFirst.depth, whole.tokens, bestFirst.tokens);
    std::printf("   llama-bench tg64 @ d%d                  %9.1f tokens/s\n", bestFirst.depth, reference);
    std::printf("   session, back-to-back decodes            %9.1f tokens/s   ratio %.2f\n", median(bareDecodeRate),
                median(bareDecodeRate) / reference);
    for (const auto &[name, figures] : {std::pair<const char *, const TurnFigures &>{"whole vocabulary", whole},
                                        std::pair<const char *, const TurnFigures &>{"best first", bestFirst}}) {
        const double token = median(figures.tokenMs);
        std::printf("   grammar over the %-16s whole turn %9.1f tokens/s   ratio %.2f (goal >= 0.9); decoding alone "
                    "%.1f tokens/s\n",
                    name, median(figures.overallRate), median(figures.overallRate) / reference,
                    median(figures.decodeRate));
        std::printf("      per token %.3f ms: decoding %.3f ms (%.0f%%), grammar %.3f ms (%.1f%%, goal <= 10%%), rest of "
                    "sampling %.3f ms (%.0f%%), the rest %.3f ms (%.0f%%)\n",
                    token, median(figures.decodeMs), 100 * median(figures.decodeMs) / token,
                    median(figures.grammarMs), 100 * median(figures.grammarMs) / token,
                    median(figures.otherSamplingMs), 100 * median(figures.otherSamplingMs) / token,
                    median(figures.restMs), 100 * median(figures.restMs) / token);
        std::printf("      draws: %d from the best candidates, %d by walking token prefixes, %d from a grammar state "
                    "met before, %d over the whole vocabulary; %.0f tokens asked about a draw\n",
                    figures.routes.bestCandidates, figures.routes.prefixWalk, figures.routes.rememberedState,
                    figures.routes.wholeVocabulary,
                    static_cast<double>(figures.routes.tokensAsked) / std::max(figures.routes.draws(), 1));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_engine <model.gguf> [rounds] [threads] [as-stored]\n");
        return 2;
    }
    const QString modelPath = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (argc > 3)
        benchThreads = std::max(1, std::atoi(argv[3]));
    if (argc > 4 && std::string_view(argv[4]) == "as-stored")
        benchKernels = LlamaSession::WeightKernels::portable;
    const char *spinCount = std::getenv("GOMP_SPINCOUNT");
    std::printf("bench_engine: %s, %d rounds, weights %s, OpenMP spin count %s, load average %.2f\n",
                qPrintable(modelPath), rounds,
                benchKernels == LlamaSession::WeightKernels::fastest ? "repacked for this processor" : "as stored",
                spinCount ? spinCount : "libgomp's default (the program sets 10000)", loadAverage());
    try {
        const auto thread = std::make_shared<LlamaThread>();
        onLlamaThread(*thread, [&] {
            measureFirstTurn(modelPath, rounds);
            measurePrefixReuse(modelPath, rounds);
        });
        measureGeneration(thread, modelPath, rounds);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_engine: %s\n", e.what());
        return 1;
    }
    std::printf("\nload average at the end %.2f\n", loadAverage());
    return 0;
}
