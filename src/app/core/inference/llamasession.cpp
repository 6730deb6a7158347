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
using LlamaModelPtr = std::unique_ptr<llama_model, ModelDeleter>;
using LlamaContextPtr = std::unique_ptr<llama_context, ContextDeleter>;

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
    std::shared_ptr<const TokenPrefixForest> forest;
    GrammarStateMemory grammarStates;
};

namespace {

// The context's one sequence: the turns and the prefixes they start from.
constexpr llama_seq_id turnSequence = 0;

// Flash attention as llama.cpp chooses it where a GPU computes. On the processor its kernels take
// 6-10x longer for the 10-50 tokens a turn adds after a kept instruction of ~1,200 tokens, and
// 25-60% longer for each generated token at that depth; only batches of hundreds of tokens with
// nothing kept gain from it, and those are the instruction prefixes, worked out in the background.
llama_flash_attn_type flashAttention()
{
    return llama_supports_gpu_offload() ? LLAMA_FLASH_ATTN_TYPE_AUTO : LLAMA_FLASH_ATTN_TYPE_DISABLED;
}

// Without flash attention a micro-batch's attention scores take cells x tokens x heads floats:
// 4096-token micro-batches would reserve a gigabyte for them on the smallest model.
constexpr uint32_t microBatch = 512;

size_t sharedLength(const std::vector<int32_t> &a, const std::vector<int32_t> &b)
{
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

} // namespace

std::shared_ptr<LlamaSession> LlamaSession::load(const QString &path, int threads,
                                                 const std::vector<FixedInstruction> &fixed, WeightKernels kernels)
{
    initialiseLlamaOnce();

    llama_model_params modelParams = llama_model_default_params();
    // All layers to the GPU when there is one; on a CPU-only build this changes nothing.
    modelParams.n_gpu_layers = 999;
    modelParams.split_mode = LLAMA_SPLIT_MODE_LAYER;
    modelParams.main_gpu = 0;
    modelParams.load_mode = LLAMA_LOAD_MODE_MMAP;
    modelParams.use_extra_bufts = kernels == WeightKernels::fastest;

    auto resources = std::make_unique<Resources>();
    resources->model.reset(llama_model_load_from_file(QFile::encodeName(path).constData(), modelParams));
    if (!resources->model)
        throw InferenceErrorException(QStringLiteral("llama.cpp could not load the model file %1").arg(path));
    resources->vocab = llama_model_get_vocab(resources->model.get());

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = contextLength;
    contextParams.n_batch = contextLength;
    contextParams.n_ubatch = microBatch;
    contextParams.n_seq_max = 1;
    // Only the last position's logits are ever read. Left at its default (the batch size) the
    // output buffer alone would reserve gigabytes on a large vocabulary.
    contextParams.n_outputs_max = 1;
    contextParams.type_k = GGML_TYPE_F16;
    contextParams.type_v = GGML_TYPE_F16;
    contextParams.flash_attn_type = flashAttention();
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    resources->context.reset(llama_init_from_model(resources->model.get(), contextParams));
    if (!resources->context)
        throw InferenceErrorException(QStringLiteral("llama.cpp could not create a context for %1").arg(path));

    resources->forest = std::make_shared<const TokenPrefixForest>(resources->vocab);

    auto session = std::shared_ptr<LlamaSession>(new LlamaSession(std::move(resources), threads, kernels));
    for (const FixedInstruction &instruction : fixed) {
        if (session->m_prefixes.size() == static_cast<size_t>(maxInstructionPrefixes))
            break;
        // What two turns with different words after the opening share is what every turn shares.
        const auto tokensWith = [&](const char *words) {
            return session->tokenize(session->formatChat(instruction.systemMessage, instruction.userOpening + words));
        };
        const std::vector<int32_t> one = tokensWith("A");
        const std::vector<int32_t> other = tokensWith("Z");
        std::vector<int32_t> shared(one.begin(), one.begin() + static_cast<std::ptrdiff_t>(sharedLength(one, other)));
        session->m_prefixes.push_back(
            InstructionPrefix{instruction.systemMessage, instruction.userOpening, std::move(shared), {}, false});
    }
    return session;
}

int LlamaSession::defaultThreadCount()
{
    return std::max(1, QThread::idealThreadCount());
}

LlamaSession::LlamaSession(std::unique_ptr<Resources> resources, int threads, WeightKernels kernels)
    : m_resources(std::move(resources))
    , m_threads(threads)
    , m_kernels(kernels)
{
}

// The last owner lets go here. No job can be using the session then (each job holds its own
// reference), so freeing on whichever thread that is cannot race the worker.
LlamaSession::~LlamaSession() = default;

void LlamaSession::release()
{
    m_resources.reset();
    m_cached.clear();
    for (InstructionPrefix &prefix : m_prefixes) {
        prefix.state.clear();
        prefix.held = false;
    }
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

void LlamaSession::requireAnswerRoom(size_t promptTokens, const std::string &userMessage) const
{
    if (promptTokens + static_cast<size_t>(answerRoom) <= static_cast<size_t>(contextLength))
        return;
    // The user's text is what can be shortened, so the figures are its own. Tokenized alone it may
    // differ from its share of the prompt by a boundary token; the excess is exact all the same.
    const auto text = static_cast<int>(tokenize(userMessage).size());
    const int rest = static_cast<int>(promptTokens) - text;
    throw PromptTooLongException(text, std::max(0, contextLength - answerRoom - rest));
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

    // The last prompt token is always processed again: its logits start the answer.
    size_t keep = reusePrefix ? std::min(sharedLength(m_cached, tokens), tokens.size() - 1) : 0;
    size_t reused = keep;
    const auto started = Clock::now();
    if (InstructionPrefix *prefix = prefixOf(tokens); prefix && keep < prefix->tokens.size()) {
        const bool restored = reusePrefix && prefix->held && restoreCache(prefix->tokens, prefix->state);
        if (!restored)
            processPrefix(*prefix, reusePrefix);
        keep = prefix->tokens.size();
        reused = restored ? keep : 0;
    } else if (keep < m_cached.size()) {
        if (keep == 0 || !llama_memory_seq_rm(llama_get_memory(r.context.get()), turnSequence,
                                              static_cast<llama_pos>(keep), -1))
            forgetCache();
        m_cached.resize(std::min(keep, m_cached.size()));
        reused = m_cached.size();
    }
    process(tokens.data() + m_cached.size(), tokens.size() - m_cached.size());

    GenerationStats stats;
    stats.promptTokens = static_cast<int>(tokens.size());
    stats.reusedTokens = static_cast<int>(reused);
    stats.promptMs = millisecondsSince(started);
    return stats;
}

LlamaSession::InstructionPrefix *LlamaSession::prefixOf(const std::vector<int32_t> &tokens)
{
    InstructionPrefix *longest = nullptr;
    for (InstructionPrefix &prefix : m_prefixes) {
        if (prefix.tokens.empty() || prefix.tokens.size() >= tokens.size()
            || sharedLength(prefix.tokens, tokens) < prefix.tokens.size())
            continue;
        if (!longest || prefix.tokens.size() > longest->tokens.size())
            longest = &prefix;
    }
    return longest;
}

void LlamaSession::processPrefix(InstructionPrefix &prefix, bool hold)
{
    // An empty cache puts the batch in the first cells, where a restored state lands too.
    forgetCache();
    process(prefix.tokens.data(), prefix.tokens.size());
    if (!hold)
        return;
    const Resources &r = loaded();
    const size_t size = llama_state_seq_get_size(r.context.get(), turnSequence);
    if (static_cast<double>(size) > largestHeldShareOfModel * static_cast<double>(llama_model_size(r.model.get())))
        return;
    prefix.state = cacheState();
    prefix.held = !prefix.state.empty();
}

std::vector<uint8_t> LlamaSession::cacheState() const
{
    llama_context *context = loaded().context.get();
    std::vector<uint8_t> state(llama_state_seq_get_size(context, turnSequence));
    state.resize(llama_state_seq_get_data(context, state.data(), state.size(), turnSequence));
    return state;
}

bool LlamaSession::restoreCache(std::span<const int32_t> tokens, std::span<const uint8_t> state)
{
    llama_context *context = loaded().context.get();
    llama_memory_t memory = llama_get_memory(context);
    forgetCache();
    const bool restored = !state.empty()
                          && llama_state_seq_set_data(context, state.data(), state.size(), turnSequence) != 0
                          && llama_memory_seq_pos_min(memory, turnSequence) == 0
                          && llama_memory_seq_pos_max(memory, turnSequence) == static_cast<llama_pos>(tokens.size()) - 1;
    if (!restored) {
        forgetCache();
        return false;
    }
    m_cached.assign(tokens.begin(), tokens.end());
    return true;
}

void LlamaSession::process(const int32_t *tokens, size_t count)
{
    std::vector<llama_token> batch(tokens, tokens + count);
    for (size_t start = 0; start < batch.size(); start += static_cast<size_t>(contextLength)) {
        const auto n = static_cast<int32_t>(std::min(batch.size() - start, static_cast<size_t>(contextLength)));
        if (!decode(batch.data() + start, n))
            throw GenerationCancelled();
        m_cached.insert(m_cached.end(), batch.begin() + static_cast<std::ptrdiff_t>(start),
                        batch.begin() + static_cast<std::ptrdiff_t>(start) + n);
    }
}

GenerationStats LlamaSession::holdInstructionPrefix(size_t index, const CancelCheck &cancelled)
{
    Resources &r = loaded();
    InstructionPrefix &prefix = m_prefixes.at(index);
    GenerationStats stats;
    stats.promptTokens = static_cast<int>(prefix.tokens.size());
    if (prefix.held || prefix.tokens.empty())
        return stats;
    AbortScope abort(r.context.get(), cancelled);
    const std::vector<int32_t> turnTokens = m_cached;
    const std::vector<uint8_t> turn = turnTokens.empty() ? std::vector<uint8_t>{} : cacheState();
    const auto started = Clock::now();
    processPrefix(prefix, true);
    stats.promptMs = millisecondsSince(started);
    // The turn's cells were the first ones, in order: restored, they lie where they lay.
    if (!turn.empty() && !restoreCache(turnTokens, turn))
        forgetCache();
    return stats;
}

std::vector<uint8_t> LlamaSession::instructionPrefixState(size_t index) const
{
    (void)loaded();
    const InstructionPrefix &prefix = m_prefixes.at(index);
    return prefix.held ? prefix.state : std::vector<uint8_t>{};
}

bool LlamaSession::restoreInstructionPrefix(size_t index, std::span<const int32_t> tokens,
                                            std::span<const uint8_t> state)
{
    (void)loaded();
    InstructionPrefix &prefix = m_prefixes.at(index);
    if (!std::equal(tokens.begin(), tokens.end(), prefix.tokens.begin(), prefix.tokens.end()))
        return false;
    prefix.held = false;
    prefix.state.clear();
    const std::vector<int32_t> turnTokens = m_cached;
    const std::vector<uint8_t> turn = turnTokens.empty() ? std::vector<uint8_t>{} : cacheState();
    // Put in the cache, llama.cpp checks the state against this model and context.
    if (restoreCache(tokens, state)) {
        prefix.state.assign(state.begin(), state.end());
        prefix.held = true;
    }
    if (!turn.empty() && !restoreCache(turnTokens, turn))
        forgetCache();
    return prefix.held;
}

std::string LlamaSession::cacheIdentity() const
{
    const Resources &r = loaded();
    char description[256] = {};
    llama_model_desc(r.model.get(), description, sizeof(description));
    // Results differ between builds, processors and thread counts in their last bits, so a
    // state is only the same as a fresh computation where all of these are the same.
    return std::string("ggml ") + ggml_version() + " " + ggml_commit() + "\n" + llama_print_system_info() + "\n"
           + description + "\nthreads " + std::to_string(m_threads) + ", context " + std::to_string(contextLength)
           + ", micro-batch " + std::to_string(microBatch) + ", f16 cache, flash attention "
           + (flashAttention() == LLAMA_FLASH_ATTN_TYPE_DISABLED ? "off, " : "auto, ")
           + (m_kernels == WeightKernels::fastest ? "weights repacked for this processor" : "weights as stored");
}

const llama_vocab *LlamaSession::vocabulary() const
{
    return loaded().vocab;
}

std::shared_ptr<const TokenPrefixForest> LlamaSession::tokenPrefixForest() const
{
    return loaded().forest;
}

int LlamaSession::vocabularySize() const
{
    return llama_vocab_n_tokens(loaded().vocab);
}

bool LlamaSession::isEndOfGeneration(int32_t token) const
{
    return llama_vocab_is_eog(loaded().vocab, token);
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
    // Every cell free and the search for free cells back at the first one: what comes next
    // lands where it would in a new context.
    if (m_resources)
        llama_memory_clear(llama_get_memory(m_resources->context.get()), false);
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
    requireAnswerRoom(prompt.size(), request.userMessage);
    // Built before the prompt is processed, so a grammar llama.cpp refuses costs no decoding.
    TurnSampler sampler(r.vocab, r.forest, request.grammar, request.grammarRoot, request.seed, request.grammarScope,
                        &r.grammarStates);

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
        SamplingTimes times;
        llama_token token = sampler.sample(nextTokenLogits(), times);
        sampler.accept(token, times);
        stats.samplingMs += times.samplingMs;
        stats.grammarMs += times.grammarMs;
        if (isEndOfGeneration(token))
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
    stats.routes = sampler.routes();
    return stats;
}

} // namespace quillon
