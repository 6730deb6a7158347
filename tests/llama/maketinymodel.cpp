// Writes a tiny GGUF model with random weights around the real tokenizer (and chat template) of a
// vocab-only GGUF, so engine tests get a loadable model without downloading anything. Its answers
// are noise; only the plumbing, the tokenizer and the template are real.
#include <ggml.h>
#include <gguf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillon {
namespace {

// The layer sizes of a generated model. The tiny one makes tests fast; the one shaped like
// Qwen2.5 0.5B gives real-size timings to the benchmarks.
struct Shape
{
    const char *name;
    int64_t embedding;
    int64_t layers;
    int64_t heads;
    // Fewer key/value heads than query heads, as in the real models these stand in for.
    int64_t kvHeads;
    int64_t feedForward;
    ggml_type weightType;
    uint32_t fileType;

    [[nodiscard]] int64_t headDim() const { return embedding / heads; }
    [[nodiscard]] int64_t kvEmbedding() const { return headDim() * kvHeads; }
};
constexpr Shape kShapes[] = {
    {"tiny", 64, 2, 4, 2, 128, GGML_TYPE_F16, /*mostly F16*/ 1},
    // The same in 8-bit blocks: the quantised kernels that every downloaded model runs on.
    {"tiny-q8_0", 64, 2, 4, 2, 128, GGML_TYPE_Q8_0, /*mostly Q8_0*/ 7},
    {"qwen2.5-0.5b", 896, 24, 14, 2, 4864, GGML_TYPE_Q8_0, /*mostly Q8_0*/ 7},
    // The same layers in 16-bit floats: real-size timings of the 16-bit kernels.
    {"qwen2.5-0.5b-f16", 896, 24, 14, 2, 4864, GGML_TYPE_F16, /*mostly F16*/ 1},
};
constexpr uint32_t kContext = 4096;
// Same spread as the usual initialiser; with 64 dimensions the logits stay within about ±1.
constexpr float kWeightStd = 0.02f;
// Large against those logits, so favoured tokens take most of the probability while the rest
// stay reachable; grammar-constrained JSON then closes within tens of tokens.
constexpr float kCloseBias = 4.0f;

struct Options
{
    std::string vocab;
    std::string arch;
    std::string out;
    uint64_t seed = 1;
    bool favorClose = false;
    Shape shape = kShapes[0];
};

const char *const kUsage =
    "usage: quillon_make_tiny_model --vocab <vocab-only.gguf> --arch qwen2|llama --out <model.gguf>\n"
    "                               [--seed N] [--favor-close] [--shape tiny|tiny-q8_0|qwen2.5-0.5b|qwen2.5-0.5b-f16]\n"
    "  --favor-close  (qwen2 only) bias end-of-generation tokens and tokens containing '\"', ']' or '}'\n";

class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--vocab") {
            options.vocab = value();
        } else if (arg == "--arch") {
            options.arch = value();
        } else if (arg == "--out") {
            options.out = value();
        } else if (arg == "--seed") {
            const std::string text = value();
            const char *end = text.data() + text.size();
            const auto [ptr, ec] = std::from_chars(text.data(), end, options.seed);
            if (ec != std::errc() || ptr != end || text.empty())
                throw UsageError("--seed wants a non-negative integer, got '" + text + "'");
        } else if (arg == "--shape") {
            const std::string name = value();
            const auto found = std::find_if(std::begin(kShapes), std::end(kShapes),
                                            [&](const Shape &shape) { return name == shape.name; });
            if (found == std::end(kShapes))
                throw UsageError("--shape must be tiny, tiny-q8_0, qwen2.5-0.5b or qwen2.5-0.5b-f16, got '" + name + "'");
            options.shape = *found;
        } else if (arg == "--favor-close") {
            options.favorClose = true;
        } else {
            throw UsageError("unknown argument '" + std::string(arg) + "'");
        }
    }
    if (options.vocab.empty())
        throw UsageError("--vocab is required");
    if (options.out.empty())
        throw UsageError("--out is required");
    if (options.arch != "qwen2" && options.arch != "llama")
        throw UsageError("--arch must be qwen2 or llama, got '" + options.arch + "'");
    // The llama graph has no output bias, and its loader rejects a file with tensors it does not use.
    if (options.favorClose && options.arch != "qwen2")
        throw UsageError("--favor-close needs --arch qwen2");
    return options;
}

// Raw mt19937_64 output is fixed by the standard, unlike std::normal_distribution, so a seed gives
// the same bytes with any standard library. Uniform noise with the wanted spread is enough here.
class Noise
{
public:
    explicit Noise(uint64_t seed) : m_engine(seed) {}

    float next(float stddev)
    {
        const double unit = static_cast<double>(m_engine() >> 11) * 0x1.0p-53;
        return static_cast<float>((2.0 * unit - 1.0) * std::sqrt(3.0) * stddev);
    }

private:
    std::mt19937_64 m_engine;
};

enum class Fill { Weight, Norm, Bias, OutputBias };

struct TensorPlan
{
    std::string name;
    ggml_type type;
    int64_t ne0;
    int64_t ne1; // 0 for a vector
    Fill fill;
};

std::vector<TensorPlan> planTensors(const Options &options, int64_t vocabSize)
{
    const bool qwen2 = options.arch == "qwen2";
    const Shape &shape = options.shape;
    const ggml_type weight = shape.weightType;
    // ne0 is the input dimension; the output projection is tied to token_embd by leaving it out.
    std::vector<TensorPlan> plan{
        {"token_embd.weight", weight, shape.embedding, vocabSize, Fill::Weight},
        {"output_norm.weight", GGML_TYPE_F32, shape.embedding, 0, Fill::Norm},
    };
    if (options.favorClose)
        plan.push_back({"output.bias", GGML_TYPE_F32, vocabSize, 0, Fill::OutputBias});
    for (int64_t layer = 0; layer < shape.layers; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        auto add = [&](const char *name, ggml_type type, int64_t ne0, int64_t ne1, Fill fill) {
            plan.push_back({prefix + name, type, ne0, ne1, fill});
        };
        add("attn_norm.weight", GGML_TYPE_F32, shape.embedding, 0, Fill::Norm);
        add("attn_q.weight", weight, shape.embedding, shape.embedding, Fill::Weight);
        add("attn_k.weight", weight, shape.embedding, shape.kvEmbedding(), Fill::Weight);
        add("attn_v.weight", weight, shape.embedding, shape.kvEmbedding(), Fill::Weight);
        if (qwen2) {
            add("attn_q.bias", GGML_TYPE_F32, shape.embedding, 0, Fill::Bias);
            add("attn_k.bias", GGML_TYPE_F32, shape.kvEmbedding(), 0, Fill::Bias);
            add("attn_v.bias", GGML_TYPE_F32, shape.kvEmbedding(), 0, Fill::Bias);
        }
        add("attn_output.weight", weight, shape.embedding, shape.embedding, Fill::Weight);
        add("ffn_norm.weight", GGML_TYPE_F32, shape.embedding, 0, Fill::Norm);
        add("ffn_gate.weight", weight, shape.embedding, shape.feedForward, Fill::Weight);
        add("ffn_down.weight", weight, shape.feedForward, shape.embedding, Fill::Weight);
        add("ffn_up.weight", weight, shape.embedding, shape.feedForward, Fill::Weight);
    }
    return plan;
}

struct GgufDeleter
{
    void operator()(gguf_context *ctx) const { gguf_free(ctx); }
};
struct GgmlDeleter
{
    void operator()(ggml_context *ctx) const { ggml_free(ctx); }
};
using GgufPtr = std::unique_ptr<gguf_context, GgufDeleter>;
using GgmlPtr = std::unique_ptr<ggml_context, GgmlDeleter>;

std::string tokenText(const gguf_context *vocab, int64_t tokensKey, size_t id)
{
    return gguf_get_arr_str(vocab, tokensKey, id);
}

// Token ids that end a generation: the declared ones plus the ones llama.cpp recognises by text.
std::set<size_t> endOfGenerationTokens(const gguf_context *vocab, int64_t tokensKey, size_t vocabSize)
{
    std::set<size_t> ids;
    for (const char *key : {"tokenizer.ggml.eos_token_id", "tokenizer.ggml.eot_token_id",
                            "tokenizer.ggml.eom_token_id"}) {
        const int64_t id = gguf_find_key(vocab, key);
        if (id >= 0 && gguf_get_kv_type(vocab, id) == GGUF_TYPE_UINT32 && gguf_get_val_u32(vocab, id) < vocabSize)
            ids.insert(gguf_get_val_u32(vocab, id));
    }
    static const std::set<std::string> kEndTexts{"<|im_end|>", "<|endoftext|>", "<|end|>", "<|eot_id|>", "</s>"};
    for (size_t i = 0; i < vocabSize; ++i) {
        if (kEndTexts.contains(tokenText(vocab, tokensKey, i)))
            ids.insert(i);
    }
    return ids;
}

std::vector<float> outputBias(const gguf_context *vocab, int64_t tokensKey, size_t vocabSize)
{
    std::vector<float> bias(vocabSize, 0.0f);
    const int64_t typesKey = gguf_find_key(vocab, "tokenizer.ggml.token_type");
    const bool haveTypes = typesKey >= 0 && gguf_get_arr_type(vocab, typesKey) == GGUF_TYPE_INT32
        && gguf_get_arr_n(vocab, typesKey) == vocabSize;
    const auto *types = haveTypes ? static_cast<const int32_t *>(gguf_get_arr_data(vocab, typesKey)) : nullptr;
    constexpr int32_t kNormalToken = 1;
    for (size_t i = 0; i < vocabSize; ++i) {
        if (types && types[i] != kNormalToken)
            continue;
        if (tokenText(vocab, tokensKey, i).find_first_of("\"]}") != std::string::npos)
            bias[i] = kCloseBias;
    }
    for (size_t id : endOfGenerationTokens(vocab, tokensKey, vocabSize))
        bias[id] = kCloseBias;
    return bias;
}

void fillTensor(ggml_tensor *tensor, const TensorPlan &plan, Noise &noise, const std::vector<float> &closeBias)
{
    const int64_t count = ggml_nelements(tensor);
    std::vector<float> values(static_cast<size_t>(count));
    switch (plan.fill) {
    case Fill::Weight:
    case Fill::Bias:
        for (float &v : values)
            v = noise.next(kWeightStd);
        break;
    case Fill::Norm:
        for (float &v : values)
            v = 1.0f + noise.next(kWeightStd);
        break;
    case Fill::OutputBias:
        values = closeBias;
        break;
    }
    if (plan.type == GGML_TYPE_F16)
        ggml_fp32_to_fp16_row(values.data(), static_cast<ggml_fp16_t *>(tensor->data), count);
    else if (plan.type != GGML_TYPE_F32)
        ggml_quantize_chunk(plan.type, values.data(), tensor->data, 0, std::max<int64_t>(plan.ne1, 1), plan.ne0, nullptr);
    else
        std::copy(values.begin(), values.end(), static_cast<float *>(tensor->data));
}

void setHyperparameters(gguf_context *out, const std::string &arch, const Shape &shape, uint32_t vocabSize)
{
    auto key = [&](const char *suffix) { return arch + "." + suffix; };
    gguf_set_val_str(out, "general.architecture", arch.c_str());
    gguf_set_val_str(out, "general.name", ("quillon-" + std::string(shape.name) + "-" + arch).c_str());
    gguf_set_val_u32(out, "general.file_type", shape.fileType);
    gguf_set_val_u32(out, key("vocab_size").c_str(), vocabSize);
    gguf_set_val_u32(out, key("context_length").c_str(), kContext);
    gguf_set_val_u32(out, key("embedding_length").c_str(), static_cast<uint32_t>(shape.embedding));
    gguf_set_val_u32(out, key("block_count").c_str(), static_cast<uint32_t>(shape.layers));
    gguf_set_val_u32(out, key("feed_forward_length").c_str(), static_cast<uint32_t>(shape.feedForward));
    gguf_set_val_u32(out, key("attention.head_count").c_str(), static_cast<uint32_t>(shape.heads));
    gguf_set_val_u32(out, key("attention.head_count_kv").c_str(), static_cast<uint32_t>(shape.kvHeads));
    gguf_set_val_f32(out, key("attention.layer_norm_rms_epsilon").c_str(), 1e-6f);
    gguf_set_val_u32(out, key("rope.dimension_count").c_str(), static_cast<uint32_t>(shape.headDim()));
    gguf_set_val_f32(out, key("rope.freq_base").c_str(), arch == "qwen2" ? 1000000.0f : 10000.0f);
}

void makeModel(const Options &options)
{
    GgufPtr vocab(gguf_init_from_file(options.vocab.c_str(), {/*no_alloc=*/true, /*ctx=*/nullptr}));
    if (!vocab)
        throw std::runtime_error("cannot read '" + options.vocab + "' as a GGUF file");
    const int64_t tokensKey = gguf_find_key(vocab.get(), "tokenizer.ggml.tokens");
    if (tokensKey < 0 || gguf_get_kv_type(vocab.get(), tokensKey) != GGUF_TYPE_ARRAY
        || gguf_get_arr_type(vocab.get(), tokensKey) != GGUF_TYPE_STRING)
        throw std::runtime_error("'" + options.vocab + "' has no tokenizer.ggml.tokens list");
    const size_t vocabSize = gguf_get_arr_n(vocab.get(), tokensKey);
    if (vocabSize == 0 || vocabSize > INT32_MAX)
        throw std::runtime_error("'" + options.vocab + "' has an unusable token count");

    // Only the tokenizer survives from the vocab file: its general.* and hparams describe the
    // original model, which would contradict the tiny one.
    GgufPtr out(gguf_init_empty());
    gguf_set_kv(out.get(), vocab.get());
    std::vector<std::string> foreignKeys;
    for (int64_t i = 0; i < gguf_get_n_kv(out.get()); ++i) {
        const std::string key = gguf_get_key(out.get(), i);
        if (!key.starts_with("tokenizer."))
            foreignKeys.push_back(key);
    }
    for (const std::string &key : foreignKeys)
        gguf_remove_key(out.get(), key.c_str());
    setHyperparameters(out.get(), options.arch, options.shape, static_cast<uint32_t>(vocabSize));

    const std::vector<TensorPlan> plan = planTensors(options, static_cast<int64_t>(vocabSize));
    size_t bytes = 0;
    for (const TensorPlan &t : plan)
        bytes += ggml_row_size(t.type, t.ne0) * static_cast<size_t>(std::max<int64_t>(t.ne1, 1))
            + ggml_tensor_overhead() + GGML_MEM_ALIGN;
    // gguf_add_tensor keeps pointers into this context, so it lives until the file is written.
    GgmlPtr tensors(ggml_init({bytes, nullptr, /*no_alloc=*/false}));
    if (!tensors)
        throw std::runtime_error("cannot allocate " + std::to_string(bytes) + " bytes for the tensors");

    const std::vector<float> closeBias =
        options.favorClose ? outputBias(vocab.get(), tokensKey, vocabSize) : std::vector<float>{};
    Noise noise(options.seed);
    for (const TensorPlan &t : plan) {
        ggml_tensor *tensor = t.ne1 > 0 ? ggml_new_tensor_2d(tensors.get(), t.type, t.ne0, t.ne1)
                                        : ggml_new_tensor_1d(tensors.get(), t.type, t.ne0);
        ggml_set_name(tensor, t.name.c_str());
        fillTensor(tensor, t, noise, closeBias);
        gguf_add_tensor(out.get(), tensor);
    }

    // Written beside the target and renamed, so an interrupted run never leaves a truncated model
    // for a later test to trip over.
    const std::filesystem::path target(options.out);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path partial = target.string() + ".partial";
    if (!gguf_write_to_file(out.get(), partial.c_str(), /*only_meta=*/false)) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error("cannot write '" + partial.string() + "'");
    }
    std::filesystem::rename(partial, target);
}

} // namespace
} // namespace quillon

int main(int argc, char **argv)
{
    try {
        quillon::makeModel(quillon::parseOptions(argc, argv));
        return 0;
    } catch (const quillon::UsageError &e) {
        std::fprintf(stderr, "quillon_make_tiny_model: %s\n%s", e.what(), quillon::kUsage);
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quillon_make_tiny_model: %s\n", e.what());
        return 1;
    }
}
