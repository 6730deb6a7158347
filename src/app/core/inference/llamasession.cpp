#include "core/inference/llamasession.h"

#include "core/inference/inferenceerrors.h"
#include "core/inference/utf8assembler.h"

#include <QDebug>
#include <QFile>
#include <QThread>

#include <llama.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

namespace quillon {

namespace {

struct ModelDeleter
{
    void operator()(llama_model *model) const { llama_model_free(model); }
};
struct ContextDeleter
{
    void operator()(llama_context *context) const { llama_free(context); }
};
struct SamplerDeleter
{
    void operator()(llama_sampler *sampler) const { llama_sampler_free(sampler); }
};
using LlamaModelPtr = std::unique_ptr<llama_model, ModelDeleter>;
using LlamaContextPtr = std::unique_ptr<llama_context, ContextDeleter>;
using LlamaSamplerPtr = std::unique_ptr<llama_sampler, SamplerDeleter>;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// llama.cpp talks a lot while loading; only its errors are worth a console line.
void logErrorsOnly(ggml_log_level level, const char *text, void *)
{
    if (level == GGML_LOG_LEVEL_ERROR)
        qDebug().noquote() << "llama.cpp:" << QString::fromUtf8(text).trimmed();
}

void initialiseLlamaOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(logErrorsOnly, nullptr);
        llama_backend_init();
    });
}

// The sampler chain of a turn: repetition penalty, grammar, top-k, top-p, temperature, random
// draw. The stages are applied one by one rather than through a llama.cpp chain so the grammar's
// share of the time can be measured, and so a draw the grammar forbids is caught here instead
// of reaching llama.cpp's asserts.
class TurnSampler
{
public:
    TurnSampler(const llama_vocab *vocab, const GenerationRequest &request)
        : m_vocabSize(llama_vocab_n_tokens(vocab))
    {
        m_stages.emplace_back(llama_sampler_init_penalties(m_vocabSize, 64, 1.1f, 0.0f, 0.0f));
        if (!request.grammar.empty()) {
            LlamaSamplerPtr grammar(
                llama_sampler_init_grammar(vocab, request.grammar.c_str(), request.grammarRoot.c_str()));
            if (!grammar)
                throw InferenceErrorException(
                    QStringLiteral("llama.cpp could not parse the grammar (root \"%1\")")
                        .arg(QString::fromStdString(request.grammarRoot)));
            m_grammar = grammar.get();
            m_stages.push_back(std::move(grammar));
        }
        m_stages.emplace_back(llama_sampler_init_top_k(40));
        m_stages.emplace_back(llama_sampler_init_top_p(0.9f, 1));
        m_stages.emplace_back(llama_sampler_init_temp(0.8f));
        m_stages.emplace_back(llama_sampler_init_dist(request.seed));
        m_candidates.resize(static_cast<size_t>(m_vocabSize));
    }

    llama_token sample(llama_context *context, GenerationStats &stats)
    {
        const auto started = Clock::now();
        const float *logits = llama_get_logits_ith(context, -1);
        if (!logits)
            throw InferenceErrorException(QStringLiteral("llama.cpp returned no logits"));
        for (llama_token id = 0; id < m_vocabSize; ++id)
            m_candidates[static_cast<size_t>(id)] = llama_token_data{id, logits[id], 0.0f};
        llama_token_data_array array{m_candidates.data(), m_candidates.size(), -1, false};

        for (const LlamaSamplerPtr &stage : m_stages)
            timeGrammar(stage.get(), stats, [&] { llama_sampler_apply(stage.get(), &array); });

        if (array.selected < 0 || static_cast<size_t>(array.selected) >= array.size
            || std::isinf(array.data[array.selected].logit))
            throw InferenceErrorException(QStringLiteral("the grammar allows no further token"));
        const llama_token token = array.data[array.selected].id;

        for (const LlamaSamplerPtr &stage : m_stages)
            timeGrammar(stage.get(), stats, [&] { llama_sampler_accept(stage.get(), token); });
        stats.samplingMs += millisecondsSince(started);
        return token;
    }

private:
    template<typename Fn>
    void timeGrammar(const llama_sampler *stage, GenerationStats &stats, Fn &&fn)
    {
        if (stage != m_grammar) {
            fn();
            return;
        }
        const auto started = Clock::now();
        fn();
        stats.grammarMs += millisecondsSince(started);
    }

    int32_t m_vocabSize;
    std::vector<LlamaSamplerPtr> m_stages;
    const llama_sampler *m_grammar = nullptr;
    std::vector<llama_token_data> m_candidates;
};

// Lets llama.cpp's own abort hook see the turn's cancel check while a long prompt is processed.
class AbortScope
{
public:
    AbortScope(llama_context *context, const LlamaSession::CancelCheck &cancelled)
        : m_context(context)
    {
        llama_set_abort_callback(
            m_context, [](void *data) { return (*static_cast<const LlamaSession::CancelCheck *>(data))(); },
            const_cast<LlamaSession::CancelCheck *>(&cancelled));
    }
    ~AbortScope() { llama_set_abort_callback(m_context, nullptr, nullptr); }
    AbortScope(const AbortScope &) = delete;
    AbortScope &operator=(const AbortScope &) = delete;

private:
    llama_context *m_context;
};

std::string tokenPiece(const llama_vocab *vocab, llama_token token)
{
    std::string piece(64, '\0');
    int32_t n = llama_token_to_piece(vocab, token, piece.data(), static_cast<int32_t>(piece.size()), 0, false);
    if (n < 0) {
        piece.resize(static_cast<size_t>(-n));
        n = llama_token_to_piece(vocab, token, piece.data(), static_cast<int32_t>(piece.size()), 0, false);
    }
    piece.resize(static_cast<size_t>(std::max(n, 0)));
    return piece;
}

} // namespace

struct LlamaSession::Resources
{
    // Declared model first: the context is freed before the model it was made from.
    LlamaModelPtr model;
    LlamaContextPtr context;
    const llama_vocab *vocab = nullptr;
};

std::shared_ptr<LlamaSession> LlamaSession::load(const QString &path, int threads)
{
    initialiseLlamaOnce();

    llama_model_params modelParams = llama_model_default_params();
    // All layers to the GPU when there is one; on a CPU-only build this changes nothing.
    modelParams.n_gpu_layers = 999;
    modelParams.split_mode = LLAMA_SPLIT_MODE_LAYER;
    modelParams.main_gpu = 0;
    modelParams.load_mode = LLAMA_LOAD_MODE_MMAP;

    auto resources = std::make_unique<Resources>();
    resources->model.reset(llama_model_load_from_file(QFile::encodeName(path).constData(), modelParams));
    if (!resources->model)
        throw InferenceErrorException(QStringLiteral("llama.cpp could not load the model file %1").arg(path));
    resources->vocab = llama_model_get_vocab(resources->model.get());

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = contextLength;
    contextParams.n_batch = contextLength;
    contextParams.n_ubatch = contextLength;
    contextParams.n_seq_max = 1;
    // Only the last position's logits are ever read. Left at its default (the batch size) the
    // output buffer alone would reserve gigabytes on a large vocabulary.
    contextParams.n_outputs_max = 1;
    contextParams.type_k = GGML_TYPE_F16;
    contextParams.type_v = GGML_TYPE_F16;
    contextParams.flash_attn_type = LLAMA_FLASH_ATTN_TYPE_AUTO;
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    resources->context.reset(llama_init_from_model(resources->model.get(), contextParams));
    if (!resources->context)
        throw InferenceErrorException(QStringLiteral("llama.cpp could not create a context for %1").arg(path));

    return std::shared_ptr<LlamaSession>(new LlamaSession(std::move(resources), threads));
}

int LlamaSession::defaultThreadCount()
{
    return std::max(1, QThread::idealThreadCount());
}

LlamaSession::LlamaSession(std::unique_ptr<Resources> resources, int threads)
    : m_resources(std::move(resources))
    , m_threads(threads)
{
}

// The last owner lets go here. No job can be using the session then (each job holds its own
// reference), so freeing on whichever thread that is cannot race the worker.
LlamaSession::~LlamaSession() = default;

void LlamaSession::release()
{
    m_resources.reset();
    m_cached.clear();
}

bool LlamaSession::isLoaded() const
{
    return m_resources != nullptr;
}

LlamaSession::Resources &LlamaSession::loaded() const
{
    if (!m_resources)
        throw InferenceErrorException(QStringLiteral("the model was unloaded"));
    return *m_resources;
}

std::string LlamaSession::formatChat(const std::string &systemMessage, const std::string &userMessage) const
{
    const Resources &r = loaded();
    const llama_chat_message messages[] = {{"system", systemMessage.c_str()}, {"user", userMessage.c_str()}};
    const auto apply = [&](const char *tmpl) -> std::optional<std::string> {
        std::string text(2 * (systemMessage.size() + userMessage.size()) + 256, '\0');
        int32_t n = llama_chat_apply_template(tmpl, messages, 2, true, text.data(), static_cast<int32_t>(text.size()));
        if (n > static_cast<int32_t>(text.size())) {
            text.resize(static_cast<size_t>(n));
            n = llama_chat_apply_template(tmpl, messages, 2, true, text.data(), n);
        }
        if (n < 0)
            return std::nullopt;
        text.resize(static_cast<size_t>(n));
        return text;
    };

    // llama.cpp recognises templates by their text, not by running them; a model whose template
    // it does not know still gets a turn in the most common format.
    std::optional<std::string> text = apply(llama_model_chat_template(r.model.get(), nullptr));
    if (!text) {
        qDebug() << "llama.cpp does not know this model's chat template; formatting the turn as ChatML";
        text = apply("chatml");
    }
    if (!text)
        throw InferenceErrorException(QStringLiteral("llama.cpp could not format the chat"));
    return *text;
}

std::vector<int32_t> LlamaSession::tokenize(const std::string &text) const
{
    const Resources &r = loaded();
    const auto length = static_cast<int32_t>(text.size());
    // Special tokens are parsed, so the template's turn markers become the model's own tokens.
    const int32_t needed = -llama_tokenize(r.vocab, text.data(), length, nullptr, 0, true, true);
    std::vector<llama_token> tokens(static_cast<size_t>(std::max(needed, 0)));
    const int32_t n = llama_tokenize(r.vocab, text.data(), length, tokens.data(), needed, true, true);
    if (n < 0)
        throw InferenceErrorException(QStringLiteral("llama.cpp could not tokenize the prompt"));
    tokens.resize(static_cast<size_t>(n));
    // Templates that write the begin-of-text token themselves would otherwise get a second one.
    const llama_token bos = llama_vocab_bos(r.vocab);
    if (tokens.size() >= 2 && bos != LLAMA_TOKEN_NULL && tokens[0] == bos && tokens[1] == bos)
        tokens.erase(tokens.begin());
    return tokens;
}

GenerationStats LlamaSession::prefill(const std::vector<int32_t> &tokens, bool reusePrefix,
                                      const CancelCheck &cancelled)
{
    Resources &r = loaded();
    if (tokens.empty())
        throw InferenceErrorException(QStringLiteral("the prompt is empty"));
    // One position must stay free for the first generated token.
    if (tokens.size() >= static_cast<size_t>(contextLength))
        throw InferenceErrorException(QStringLiteral("the prompt takes %1 tokens, more than the model's context of %2")
                                          .arg(tokens.size())
                                          .arg(contextLength));
    AbortScope abort(r.context.get(), cancelled);

    size_t keep = 0;
    if (reusePrefix) {
        const auto mismatch = std::mismatch(m_cached.begin(), m_cached.end(), tokens.begin(), tokens.end());
        keep = static_cast<size_t>(mismatch.first - m_cached.begin());
        // The last prompt token is always processed again: its logits start the answer.
        keep = std::min(keep, tokens.size() - 1);
    }
    if (keep < m_cached.size()) {
        llama_memory_t memory = llama_get_memory(r.context.get());
        if (keep == 0 || !llama_memory_seq_rm(memory, 0, static_cast<llama_pos>(keep), -1)) {
            llama_memory_clear(memory, true);
            keep = 0;
        }
        m_cached.resize(keep);
    }

    GenerationStats stats;
    stats.promptTokens = static_cast<int>(tokens.size());
    stats.reusedTokens = static_cast<int>(keep);
    const auto started = Clock::now();
    std::vector<llama_token> rest(tokens.begin() + static_cast<std::ptrdiff_t>(keep), tokens.end());
    for (size_t start = 0; start < rest.size(); start += static_cast<size_t>(contextLength)) {
        const auto count = static_cast<int32_t>(std::min(rest.size() - start, static_cast<size_t>(contextLength)));
        if (!decode(rest.data() + start, count))
            throw GenerationCancelled();
        m_cached.insert(m_cached.end(), rest.begin() + static_cast<std::ptrdiff_t>(start),
                        rest.begin() + static_cast<std::ptrdiff_t>(start) + count);
    }
    stats.promptMs = millisecondsSince(started);
    return stats;
}

bool LlamaSession::decode(int32_t *tokens, int32_t count)
{
    llama_context *context = loaded().context.get();
    const int32_t result = llama_decode(context, llama_batch_get_one(tokens, count));
    llama_synchronize(context);
    if (result == 0)
        return true;
    // Part of a failed or aborted batch may stay in the cache; starting from nothing is simplest.
    forgetCache();
    if (result == 2)
        return false;
    throw InferenceErrorException(QStringLiteral("llama.cpp could not decode the batch (error %1)").arg(result));
}

void LlamaSession::forgetCache()
{
    if (m_resources)
        llama_memory_clear(llama_get_memory(m_resources->context.get()), true);
    m_cached.clear();
}

std::span<const float> LlamaSession::nextTokenLogits() const
{
    const Resources &r = loaded();
    const float *logits = llama_get_logits_ith(r.context.get(), -1);
    if (!logits)
        return {};
    return {logits, static_cast<size_t>(llama_vocab_n_tokens(r.vocab))};
}

GenerationStats LlamaSession::generate(const GenerationRequest &request, const CancelCheck &cancelled,
                                       const TextSink &onText)
{
    Resources &r = loaded();
    std::vector<llama_token> prompt = tokenize(formatChat(request.systemMessage, request.userMessage));
    // Built before the prompt is processed, so a grammar llama.cpp refuses costs no decoding.
    TurnSampler sampler(r.vocab, request);

    GenerationStats stats;
    try {
        stats = prefill(prompt, request.reusePrefix, cancelled);
    } catch (const GenerationCancelled &) {
        stats.stopped = true;
        return stats;
    }

    AbortScope abort(r.context.get(), cancelled);
    Utf8Assembler utf8;
    const auto started = Clock::now();
    while (stats.generatedTokens < maxGeneratedTokens) {
        if (cancelled()) {
            stats.stopped = true;
            break;
        }
        llama_token token = sampler.sample(r.context.get(), stats);
        if (llama_vocab_is_eog(r.vocab, token))
            break;
        ++stats.generatedTokens;
        if (const QString text = utf8.push(tokenPiece(r.vocab, token)); !text.isEmpty())
            onText(text);
        // A full context ends the answer like the token limit does.
        if (m_cached.size() >= static_cast<size_t>(contextLength))
            break;
        const auto decodeStarted = Clock::now();
        if (!decode(&token, 1)) {
            stats.stopped = true;
            break;
        }
        stats.decodeMs += millisecondsSince(decodeStarted);
        m_cached.push_back(token);
    }
    if (const QString rest = utf8.finish(); !rest.isEmpty())
        onText(rest);
    stats.generationMs = millisecondsSince(started);
    return stats;
}

} // namespace quillon
