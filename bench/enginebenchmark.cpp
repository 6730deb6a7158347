// Measures the local enhancement engine on one GGUF model and prints, in one run:
//  1. prompt processing of a second enhancement turn with the cached prefix kept vs processed
//     from scratch, and how far apart the next-token logits of the two paths are;
//  2. the runner's decoding speed inside real enhancement turns vs llama.cpp's own llama-bench
//     (same source tree, same model, same thread count, at the same context depth);
//  3. where the runner's per-token time goes: decoding, sampling, and the grammar within it.
//
// Usage: bench_engine <model.gguf> [rounds]    (default rounds: 5)
// The tiny test model is written by the tests' fixture: build-dev/models/tiny-qwen2.gguf.
//
// Rounds alternate the two sides of each comparison and the figures are medians, because other
// work on a shared machine moves a single measurement by several times.

#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/inference/llamacppinferencerunner.h"
#include "core/inference/llamacppmodelengine.h"
#include "core/inference/llamasession.h"
#include "core/inference/llamathread.h"

#include "await.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace quillon;
using namespace std::chrono_literals;

namespace {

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

void measurePrefixReuse(const QString &modelPath, int rounds)
{
    const std::shared_ptr<LlamaSession> session = LlamaSession::load(modelPath, LlamaSession::defaultThreadCount());
    const std::vector<int32_t> first = session->tokenize(enhancementPrompt(*session, "Write a cover letter"));
    const std::vector<int32_t> second = session->tokenize(enhancementPrompt(*session, "Summarise this article"));
    const LlamaSession::CancelCheck never = [] { return false; };
    // The first decode after the context is made reserves its graph; keep that out of the figures.
    (void)session->prefill(first, false, never);

    std::vector<double> reusedMs, freshMs, maxDiff, relativeDiff;
    int reusedTokens = 0, argmaxAgreements = 0;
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
        relativeDiff.push_back(scale > 0 ? diff / scale : 0);
        const auto argmax = [](auto begin, auto end) { return std::max_element(begin, end) - begin; };
        argmaxAgreements += argmax(freshLogits.begin(), freshLogits.end())
                            == argmax(reusedLogits.begin(), reusedLogits.end());
    }

    const double fresh = median(freshMs), reused = median(reusedMs);
    std::printf("\n1. Prompt processing of a second turn (%zu prompt tokens, %d kept from the first turn)\n",
                second.size(), reusedTokens);
    std::printf("   from scratch        %8.2f ms\n", fresh);
    std::printf("   with kept prefix    %8.2f ms\n", reused);
    std::printf("   ratio               %8.1fx less   (goal >= 5x)\n", fresh / reused);
    std::printf("   next-token logits   max |diff| %.5f, relative to max |logit| %.2e, same top token in %d/%d rounds\n",
                median(maxDiff), median(relativeDiff), argmaxAgreements, rounds);
    std::printf("   tolerance check     %s (max |diff| <= 1e-2 x max |logit|)\n",
                median(relativeDiff) <= 1e-2 ? "PASS" : "FAIL");
}

// The session's own decode step with nothing between steps, as llama-bench runs it: shows how
// much of the gap to llama-bench comes from the work done between decodes in a real turn.
double measureBareDecoding(const QString &modelPath, int tokens)
{
    const std::shared_ptr<LlamaSession> session = LlamaSession::load(modelPath, LlamaSession::defaultThreadCount());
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

void measureGeneration(const QString &modelPath, int rounds)
{
    const int threads = LlamaSession::defaultThreadCount();
    auto thread = std::make_shared<LlamaThread>();
    LlamaCppModelEngine engine(thread, threads);
    InstalledModel model;
    model.installPath = modelPath;
    const std::shared_ptr<ModelHandle> handle = test::await(engine.load(model));

    const char *prompts[] = {"Improve this email", "banana", "Write a cover letter", "Summarise the meeting notes",
                             "Fix the grammar of my essay", "Translate this into French"};
    std::vector<double> runnerDecodeRate, runnerOverallRate, referenceRate, bareDecodeRate, decodeShare, samplingShare,
        grammarShare, grammarMsPerToken, tokenMs;
    int depth = 0, tokens = 0;
    uint32_t seed = 1;
    for (int round = 0; round < rounds; ++round) {
        GenerationStats sum;
        for (const char *prompt : prompts) {
            uint32_t turnSeed = seed++;
            LlamaCppInferenceRunner runner(thread, {true, [turnSeed] { return turnSeed; }});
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
            depth = stats.promptTokens;
            sum.generatedTokens += stats.generatedTokens;
            sum.generationMs += stats.generationMs;
            sum.decodeMs += stats.decodeMs;
            sum.samplingMs += stats.samplingMs;
            sum.grammarMs += stats.grammarMs;
        }
        tokens = sum.generatedTokens;
        runnerDecodeRate.push_back(sum.generatedTokens / (sum.decodeMs / 1e3));
        runnerOverallRate.push_back(sum.generatedTokens / (sum.generationMs / 1e3));
        decodeShare.push_back(sum.decodeMs / sum.generationMs);
        samplingShare.push_back(sum.samplingMs / sum.generationMs);
        grammarShare.push_back(sum.grammarMs / sum.generationMs);
        grammarMsPerToken.push_back(sum.grammarMs / sum.generatedTokens);
        tokenMs.push_back(sum.generationMs / sum.generatedTokens);

        const Reference reference = runLlamaBench(modelPath, threads, depth, 64);
        if (!reference.error.isEmpty())
            std::printf("   llama-bench failed: %s\n", qPrintable(reference.error));
        referenceRate.push_back(reference.tokensPerSecond);
        bareDecodeRate.push_back(measureBareDecoding(modelPath, 64));
    }

    std::printf("\n2. Generation, %d threads, enhancement turns at a depth of about %d tokens (%d tokens a round)\n",
                threads, depth, tokens);
    std::printf("   llama-bench tg64 @ d%d        %9.1f tokens/s\n", depth, median(referenceRate));
    std::printf("   session, back-to-back decodes  %9.1f tokens/s   ratio %.2f (goal >= 0.9)\n",
                median(bareDecodeRate), median(bareDecodeRate) / median(referenceRate));
    std::printf("   runner, decoding inside turns  %9.1f tokens/s   ratio %.2f\n", median(runnerDecodeRate),
                median(runnerDecodeRate) / median(referenceRate));
    std::printf("   runner, with its sampler chain %9.1f tokens/s   ratio %.2f\n", median(runnerOverallRate),
                median(runnerOverallRate) / median(referenceRate));
    std::printf("\n3. Per generated token (%.2f ms): decoding %.0f%%, sampling %.0f%% of which the grammar %.0f%% "
                "of the whole (%.2f ms a token)\n",
                median(tokenMs), 100 * median(decodeShare), 100 * median(samplingShare), 100 * median(grammarShare),
                median(grammarMsPerToken));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_engine <model.gguf> [rounds]\n");
        return 2;
    }
    const QString modelPath = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf("bench_engine: %s, %d rounds, load average %.2f\n", qPrintable(modelPath), rounds, loadAverage());
    try {
        measurePrefixReuse(modelPath, rounds);
        measureGeneration(modelPath, rounds);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_engine: %s\n", e.what());
        return 1;
    }
    std::printf("\nload average at the end %.2f\n", loadAverage());
    return 0;
}
