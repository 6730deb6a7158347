#include "core/inference/turnsampler.h"

#include "core/inference/inferenceerrors.h"

#include <llama.h>
// llama.cpp's grammar itself, not its sampler: the sampler keeps the grammar's state out of view.
#include <llama-grammar.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct SamplerDeleter
{
    void operator()(llama_sampler *sampler) const { llama_sampler_free(sampler); }
};
using SamplerPtr = std::unique_ptr<llama_sampler, SamplerDeleter>;

struct GrammarDeleter
{
    void operator()(llama_grammar *grammar) const { llama_grammar_free_impl(grammar); }
};
using GrammarPtr = std::unique_ptr<llama_grammar, GrammarDeleter>;

constexpr int penaltyWindow = 64;
// The first look covers this many of the best-scoring tokens: where the grammar allows most
// tokens (inside a string) it already holds the 40 that top-k keeps.
constexpr size_t firstLook = 64;
// Beyond this many best-scoring tokens, finding every allowed token by their prefixes is cheaper.
constexpr size_t widestLook = 2048;
// A grammar state's allowed tokens are remembered when they are at most this many, for at most
// this many states of a grammar: scoring them again must stay cheaper than asking.
constexpr size_t largestRememberedSet = 4096;
constexpr size_t rememberedStates = 1024;

// The piece as the grammar reads it: llama.cpp's cached text of the token, special tokens included.
std::string grammarPiece(const llama_vocab *vocab, llama_token token)
{
    std::string piece(32, '\0');
    int32_t n = llama_token_to_piece(vocab, token, piece.data(), static_cast<int32_t>(piece.size()), 0, true);
    if (n < 0) {
        piece.resize(static_cast<size_t>(-n));
        n = llama_token_to_piece(vocab, token, piece.data(), static_cast<int32_t>(piece.size()), 0, true);
    }
    piece.resize(static_cast<size_t>(std::max(n, 0)));
    return piece;
}

// Whether the grammar's refusal of this piece is a refusal of every longer piece that starts with
// it. The grammar reads a piece character by character and refuses it at the first character it
// cannot take, so a longer piece, read the same way up to there, is refused too. That holds when
// the piece's characters are well-formed UTF-8 without NUL, and when a piece that ends inside a
// character (which the grammar judges by the characters it could still become) starts one that no
// completion can turn into an overlong form: llama.cpp judges those by other rules. A piece that
// opens with a continuation byte reads differently after each token, so it never counts.
bool refusalCoversLongerPieces(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t value = 0;
        if (lead == 0) {
            return false;
        } else if (lead < 0x80) {
            value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            value = lead & 0x07;
        } else {
            return false;
        }
        const size_t present = std::min(extra, text.size() - i - 1);
        for (size_t k = 1; k <= present; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        const size_t missing = extra - present;
        // A whole character: not overlong, so never the NUL that ends the grammar's reading.
        if (missing == 0 && value == 0)
            return false;
        // An unfinished one: llama.cpp widens or refuses the ranges of these leads on its own terms.
        if (missing > 0 && (value == 0 || (missing == 1 && value < 2)))
            return false;
        i += 1 + present;
    }
    return true;
}

struct Scored
{
    float score;
    llama_token id;
};

// Higher score first; among equal scores the lower id, so every ranking is one total order.
bool ranksBefore(const Scored &a, const Scored &b)
{
    return a.score > b.score || (a.score == b.score && a.id < b.id);
}

} // namespace

TokenPrefixForest::TokenPrefixForest(const llama_vocab *vocab)
{
    const int32_t vocabSize = llama_vocab_n_tokens(vocab);
    std::vector<std::string> pieces(static_cast<size_t>(vocabSize));
    std::vector<bool> inForest(static_cast<size_t>(vocabSize), false);
    // Pieces whose refusal covers longer pieces: the parents a token can have.
    std::unordered_map<std::string_view, llama_token> parentPieces;
    parentPieces.reserve(static_cast<size_t>(vocabSize));
    for (llama_token id = 0; id < vocabSize; ++id) {
        if (llama_vocab_is_eog(vocab, id)) {
            m_endOfGeneration.push_back(id);
            continue;
        }
        std::string &piece = pieces[static_cast<size_t>(id)];
        piece = grammarPiece(vocab, id);
        // The grammar refuses empty pieces outright: they never need asking.
        if (piece.empty() || piece[0] == '\0')
            continue;
        inForest[static_cast<size_t>(id)] = true;
        if (refusalCoversLongerPieces(piece))
            parentPieces.emplace(piece, id);
    }

    std::vector<llama_token> parent(static_cast<size_t>(vocabSize), -1);
    std::vector<int32_t> childCount(static_cast<size_t>(vocabSize) + 1, 0);
    for (llama_token id = 0; id < vocabSize; ++id) {
        if (!inForest[static_cast<size_t>(id)])
            continue;
        const std::string_view piece = pieces[static_cast<size_t>(id)];
        for (size_t length = piece.size() - 1; length > 0; --length) {
            if (const auto found = parentPieces.find(piece.substr(0, length)); found != parentPieces.end()) {
                parent[static_cast<size_t>(id)] = found->second;
                ++childCount[static_cast<size_t>(found->second) + 1];
                break;
            }
        }
        if (parent[static_cast<size_t>(id)] < 0)
            m_roots.push_back(id);
    }

    m_childOffsets.resize(static_cast<size_t>(vocabSize) + 1, 0);
    for (size_t i = 1; i < m_childOffsets.size(); ++i)
        m_childOffsets[i] = m_childOffsets[i - 1] + childCount[i];
    m_children.resize(static_cast<size_t>(m_childOffsets.back()));
    std::vector<int32_t> filled(m_childOffsets.begin(), m_childOffsets.end() - 1);
    for (llama_token id = 0; id < vocabSize; ++id) {
        if (const llama_token p = parent[static_cast<size_t>(id)]; p >= 0)
            m_children[static_cast<size_t>(filled[static_cast<size_t>(p)]++)] = id;
    }
}

std::span<const int32_t> TokenPrefixForest::children(int32_t token) const
{
    const auto begin = static_cast<size_t>(m_childOffsets[static_cast<size_t>(token)]);
    const auto end = static_cast<size_t>(m_childOffsets[static_cast<size_t>(token) + 1]);
    return std::span<const int32_t>(m_children).subspan(begin, end - begin);
}

struct TurnSampler::Stages
{
    const llama_vocab *vocab = nullptr;
    std::shared_ptr<const TokenPrefixForest> forest;
    int32_t vocabSize = 0;
    GrammarScope scope = GrammarScope::wholeVocabulary;

    SamplerPtr penalties;
    GrammarPtr grammar;
    SamplerPtr topKStage;
    SamplerPtr topPStage;
    SamplerPtr temperature;
    SamplerPtr draw;

    // The tokens the repetition penalty can see, oldest first.
    std::deque<llama_token> recent;
    std::vector<llama_token_data> candidates;
    // The draw's logits, and the penalised scores of the tokens the penalty has seen: a score is
    // looked up, never copied for the whole vocabulary.
    std::span<const float> logits;
    std::vector<uint8_t> penalised;
    std::vector<float> penalisedScore;
    std::vector<llama_token> penalisedTokens;
    std::vector<Scored> ranked;
    std::vector<Scored> allowed;
    std::vector<llama_token_data> question;
    std::vector<llama_token> frontier;
    std::vector<llama_token> nextFrontier;
    GrammarStateMemory ownMemory;
    GrammarStateMemory::States *allowedInState = nullptr;
    // Where each rule of the grammar starts, in address order, and the number of its first
    // element among all rules': a state names positions by number, the same in every turn.
    std::vector<std::pair<const llama_grammar_element *, uint32_t>> ruleStarts;

    // The stages after the grammar, in the chain's order.
    [[nodiscard]] std::array<llama_sampler *, 4> afterGrammar() const
    {
        return {topKStage.get(), topPStage.get(), temperature.get(), draw.get()};
    }
    // What the grammar's answers depend on: its stacks of rule positions and the unfinished
    // character it holds.
    [[nodiscard]] std::string grammarState() const;
    [[nodiscard]] uint32_t positionNumber(const llama_grammar_element *position) const;

    llama_token sampleWholeVocabulary(std::span<const float> drawLogits, SamplingTimes &times);
    llama_token sampleBestFirst(std::span<const float> drawLogits, SamplingTimes &times, SamplingRoutes &routes);

    void scoreWithPenalties(std::span<const float> drawLogits);
    [[nodiscard]] float score(llama_token id) const
    {
        const auto i = static_cast<size_t>(id);
        return penalised[i] ? penalisedScore[i] : logits[i];
    }
    void rankBest(size_t count);
    // Appends to allowed the tokens of ranked[from, to) the grammar allows, in rank order.
    void askAboutRanked(size_t from, size_t to, SamplingTimes &times);
    // Fills allowed with every token the grammar allows, best first (at least the best 41).
    void walkPrefixes(SamplingTimes &times);
    // Puts the best 41 allowed tokens first, in rank order.
    void sortBestAllowed();
    // Which of the given tokens the grammar allows; the answer goes to the callback in order.
    template<typename Allowed>
    void ask(std::span<const llama_token> tokens, SamplingTimes &times, Allowed &&onAllowed);

    int64_t tokensAsked = 0;
    [[nodiscard]] llama_token drawFromBest(size_t count);
};

TurnSampler::TurnSampler(const llama_vocab *vocab, std::shared_ptr<const TokenPrefixForest> forest,
                         const std::string &grammar, const std::string &grammarRoot, uint32_t seed,
                         GrammarScope scope, GrammarStateMemory *memory)
    : m_stages(std::make_unique<Stages>())
{
    Stages &s = *m_stages;
    s.vocab = vocab;
    s.forest = std::move(forest);
    s.vocabSize = llama_vocab_n_tokens(vocab);
    s.scope = scope;
    s.penalties.reset(llama_sampler_init_penalties(s.vocabSize, penaltyWindow, 1.1f, 0.0f, 0.0f));
    if (!grammar.empty()) {
        // As llama.cpp's grammar sampler makes it: not lazy, no triggers.
        s.grammar.reset(
            llama_grammar_init_impl(vocab, grammar.c_str(), grammarRoot.c_str(), false, nullptr, 0, nullptr, 0));
        if (!s.grammar)
            throw InferenceErrorException(QStringLiteral("llama.cpp could not parse the grammar (root \"%1\")")
                                              .arg(QString::fromStdString(grammarRoot)));
    }
    s.topKStage.reset(llama_sampler_init_top_k(topK));
    s.topPStage.reset(llama_sampler_init_top_p(0.9f, 1));
    s.temperature.reset(llama_sampler_init_temp(0.8f));
    s.draw.reset(llama_sampler_init_dist(seed));
    // Grammars that name tokens by id judge a token by its id, not its text: a refused prefix says
    // nothing about a longer token then.
    if (grammar.find_first_of("<!") != std::string::npos)
        s.forest.reset();

    s.allowedInState = &(memory ? *memory : s.ownMemory).statesOf(grammar, grammarRoot);
    if (s.grammar) {
        uint32_t first = 0;
        for (const llama_grammar_rule &rule : s.grammar->rules) {
            s.ruleStarts.emplace_back(rule.data(), first);
            first += static_cast<uint32_t>(rule.size());
        }
        std::sort(s.ruleStarts.begin(), s.ruleStarts.end());
    }
}

TurnSampler::~TurnSampler() = default;

int32_t TurnSampler::sample(std::span<const float> logits, SamplingTimes &times)
{
    if (logits.size() != static_cast<size_t>(m_stages->vocabSize))
        throw InferenceErrorException(QStringLiteral("llama.cpp returned no logits"));
    const auto started = Clock::now();
    llama_token token;
    if (m_stages->grammar && m_stages->scope == GrammarScope::bestFirst) {
        token = m_stages->sampleBestFirst(logits, times, m_routes);
    } else {
        token = m_stages->sampleWholeVocabulary(logits, times);
        ++m_routes.wholeVocabulary;
    }
    times.samplingMs += millisecondsSince(started);
    m_routes.tokensAsked = m_stages->tokensAsked;
    return token;
}

void TurnSampler::accept(int32_t token, SamplingTimes &times)
{
    const auto started = Clock::now();
    Stages &s = *m_stages;
    llama_sampler_accept(s.penalties.get(), token);
    if (s.grammar) {
        const auto grammarStarted = Clock::now();
        llama_grammar_accept_impl(*s.grammar, token);
        times.grammarMs += millisecondsSince(grammarStarted);
    }
    for (llama_sampler *stage : s.afterGrammar())
        llama_sampler_accept(stage, token);
    s.recent.push_back(token);
    if (s.recent.size() > static_cast<size_t>(penaltyWindow))
        s.recent.pop_front();
    times.samplingMs += millisecondsSince(started);
}

llama_token TurnSampler::Stages::sampleWholeVocabulary(std::span<const float> drawLogits, SamplingTimes &times)
{
    candidates.resize(drawLogits.size());
    for (size_t id = 0; id < drawLogits.size(); ++id)
        candidates[id] = llama_token_data{static_cast<llama_token>(id), drawLogits[id], 0.0f};
    llama_token_data_array array{candidates.data(), candidates.size(), -1, false};
    llama_sampler_apply(penalties.get(), &array);
    if (grammar) {
        const auto started = Clock::now();
        llama_grammar_apply_impl(*grammar, &array);
        times.grammarMs += millisecondsSince(started);
        tokensAsked += static_cast<int64_t>(array.size);
    }
    for (llama_sampler *stage : afterGrammar())
        llama_sampler_apply(stage, &array);
    if (array.selected < 0 || static_cast<size_t>(array.selected) >= array.size
        || std::isinf(array.data[array.selected].logit))
        throw InferenceErrorException(QStringLiteral("the grammar allows no further token"));
    return array.data[array.selected].id;
}

// The chain keeps the 40 best-scoring allowed tokens after the penalty, sorted, and nothing that
// follows looks at any other token. So: rank by penalised score, ask the grammar about the best
// ones until 40 are allowed, and hand exactly those to top-k, top-p, temperature and the draw.
// When scores tie around those 40, llama.cpp's own sort decides their order, and only the
// whole-vocabulary pass can reproduce it.
llama_token TurnSampler::Stages::sampleBestFirst(std::span<const float> drawLogits, SamplingTimes &times,
                                                 SamplingRoutes &routes)
{
    scoreWithPenalties(drawLogits);
    allowed.clear();

    const auto stateStarted = Clock::now();
    std::string state = grammarState();
    const auto known = allowedInState->find(state);
    const bool remembered = known != allowedInState->end();
    times.grammarMs += millisecondsSince(stateStarted);

    const size_t vocabulary = logits.size();
    size_t looked = 0;
    bool complete = false;
    bool walked = false;
    if (remembered) {
        for (const llama_token id : known->second)
            allowed.push_back(Scored{score(id), id});
        sortBestAllowed();
        complete = true;
    } else {
        looked = std::min(firstLook, vocabulary);
        rankBest(looked);
        askAboutRanked(0, looked, times);
        if (allowed.size() < static_cast<size_t>(topK) && !allowed.empty() && looked < vocabulary) {
            // Allowed tokens are this dense among the best: look about one and a half times as far
            // as that density needs to hold 41 of them.
            const size_t wanted = (looked * (topK + 1) * 3) / (2 * allowed.size());
            if (wanted <= widestLook) {
                const size_t from = looked;
                looked = std::min(wanted, vocabulary);
                rankBest(looked);
                askAboutRanked(from, looked, times);
            }
        }
        complete = looked == vocabulary;
        if (allowed.size() < static_cast<size_t>(topK) && !complete) {
            if (!forest) {
                ++routes.wholeVocabulary;
                return sampleWholeVocabulary(drawLogits, times);
            }
            walkPrefixes(times);
            complete = walked = true;
            if (allowed.size() <= largestRememberedSet && allowedInState->size() < rememberedStates) {
                std::vector<llama_token> ids(allowed.size());
                std::transform(allowed.begin(), allowed.end(), ids.begin(), [](const Scored &a) { return a.id; });
                allowedInState->emplace(std::move(state), std::move(ids));
            }
        }
    }
    if (allowed.empty())
        throw InferenceErrorException(QStringLiteral("the grammar allows no further token"));

    // Ties among the kept tokens, or between the last kept one and the next that could be allowed.
    const size_t kept = std::min(allowed.size(), static_cast<size_t>(topK));
    const size_t compared = std::min(allowed.size(), kept + 1);
    bool tied = false;
    for (size_t i = 1; i < compared; ++i)
        tied = tied || allowed[i].score == allowed[i - 1].score;
    if (!complete && allowed.size() == kept && looked < ranked.size())
        tied = tied || ranked[looked].score == allowed[kept - 1].score;
    if (tied) {
        ++routes.wholeVocabulary;
        return sampleWholeVocabulary(drawLogits, times);
    }
    ++(remembered ? routes.rememberedState : walked ? routes.prefixWalk : routes.bestCandidates);
    return drawFromBest(kept);
}

std::string TurnSampler::Stages::grammarState() const
{
    std::string state;
    const auto append = [&state](const auto &value) {
        state.append(reinterpret_cast<const char *>(&value), sizeof(value));
    };
    append(grammar->partial_utf8.value);
    append(grammar->partial_utf8.n_remain);
    for (const llama_grammar_stack &stack : grammar->stacks) {
        append(stack.size());
        for (const llama_grammar_element *position : stack)
            append(positionNumber(position));
    }
    return state;
}

uint32_t TurnSampler::Stages::positionNumber(const llama_grammar_element *position) const
{
    // The last rule that starts at or before the position holds it.
    const auto holder = std::upper_bound(ruleStarts.begin(), ruleStarts.end(), position,
                                         [](const llama_grammar_element *p, const auto &start) {
                                             return std::less<>()(p, start.first);
                                         });
    const auto &[start, first] = *std::prev(holder);
    return first + static_cast<uint32_t>(position - start);
}

void TurnSampler::Stages::sortBestAllowed()
{
    const size_t best = std::min(allowed.size(), static_cast<size_t>(topK) + 1);
    std::partial_sort(allowed.begin(), allowed.begin() + static_cast<std::ptrdiff_t>(best), allowed.end(),
                      ranksBefore);
}

void TurnSampler::Stages::scoreWithPenalties(std::span<const float> drawLogits)
{
    logits = drawLogits;
    if (penalised.size() != logits.size()) {
        penalised.assign(logits.size(), 0);
        penalisedScore.assign(logits.size(), 0.0f);
    }
    for (const llama_token id : penalisedTokens)
        penalised[static_cast<size_t>(id)] = 0;
    penalisedTokens.clear();
    // The penalty stage changes only the tokens it has seen, each on its own: ask it about those.
    candidates.clear();
    for (const llama_token id : recent) {
        if (penalised[static_cast<size_t>(id)])
            continue;
        penalised[static_cast<size_t>(id)] = 1;
        penalisedTokens.push_back(id);
        candidates.push_back(llama_token_data{id, logits[static_cast<size_t>(id)], 0.0f});
    }
    llama_token_data_array array{candidates.data(), candidates.size(), -1, false};
    llama_sampler_apply(penalties.get(), &array);
    for (const llama_token_data &c : candidates)
        penalisedScore[static_cast<size_t>(c.id)] = c.logit;
}

void TurnSampler::Stages::rankBest(size_t count)
{
    // One more than asked: the best token left out tells whether a tie reaches past the ranking.
    const size_t keep = std::min(count + 1, logits.size());
    ranked.clear();
    ranked.reserve(keep);
    // A heap whose top is the worst kept token. Ids come in rising order, so a later token with
    // an equal score ranks after every kept one and never displaces it.
    const auto consider = [&](size_t id) {
        const Scored candidate{score(static_cast<llama_token>(id)), static_cast<llama_token>(id)};
        if (ranked.size() < keep) {
            ranked.push_back(candidate);
            std::push_heap(ranked.begin(), ranked.end(), ranksBefore);
        } else if (candidate.score > ranked.front().score) {
            std::pop_heap(ranked.begin(), ranked.end(), ranksBefore);
            ranked.back() = candidate;
            std::push_heap(ranked.begin(), ranked.end(), ranksBefore);
        }
    };
    // Most blocks hold nothing better than the worst kept token, and their raw maximum says so
    // without a look at each token: the penalty only ever lowers a score.
    constexpr size_t block = 32;
    const size_t whole = logits.size() / block * block;
    for (size_t start = 0; start < whole; start += block) {
        const float *values = logits.data() + start;
        float best = values[0];
        for (size_t k = 1; k < block; ++k)
            best = values[k] > best ? values[k] : best;
        if (ranked.size() == keep && !(best > ranked.front().score))
            continue;
        for (size_t k = 0; k < block; ++k)
            consider(start + k);
    }
    for (size_t id = whole; id < logits.size(); ++id)
        consider(id);
    std::sort_heap(ranked.begin(), ranked.end(), ranksBefore);
}

template<typename Allowed>
void TurnSampler::Stages::ask(std::span<const llama_token> tokens, SamplingTimes &times, Allowed &&onAllowed)
{
    if (tokens.empty())
        return;
    question.resize(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i)
        question[i] = llama_token_data{tokens[i], 0.0f, 0.0f};
    llama_token_data_array array{question.data(), question.size(), -1, false};
    tokensAsked += static_cast<int64_t>(tokens.size());
    const auto started = Clock::now();
    llama_grammar_apply_impl(*grammar, &array);
    times.grammarMs += millisecondsSince(started);
    for (const llama_token_data &answer : question) {
        if (!std::isinf(answer.logit))
            onAllowed(answer.id);
    }
}

void TurnSampler::Stages::askAboutRanked(size_t from, size_t to, SamplingTimes &times)
{
    frontier.clear();
    for (size_t i = from; i < to; ++i)
        frontier.push_back(ranked[i].id);
    ask(frontier, times, [this](llama_token id) { allowed.push_back(Scored{score(id), id}); });
}

void TurnSampler::Stages::walkPrefixes(SamplingTimes &times)
{
    allowed.clear();
    const auto keep = [this](llama_token id) { allowed.push_back(Scored{score(id), id}); };
    ask(forest->endOfGeneration(), times, keep);
    frontier.assign(forest->roots().begin(), forest->roots().end());
    while (!frontier.empty()) {
        nextFrontier.clear();
        ask(frontier, times, [&](llama_token id) {
            keep(id);
            const std::span<const int32_t> children = forest->children(id);
            nextFrontier.insert(nextFrontier.end(), children.begin(), children.end());
        });
        frontier.swap(nextFrontier);
    }
    sortBestAllowed();
}

llama_token TurnSampler::Stages::drawFromBest(size_t count)
{
    // Exactly what top-k leaves in the whole-vocabulary pass: the best allowed, sorted.
    candidates.resize(count);
    for (size_t i = 0; i < count; ++i)
        candidates[i] = llama_token_data{allowed[i].id, allowed[i].score, 0.0f};
    llama_token_data_array array{candidates.data(), count, -1, true};
    for (llama_sampler *stage : {topKStage.get(), topPStage.get(), temperature.get(), draw.get()})
        llama_sampler_apply(stage, &array);
    if (array.selected < 0 || static_cast<size_t>(array.selected) >= array.size)
        throw InferenceErrorException(QStringLiteral("the grammar allows no further token"));
    return array.data[array.selected].id;
}

} // namespace quillon
