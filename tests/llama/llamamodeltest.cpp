// The generated tiny models are only useful to engine tests if llama.cpp accepts them the way it
// accepts a downloaded model: real tokenizer, a chat template it recognises, and a working graph.
#include <llama.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Loads each generated GGUF model through llama.cpp's C API and takes it from chat template to
// sampled tokens. A row of expectations names the file and what must come out of it; the
// parameterised test renders a short chat, tokenizes it, decodes it as one batch, then samples
// greedily and feeds each token back. The helpers wrap llama.cpp calls that fill a buffer sized by
// the caller, and the deleters put its C handles into unique_ptr, so an ASSERT that returns early
// still frees them. A global environment brings the backend up once, before the first test runs.
struct TinyModel
{
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    const char *file;
    // The exact token count, and so also the exclusive upper bound for a sampled id.
    int32_t vocabSize;
    // What the recognised template must render, so a fallback to some other format fails the test.
    const char *renderedUserTurn;
    const char *assistantCue;
    const char *endOfTurn;
    // Models made with --favor-close must prefer closing and end-of-generation tokens.
    bool favorsClosing;
};

// The level is compared for equality, so warnings and continuation pieces of a message are dropped
// as well.
void printErrorsOnly(ggml_log_level level, const char *text, void *)
{
    if (level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

class LlamaBackend : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Set before the backend starts so that its start-up messages pass through the filter too.
        llama_log_set(printErrorsOnly, nullptr);
        llama_backend_init();
    }
    void TearDown() override { llama_backend_free(); }
};

// The variable exists to run the registration before main; GoogleTest owns the environment and
// deletes it.
const auto *const kBackend = ::testing::AddGlobalTestEnvironment(new LlamaBackend);

struct ModelDeleter
{
    void operator()(llama_model *model) const { llama_model_free(model); }
};
struct ContextDeleter
{
    void operator()(llama_context *ctx) const { llama_free(ctx); }
};
struct SamplerDeleter
{
    void operator()(llama_sampler *sampler) const { llama_sampler_free(sampler); }
};

// Renders into a guessed size first. A prompt of 300 bytes makes the first call return 300, which
// is over 256, so the buffer grows to 300 and the call is repeated. A negative result, as for a
// template llama.cpp does not recognise, gives an empty string.
std::string applyTemplate(const char *tmpl, const std::vector<llama_chat_message> &messages)
{
    std::string text(256, '\0');
    int32_t n = llama_chat_apply_template(tmpl, messages.data(), messages.size(), true, text.data(),
                                          static_cast<int32_t>(text.size()));
    if (n > static_cast<int32_t>(text.size())) {
        text.resize(static_cast<size_t>(n));
        n = llama_chat_apply_template(tmpl, messages.data(), messages.size(), true, text.data(), n);
    }
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

std::vector<llama_token> tokenize(const llama_vocab *vocab, const std::string &text, bool addSpecial)
{
    const auto length = static_cast<int32_t>(text.size());
    // Without room for output, llama_tokenize returns the needed count negated: 12 tokens come
    // back as -12. The last argument makes it parse special tokens, so a marker like <|im_end|>
    // can become one id.
    const int32_t needed = -llama_tokenize(vocab, text.data(), length, nullptr, 0, addSpecial, true);
    std::vector<llama_token> tokens(static_cast<size_t>(std::max(needed, 0)));
    const int32_t n = llama_tokenize(vocab, text.data(), length, tokens.data(), needed, addSpecial, true);
    tokens.resize(static_cast<size_t>(std::max(n, 0)));
    return tokens;
}

std::string piece(const llama_vocab *vocab, llama_token token)
{
    char buffer[256];
    // The output is not null-terminated, so the string is built from the returned length.
    const int32_t n = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, true);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

class TinyModelTest : public ::testing::TestWithParam<TinyModel>
{
};

TEST_P(TinyModelTest, LoadsRendersItsTemplateAndGenerates)
{
    const TinyModel &expected = GetParam();
    const std::string path = std::string(QUILLON_TINY_MODELS_DIR) + "/" + expected.file;

    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    modelParams.load_mode = LLAMA_LOAD_MODE_MMAP;
    std::unique_ptr<llama_model, ModelDeleter> model(llama_model_load_from_file(path.c_str(), modelParams));
    ASSERT_NE(model, nullptr) << path;
    const llama_vocab *vocab = llama_model_get_vocab(model.get());
    EXPECT_EQ(llama_vocab_n_tokens(vocab), expected.vocabSize);

    const char *tmpl = llama_model_chat_template(model.get(), nullptr);
    ASSERT_NE(tmpl, nullptr) << "the vocab's chat template was not carried over";
    const std::vector<llama_chat_message> chat{{"system", "Answer briefly."}, {"user", "Name three colours."}};
    const std::string prompt = applyTemplate(tmpl, chat);
    EXPECT_NE(prompt.find(expected.renderedUserTurn), std::string::npos) << prompt;
    EXPECT_TRUE(prompt.ends_with(expected.assistantCue)) << prompt;

    // The turn marker must be one special end-of-generation token, not text spelled out in pieces.
    const std::vector<llama_token> endOfTurn = tokenize(vocab, expected.endOfTurn, false);
    // Must stop the test here, since front() on an empty vector is undefined.
    ASSERT_EQ(endOfTurn.size(), 1u) << expected.endOfTurn;
    EXPECT_TRUE(llama_vocab_is_eog(vocab, endOfTurn.front()));

    std::vector<llama_token> tokens = tokenize(vocab, prompt, true);
    ASSERT_GT(tokens.size(), 10u);

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = 512;
    // The whole prompt goes through one decode call, so it has to fit in the batch.
    contextParams.n_batch = 512;
    contextParams.n_ubatch = 512;
    contextParams.n_seq_max = 1;
    // Left at its default this reserves logits for the whole batch: hundreds of MiB on a big vocab.
    contextParams.n_outputs_max = 1;
    contextParams.n_threads = 1;
    contextParams.n_threads_batch = 1;
    std::unique_ptr<llama_context, ContextDeleter> ctx(llama_init_from_model(model.get(), contextParams));
    ASSERT_NE(ctx, nullptr);
    // The batch only points at the tokens, which must stay alive during the call; it asks for
    // logits of the last token alone, which fits the single output reserved above.
    ASSERT_EQ(llama_decode(ctx.get(), llama_batch_get_one(tokens.data(), static_cast<int32_t>(tokens.size()))), 0);

    std::unique_ptr<llama_sampler, SamplerDeleter> sampler(
        llama_sampler_chain_init(llama_sampler_chain_default_params()));
    // The chain takes ownership of the greedy sampler and frees it with itself.
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());
    for (int i = 0; i < 8; ++i) {
        // Index -1 reads the logits of the last output, from the prompt at first and then from the
        // token fed back.
        llama_token token = llama_sampler_sample(sampler.get(), ctx.get(), -1);
        ASSERT_GE(token, 0);
        ASSERT_LT(token, expected.vocabSize);
        const bool end = llama_vocab_is_eog(vocab, token);
        if (expected.favorsClosing) {
            EXPECT_TRUE(end || piece(vocab, token).find_first_of("\"]}") != std::string::npos)
                << "token " << token << " '" << piece(vocab, token) << "' is not a favoured one";
        }
        if (end)
            break;
        ASSERT_EQ(llama_decode(ctx.get(), llama_batch_get_one(&token, 1)), 0);
    }
}

// The Phi3 row does not expect favoured tokens, so its samples are checked only for their range.
INSTANTIATE_TEST_SUITE_P(
    Fixture, TinyModelTest,
    ::testing::Values(TinyModel{"Qwen2", "tiny-qwen2.gguf", 151936, "<|im_start|>user\nName three colours.<|im_end|>\n",
                                "<|im_start|>assistant\n", "<|im_end|>", true},
                      // Downloaded models are quantised: their kernels differ from the 16-bit ones.
                      TinyModel{"Qwen2Q8", "tiny-qwen2-q8_0.gguf", 151936,
                                "<|im_start|>user\nName three colours.<|im_end|>\n", "<|im_start|>assistant\n",
                                "<|im_end|>", true},
                      TinyModel{"Phi3", "tiny-phi3.gguf", 32064, "<|user|>\nName three colours.<|end|>\n",
                                "<|assistant|>\n", "<|end|>", false}),
    [](const ::testing::TestParamInfo<TinyModel> &model) { return std::string(model.param.name); });

} // namespace
} // namespace quillon
