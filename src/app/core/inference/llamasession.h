#pragma once

#include "core/inference/modelloader.h"
#include "core/inference/turnsampler.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillon {

/// One chat turn as llama.cpp gets it: UTF-8 texts and the settings that vary per turn.
struct GenerationRequest
{
    std::string grammar;
    std::string grammarRoot;
    std::string systemMessage;
    std::string userMessage;
    /// Seed of the final random draw.
    uint32_t seed = 0;
    /// Keep the cache of the longest prefix this turn shares with what the context already holds,
    /// the kept instruction prefixes included.
    bool reusePrefix = true;
    GrammarScope grammarScope = GrammarScope::bestFirst;
};

/// Where the time of one turn went. Times in milliseconds.
struct GenerationStats
{
    int promptTokens = 0;
    /// Prompt tokens whose cache was kept from the previous turn and not processed again.
    int reusedTokens = 0;
    double promptMs = 0;
    int generatedTokens = 0;
    /// The whole generation loop: decoding plus sampling.
    double generationMs = 0;
    double decodeMs = 0;
    /// The whole sampler chain, grammar included.
    double samplingMs = 0;
    /// The grammar's share of sampling: applying it to the vocabulary and accepting tokens.
    double grammarMs = 0;
    /// How the sampler found the best allowed tokens, draw by draw.
    SamplingRoutes routes = {};
    /// Cancelled before it finished: the text is incomplete.
    bool stopped = false;
};

/// Thrown inside the worker when a cancel check ends prompt processing; callers of generate
/// see a result with stopped set instead.
class GenerationCancelled final : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "generation cancelled"; }
};

/// A llama.cpp model with its one context: the engine object behind a LoadedModel's handle.
/// It keeps the tokens its cache holds, so the next turn only processes what follows the
/// prefix the two turns share (every turn opens with the same long system message).
///
/// Each fixed instruction given at load has an instruction prefix: the tokens every turn with
/// that system message and user opening starts with. A turn that starts with one always begins
/// the same way: the cache emptied and the prefix processed as one batch, or the state that
/// batch left restored in its place. The kernels' sums depend on how tokens are batched and on
/// where their cells lie, so that one way is what makes a turn from a kept prefix give exactly
/// the tokens a turn with nothing kept gives. Kept prefixes are states in memory, not cells, so a
/// title turn between two enhancements costs the next enhancement only a copy of its instruction.
///
/// Not thread-safe: everything except destruction runs on the llama.cpp worker thread (or in a
/// program with no other thread, such as the benchmark).
class LlamaSession final : public ModelHandle
{
public:
    using CancelCheck = std::function<bool()>;
    using TextSink = std::function<void(const QString &)>;

    /// Context window, batch and micro-batch, in tokens.
    static constexpr int contextLength = 4096;
    static constexpr int maxGeneratedTokens = 4096;
    /// The context a turn's prompt leaves free at the least: the answer needs room to finish in,
    /// so a prompt that leaves less fails at once instead of ending in a cut-off answer.
    static constexpr int answerRoom = 512;

    /// At most this many fixed system messages get an instruction prefix of their own.
    static constexpr int maxInstructionPrefixes = 2;
    /// A prefix whose state is larger than this share of the model's weights is not kept in
    /// memory (the widest models, without grouped key-value heads): turns then start from it only
    /// while the cache still holds it.
    static constexpr double largestHeldShareOfModel = 0.25;

    /// Which matrix kernels the weights are laid out for.
    enum class WeightKernels
    {
        /// Repacked where llama.cpp has faster kernels for this processor (AMX tiles,
        /// interleaved AVX blocks); the weights take a second copy in memory.
        fastest,
        /// As the file stores them, memory-mapped: the kernels every processor runs.
        portable,
    };

    /// A system message every turn of one kind has, and how its user message always begins.
    struct FixedInstruction
    {
        std::string systemMessage;
        std::string userOpening;
    };

    /// One fixed instruction and the tokens every turn with it starts with.
    struct InstructionPrefix
    {
        std::string systemMessage;
        std::string userOpening;
        std::vector<int32_t> tokens;
        /// What processing the tokens left in the cache, restored by the turns that start with them.
        std::vector<uint8_t> state;
        /// Processed (or restored) and kept in state.
        bool held = false;
    };

    /// Loads the GGUF file memory-mapped and creates its context. Throws InferenceErrorException
    /// when llama.cpp refuses the file or cannot make the context. Instruction prefixes are kept
    /// for the first maxInstructionPrefixes of fixed; none is processed yet.
    [[nodiscard]] static std::shared_ptr<LlamaSession> load(const QString &path, int threads,
                                                            const std::vector<FixedInstruction> &fixed = {},
                                                            WeightKernels kernels = WeightKernels::fastest);
    /// The thread count used when none is given: one per core.
    [[nodiscard]] static int defaultThreadCount();

    ~LlamaSession() override;

    /// Frees context and model; later turns fail with InferenceErrorException.
    void release();
    [[nodiscard]] bool isLoaded() const;

    /// Formats the two messages with the model's chat template, processes the prompt and
    /// samples under the grammar until end of generation, the token limit, a full context or a
    /// cancel. Text reaches onText in whole UTF-8 characters. Throws PromptTooLongException for a
    /// prompt that leaves the answer less than answerRoom, and InferenceErrorException for a
    /// grammar llama.cpp cannot parse or a failed decode.
    GenerationStats generate(const GenerationRequest &request, const CancelCheck &cancelled, const TextSink &onText);

    // The steps of generate, for the benchmark.
    [[nodiscard]] std::string formatChat(const std::string &systemMessage, const std::string &userMessage) const;
    [[nodiscard]] std::vector<int32_t> tokenize(const std::string &text) const;
    /// Makes the cache hold exactly tokens, keeping the shared prefix when reusePrefix is set.
    /// Without it nothing kept is used or kept, but a turn that starts with an instruction
    /// prefix is computed the same way. Throws GenerationCancelled when cancelled says so mid-way.
    GenerationStats prefill(const std::vector<int32_t> &tokens, bool reusePrefix, const CancelCheck &cancelled);
    /// Logits for the token after the cache's last one.
    [[nodiscard]] std::span<const float> nextTokenLogits() const;
    [[nodiscard]] int threads() const { return m_threads; }
    [[nodiscard]] const llama_vocab *vocabulary() const;
    [[nodiscard]] bool isEndOfGeneration(int32_t token) const;
    [[nodiscard]] int vocabularySize() const;
    /// The vocabulary's tokens by their prefixes, built once at load for the turns' samplers.
    [[nodiscard]] std::shared_ptr<const TokenPrefixForest> tokenPrefixForest() const;

    [[nodiscard]] const std::vector<InstructionPrefix> &instructionPrefixes() const { return m_prefixes; }
    /// Processes instruction prefix index and keeps its state (when it is worth holding), unless
    /// it is held already. What the cache held before is put back, so a conversation under way
    /// keeps its cache. Throws GenerationCancelled when cancelled.
    GenerationStats holdInstructionPrefix(size_t index, const CancelCheck &cancelled);
    /// What llama.cpp needs to restore a held prefix into this same model and build; empty when
    /// it is not held.
    [[nodiscard]] std::vector<uint8_t> instructionPrefixState(size_t index) const;
    /// Restores a state instructionPrefixState gave for these tokens; what the cache held is put
    /// back. False, holding nothing, when the tokens are not this prefix's or llama.cpp refuses
    /// the state.
    bool restoreInstructionPrefix(size_t index, std::span<const int32_t> tokens, std::span<const uint8_t> state);
    /// The llama.cpp build and the settings its cache depends on: a saved prefix is only valid
    /// for the same text.
    [[nodiscard]] std::string cacheIdentity() const;

private:
    struct Resources;

    LlamaSession(std::unique_ptr<Resources> resources, int threads, WeightKernels kernels);
    [[nodiscard]] Resources &loaded() const;
    /// Throws PromptTooLongException, counted in the user message's tokens, when a prompt of
    /// promptTokens leaves the answer less than answerRoom.
    void requireAnswerRoom(size_t promptTokens, const std::string &userMessage) const;
    /// False when the cancel check aborted it; the turns' cache is forgotten on any failure.
    bool decode(int32_t *tokens, int32_t count);
    /// Decodes tokens after what the cache holds; throws GenerationCancelled when cancelled.
    void process(const int32_t *tokens, size_t count);
    void forgetCache();
    /// The longest instruction prefix that tokens go on after.
    [[nodiscard]] InstructionPrefix *prefixOf(const std::vector<int32_t> &tokens);
    /// Empties the cache and processes the prefix as one batch, keeping its state when hold is set.
    void processPrefix(InstructionPrefix &prefix, bool hold);
    /// What llama.cpp needs to put the cache's cells back where they are.
    [[nodiscard]] std::vector<uint8_t> cacheState() const;
    /// Empties the cache and puts state, made for tokens, in it; false, with an empty cache, when
    /// llama.cpp refuses it.
    bool restoreCache(std::span<const int32_t> tokens, std::span<const uint8_t> state);

    std::unique_ptr<Resources> m_resources;
    std::vector<int32_t> m_cached;
    std::vector<InstructionPrefix> m_prefixes;
    int m_threads;
    WeightKernels m_kernels;
};

} // namespace quillon
