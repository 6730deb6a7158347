// Ranks a generated library while six-character queries are typed one keystroke at a time, with
// PromptRanker and with the plain reference ranking, and prints per-keystroke percentiles, the
// speed-up measured in the same run, and whether both gave the same order at every keystroke.
//
// Usage: bench_ranking [--no-reference] [prompt counts...]   (default: 10000 100000)
// --no-reference times PromptRanker alone, for profiling it.
//
// Times are wall-clock and, beside them, the CPU time of this thread: on a machine shared with
// other work the first includes waiting for a core, the second does not.

#include "core/search/promptranker.h"

#include "generatedlibrary.h"
#include "referenceranker.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace quillon;

namespace {

using test::idsOf;

class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime now) : m_now(std::move(now)) {}
    [[nodiscard]] QDateTime now() const override { return m_now; }

private:
    QDateTime m_now;
};

// Words of the generated text, a word across a separator, one with rare letters, and a typo
// that stops matching at its fifth keystroke (every prompt is then scanned to its end once).
const QStringList queries = {
    QStringLiteral("prompt"), QStringLiteral("Review"), QStringLiteral("python"),
    QStringLiteral("bulpoi"), QStringLiteral("jukbxq"), QStringLiteral("tone:)"),
};
// Rounds alternate between the two ways of reading the result, so each keystroke is ranked
// from the previous one exactly as in the palette.
constexpr int rounds = 10;

struct Stopwatch
{
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpuMs();

    static double cpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    [[nodiscard]] double wallMs() const
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
    }
    [[nodiscard]] double cpuElapsedMs() const { return cpuMs() - cpu; }
};

struct Samples
{
    std::vector<double> wall;
    std::vector<double> cpu;

    void add(const Stopwatch &stopwatch)
    {
        wall.push_back(stopwatch.wallMs());
        cpu.push_back(stopwatch.cpuElapsedMs());
    }
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double total(const std::vector<double> &values)
{
    double sum = 0.0;
    for (const double v : values)
        sum += v;
    return sum;
}

void printLine(const char *label, const Samples &samples)
{
    std::printf("  %-34s p50 %7.3f ms  p95 %7.3f ms   (CPU p50 %7.3f ms  p95 %7.3f ms)  n=%zu\n", label,
                percentile(samples.wall, 0.50), percentile(samples.wall, 0.95),
                percentile(samples.cpu, 0.50), percentile(samples.cpu, 0.95), samples.wall.size());
}

void run(int count, int referenceQueries)
{
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
    const auto clock = std::make_shared<FixedClock>(now);

    test::LibraryShape shape;
    shape.count = count;
    test::LibraryGenerator generator(2026);
    const QList<Prompt> library = generator.library(shape, now);
    qint64 contentChars = 0;
    int huge = 0;
    for (const Prompt &prompt : library) {
        contentChars += prompt.content.size();
        huge += prompt.content.size() == shape.hugeLength ? 1 : 0;
    }

    PromptRanker ranker(clock);
    const Stopwatch load;
    ranker.setPrompts(library);
    const double loadWall = load.wallMs();
    const double loadCpu = load.cpuElapsedMs();

    Samples prompts;   // rank(): the ranked QList<Prompt>
    Samples positions; // rankPositions(): positions in the library
    std::vector<std::vector<double>> byKeystroke(6);
    // The keystrokes the reference ranks afterwards: their text, the order rank() gave in the
    // first round, and rank()'s wall and CPU times over all rounds.
    struct Compared
    {
        QString text;
        QList<qint64> ids;
        Samples fast;
    };
    std::vector<Compared> compared;

    for (int round = 0; round < rounds; ++round) {
        const bool asPrompts = round % 2 == 0;
        size_t comparedIndex = 0;
        for (qsizetype q = 0; q < queries.size(); ++q) {
            const QString &query = queries[q];
            (void)ranker.rank(QString(), std::nullopt); // the field was cleared
            for (qsizetype typed = 1; typed <= query.size(); ++typed) {
                const QString text = query.left(typed);
                QList<Prompt> ranked;
                const Stopwatch keystroke;
                if (asPrompts)
                    ranked = ranker.rank(text, std::nullopt);
                else
                    (void)ranker.rankPositions(text, std::nullopt);
                (asPrompts ? prompts : positions).add(keystroke);
                if (!asPrompts || q >= referenceQueries)
                    continue;
                byKeystroke[static_cast<size_t>(typed - 1)].push_back(keystroke.cpuElapsedMs());
                if (round == 0)
                    compared.push_back({text, idsOf(ranked), {}});
                compared[comparedIndex++].fast.add(keystroke);
            }
        }
    }

    // The reference runs after all the rounds, so its sweeps through memory do not slow them.
    Samples reference;
    Samples fastMedians;
    int identical = 0;
    for (const Compared &keystroke : compared) {
        const Stopwatch plain;
        const QList<Prompt> expected = test::reference::rank(library, keystroke.text, std::nullopt, now);
        reference.add(plain);
        fastMedians.wall.push_back(percentile(keystroke.fast.wall, 0.5));
        fastMedians.cpu.push_back(percentile(keystroke.fast.cpu, 0.5));
        identical += keystroke.ids == idsOf(expected) ? 1 : 0;
    }

    // The store delivers the library again after a prompt is used: every text re-read, one
    // usage count changed, while a query stands. The palette prepares the delivery on a worker
    // thread; the UI thread only takes it over and ranks the standing query again.
    QList<Prompt> reread;
    reread.reserve(library.size());
    for (const Prompt &prompt : library) {
        Prompt copy = prompt;
        copy.title = QString(prompt.title.constData(), prompt.title.size());
        copy.content = QString(prompt.content.constData(), prompt.content.size());
        reread.append(std::move(copy));
    }
    reread[count / 2].usageCount += 1;
    const QString standing = queries.front();
    for (qsizetype typed = 1; typed <= standing.size(); ++typed)
        (void)ranker.rankPositions(standing.left(typed), std::nullopt);
    const Stopwatch prepare;
    auto prepared = PreparedLibrary::prepare(reread, ranker.library());
    const double prepareMs = prepare.wallMs();
    // The palette lets go of the old library on a worker, after the frame.
    std::shared_ptr<const PreparedLibrary> previous = ranker.library();
    const Stopwatch takeOver;
    ranker.setLibrary(std::move(prepared));
    const double takeOverMs = takeOver.wallMs();
    const double takeOverCpu = takeOver.cpuElapsedMs();
    const Stopwatch rerank;
    (void)ranker.rankPositions(standing, std::nullopt);
    const double rerankMs = rerank.wallMs();
    const double rerankCpu = rerank.cpuElapsedMs();
    const Stopwatch release;
    previous.reset();
    const double releaseMs = release.wallMs();
    // The same delivery without the kept keystrokes: what ranking it from scratch costs.
    PromptRanker fresh(clock);
    fresh.setLibrary(ranker.library());
    const Stopwatch scratch;
    (void)fresh.rankPositions(standing, std::nullopt);
    const double scratchMs = scratch.wallMs();

    std::printf("\n%d prompts: content %.0f characters on average, %d at %d; setPrompts %.0f ms "
                "(CPU %.0f ms)\n",
                count, static_cast<double>(contentChars) / count, huge, shape.hugeLength, loadWall,
                loadCpu);
    printLine("PromptRanker::rank (QList<Prompt>)", prompts);
    printLine("PromptRanker::rankPositions", positions);
    std::printf("  rank CPU median by keystroke 1-6:");
    for (const auto &samples : byKeystroke)
        std::printf(" %.3f", percentile(samples, 0.50));
    std::printf(" ms\n");
    std::printf("  library delivered again while \"%s\" stands (texts re-read, one prompt used): prepared "
                "on a worker %.1f ms; on the UI thread taken over %.2f ms (CPU %.2f), ranked again %.2f ms "
                "(CPU %.2f; from scratch it would be %.1f ms); the old library let go of, on a worker, %.1f ms\n",
                qPrintable(standing), prepareMs, takeOverMs, takeOverCpu, rerankMs, rerankCpu, scratchMs, releaseMs);
    if (compared.empty())
        return;
    const int comparedCount = static_cast<int>(compared.size());
    printLine("reference", reference);
    std::printf("  speed-up of rank over the reference on the same %d keystrokes (rank's median "
                "per keystroke):\n"
                "    wall: p50 %.0fx  p95 %.0fx  total %.0fx    CPU: p50 %.0fx  p95 %.0fx  total %.0fx\n",
                comparedCount, percentile(reference.wall, 0.5) / percentile(fastMedians.wall, 0.5),
                percentile(reference.wall, 0.95) / percentile(fastMedians.wall, 0.95),
                total(reference.wall) / total(fastMedians.wall),
                percentile(reference.cpu, 0.5) / percentile(fastMedians.cpu, 0.5),
                percentile(reference.cpu, 0.95) / percentile(fastMedians.cpu, 0.95),
                total(reference.cpu) / total(fastMedians.cpu));
    std::printf("  ranked order identical to the reference: %s (%d of %d keystrokes)\n",
                identical == comparedCount ? "yes" : "NO", identical, comparedCount);
    if (count == 10'000) {
        std::printf("  goal at 10,000 for the palette's own path, rankPositions (p50 <= 3 ms, p95 <= 8 ms): "
                    "wall %s, CPU %s\n",
                    percentile(positions.wall, 0.5) <= 3.0 && percentile(positions.wall, 0.95) <= 8.0 ? "met" : "NOT met",
                    percentile(positions.cpu, 0.5) <= 3.0 && percentile(positions.cpu, 0.95) <= 8.0 ? "met" : "NOT met");
        const auto verdict = [&](const std::vector<double> &all, const std::vector<double> &fast,
                                 const std::vector<double> &plain) {
            return percentile(all, 0.5) <= 3.0 && percentile(all, 0.95) <= 8.0
                    && total(plain) >= 5 * total(fast) && identical == comparedCount
                ? "met"
                : "NOT met";
        };
        std::printf("  goal at 10,000 for rank (p50 <= 3 ms, p95 <= 8 ms, >= 5x, same order): "
                    "wall %s, CPU %s\n",
                    verdict(prompts.wall, fastMedians.wall, reference.wall),
                    verdict(prompts.cpu, fastMedians.cpu, reference.cpu));
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifndef NDEBUG
    std::printf("note: this is not a release build; the figures are not representative\n");
#endif
    std::vector<int> counts;
    bool withReference = true;
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument == QStringLiteral("--no-reference"))
            withReference = false;
        else
            counts.push_back(argument.toInt());
    }
    if (counts.empty())
        counts = {10'000, 100'000};
    std::printf("bench_ranking: %lld six-character queries typed one keystroke at a time, %d rounds, "
                "one thread\n",
                static_cast<long long>(queries.size()), rounds);
    for (const int count : counts) {
        // The reference needs seconds per keystroke at 100,000 prompts; two queries show the ratio.
        const int referenceQueries = count > 20'000 ? 2 : static_cast<int>(queries.size());
        run(count, withReference ? referenceQueries : 0);
    }
    return 0;
}
