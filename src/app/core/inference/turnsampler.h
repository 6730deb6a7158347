#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct llama_vocab;

namespace quillon {

/// Which tokens the grammar is asked about before the draw.
enum class GrammarScope {
    /// Every token of the vocabulary, as llama.cpp's own chain does: the reference.
    wholeVocabulary,
    /// The best-scoring tokens first, until the 40 that top-k keeps are known. Draws the same
    /// token as wholeVocabulary for the same logits and seed.
    bestFirst,
};

/// How many draws took each way to the 40 best allowed tokens.
struct SamplingRoutes
{
    /// The best-scoring tokens held 40 allowed ones.
    int bestCandidates = 0;
    /// Allowed tokens were sparse: every allowed token was found by walking the token prefixes.
    int prefixWalk = 0;
    /// The whole vocabulary went through the grammar (the reference, or tied scores).
    int wholeVocabulary = 0;
    /// The grammar was in a sparse state met before, whose allowed tokens were known.
    int rememberedState = 0;
    /// Tokens the grammar was asked about, over all draws.
    int64_t tokensAsked = 0;

    [[nodiscard]] int draws() const { return bestCandidates + prefixWalk + wholeVocabulary + rememberedState; }
    SamplingRoutes &operator+=(const SamplingRoutes &other)
    {
        bestCandidates += other.bestCandidates;
        prefixWalk += other.prefixWalk;
        wholeVocabulary += other.wholeVocabulary;
        rememberedState += other.rememberedState;
        tokensAsked += other.tokensAsked;
        return *this;
    }
};

/// Time spent in one draw, in milliseconds.
struct SamplingTimes
{
    double samplingMs = 0;
    /// The grammar's share: asking it about tokens and advancing it.
    double grammarMs = 0;
};

/// The tokens of a vocabulary arranged by their longest proper prefix that is itself a token, so
/// a grammar that refuses a piece also refuses, unasked, every piece that starts with it. Built
/// once per model.
class TokenPrefixForest
{
public:
    explicit TokenPrefixForest(const llama_vocab *vocab);

    /// Tokens with no token prefix: the grammar is asked about them first.
    [[nodiscard]] std::span<const int32_t> roots() const { return m_roots; }
    [[nodiscard]] std::span<const int32_t> children(int32_t token) const;
    /// End-of-generation tokens: the grammar judges them by its state, not their text.
    [[nodiscard]] std::span<const int32_t> endOfGeneration() const { return m_endOfGeneration; }

private:
    std::vector<int32_t> m_roots;
    std::vector<int32_t> m_childOffsets;
    std::vector<int32_t> m_children;
    std::vector<int32_t> m_endOfGeneration;
};

/// Every allowed token of the sparse grammar states met so far, per grammar. Which tokens a
/// grammar allows depends on its state alone, and turns pass through the same states again and
/// again (the reply's opening, white space between values). Kept per model, used by one thread.
class GrammarStateMemory
{
public:
    using States = std::unordered_map<std::string, std::vector<int32_t>>;

    [[nodiscard]] States &statesOf(const std::string &grammar, const std::string &root)
    {
        return m_grammars[grammar + '\0' + root];
    }

private:
    std::unordered_map<std::string, States> m_grammars;
};

/// The sampler chain of a turn: repetition penalty 1.1 over the last 64 tokens, the grammar,
/// top-k 40, top-p 0.9, temperature 0.8, then a random draw with the given seed. The stages are
/// llama.cpp's own; only the way the 40 best allowed tokens are found depends on the scope.
class TurnSampler
{
public:
    static constexpr int topK = 40;

    /// An empty grammar samples without one. Throws InferenceErrorException for a grammar
    /// llama.cpp cannot parse. forest may be null: allowed tokens are then never sparse enough
    /// to walk, and the whole vocabulary is asked instead. Without a memory the sampler keeps one
    /// for its own turn.
    TurnSampler(const llama_vocab *vocab, std::shared_ptr<const TokenPrefixForest> forest, const std::string &grammar,
                const std::string &grammarRoot, uint32_t seed, GrammarScope scope,
                GrammarStateMemory *memory = nullptr);
    ~TurnSampler();
    TurnSampler(const TurnSampler &) = delete;
    TurnSampler &operator=(const TurnSampler &) = delete;

    /// Draws the next token from the logits of the vocabulary. Throws InferenceErrorException
    /// when the grammar allows no token at all.
    [[nodiscard]] int32_t sample(std::span<const float> logits, SamplingTimes &times);
    /// Advances every stage past the token: the one sample returned.
    void accept(int32_t token, SamplingTimes &times);

    [[nodiscard]] const SamplingRoutes &routes() const { return m_routes; }

private:
    struct Stages;

    std::unique_ptr<Stages> m_stages;
    SamplingRoutes m_routes;
};

} // namespace quillon
