// The best-first sampler against llama.cpp's whole-vocabulary chain, on the qwen2 tiny model's
// real 152k vocabulary: same logits, same seed, the same token at every draw.
#include "core/enhancement/enhanceconversation.h"
#include "core/enhancement/enhancementtexts.h"
#include "core/inference/llamasession.h"
#include "core/inference/turnsampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace quillon {
namespace {

std::shared_ptr<LlamaSession> &session()
{
    static std::shared_ptr<LlamaSession> loaded
        = LlamaSession::load(QStringLiteral(QUILLON_TINY_MODELS_DIR "/tiny-qwen2.gguf"), 1);
    return loaded;
}

struct SamplerPair
{
    // The best-first side remembers grammar states in memory, across the turns that share it.
    SamplerPair(const std::string &grammar, uint32_t seed, GrammarStateMemory &memory)
        : bestFirst(session()->vocabulary(), session()->tokenPrefixForest(), grammar, "root", seed,
                    GrammarScope::bestFirst, &memory)
        , reference(session()->vocabulary(), session()->tokenPrefixForest(), grammar, "root", seed,
                    GrammarScope::wholeVocabulary)
    {
    }

    // Both draw from the same logits and must agree; both then move past the token.
    int32_t drawAndCompare(std::span<const float> logits)
    {
        SamplingTimes times;
        const int32_t fast = bestFirst.sample(logits, times);
        const int32_t expected = reference.sample(logits, times);
        EXPECT_EQ(fast, expected);
        bestFirst.accept(expected, times);
        reference.accept(expected, times);
        return expected;
    }

    TurnSampler bestFirst;
    TurnSampler reference;
};

struct SamplerCase
{
    const char *name;
    std::string grammar;
    /// Logits are rounded to this step; a coarse step makes many tokens score the same.
    float roundTo;
    int draws;
    /// The ways to the best allowed tokens this case must take at least once (others may be taken too).
    bool takesBestCandidates;
    bool walksPrefixes;
    bool needsWholeVocabulary;
    bool remembersStates = false;
};

void PrintTo(const SamplerCase &c, std::ostream *os)
{
    *os << c.name;
}

class TurnSamplerTest : public ::testing::TestWithParam<SamplerCase>
{
};

TEST_P(TurnSamplerTest, BestFirstDrawsWhatTheWholeVocabularyChainDraws)
{
    const SamplerCase &c = GetParam();
    const auto vocabulary = static_cast<size_t>(session()->vocabularySize());
    SamplingRoutes routes;
    GrammarStateMemory memory;
    int draws = 0;
    for (uint32_t seed = 1; draws < c.draws; ++seed) {
        SCOPED_TRACE(seed);
        SamplerPair pair(c.grammar, seed, memory);
        std::mt19937 random(seed);
        std::normal_distribution<float> logit(0.0f, 3.0f);
        std::vector<float> logits(vocabulary);
        // A turn ends at end of generation; the next seed starts the grammar again.
        for (; draws < c.draws; ++draws) {
            for (float &l : logits)
                l = c.roundTo > 0 ? std::round(logit(random) / c.roundTo) * c.roundTo : logit(random);
            const int32_t token = pair.drawAndCompare(logits);
            if (::testing::Test::HasFailure())
                return;
            if (session()->isEndOfGeneration(token))
                break;
        }
        routes += pair.bestFirst.routes();
    }
    EXPECT_TRUE(!c.takesBestCandidates || routes.bestCandidates > 0);
    EXPECT_TRUE(!c.walksPrefixes || routes.prefixWalk > 0) << routes.bestCandidates << " " << routes.wholeVocabulary;
    EXPECT_TRUE(!c.needsWholeVocabulary || routes.wholeVocabulary > 0);
    EXPECT_TRUE(!c.remembersStates || routes.rememberedState > 0);
}

INSTANTIATE_TEST_SUITE_P(
    GrammarStates, TurnSamplerTest,
    ::testing::Values(
        // Nearly every token is allowed inside a string: the best few hold the 40.
        SamplerCase{"InsideAString", "root ::= [^\"\\\\]* \"\\\"\"\n", 0, 40, true, false, false},
        // After an opening brace only white space and the start of a key are allowed.
        SamplerCase{"AfterAnOpeningBrace", "root ::= \"{\" [ \\t\\n]* \"\\\"action\\\"\"\n", 0, 40, false,
                    true, false, true},
        // Only hiragana: the allowed tokens are whole characters and the bytes that begin them, so
        // the walk goes through pieces that end inside a character.
        SamplerCase{"MultiByteCharacters", "root ::= [ぁ-ゖ]+ \".\"\n", 0, 40, false, true, false},
        // At the end only the end of generation is allowed: fewer than 40 tokens in all.
        SamplerCase{"AtTheEnd", "root ::= \"{}\"\n", 0, 30, false, true, false},
        // The enhancement grammar itself moves between all of these states.
        SamplerCase{"EnhancementGrammar", enhancementGrammar.toString().toStdString(), 0, 80, false, true, false, true},
        // Scores tied around the 40 kept tokens: only llama.cpp's own sort can order them.
        SamplerCase{"TiedScores", "root ::= [^\"\\\\]* \"\\\"\"\n", 0.5f, 20, false, false, true}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// The same with the model's own logits along a real enhancement turn, token by token.
TEST(TurnSamplerModelTest, BestFirstFollowsTheWholeVocabularyChainThroughAnEnhancementTurn)
{
    LlamaSession &model = *session();
    const QString transcript = buildTranscript(EnhanceConversation(QStringLiteral("Improve this email")), false);
    std::vector<int32_t> context
        = model.tokenize(model.formatChat(enhancementInstruction.toString().toStdString(), transcript.toStdString()));
    const LlamaSession::CancelCheck never = [] { return false; };
    GrammarStateMemory memory;
    SamplerPair pair(enhancementGrammar.toString().toStdString(), 7, memory);
    for (int draw = 0; draw < 60; ++draw) {
        (void)model.prefill(context, true, never);
        const int32_t token = pair.drawAndCompare(model.nextTokenLogits());
        ASSERT_FALSE(::testing::Test::HasFailure()) << "draw " << draw;
        if (model.isEndOfGeneration(token))
            break;
        context.push_back(token);
    }
}

} // namespace
} // namespace quillon
