/*
 * Checks how a failure thrown by inference becomes an ApiException with a technical message and a
 * text for the user. The table covers the inference exceptions and a plain runtime_error, each
 * compared by both texts and by the inner error; a separate test covers an ApiException that goes
 * in as one.
 */
#include "core/inference/inferenceerrors.h"
#include "presentation/enhancement/inferenceexceptionmapping.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace quillon;

namespace {

struct MappingCase
{
    const char *name;
    std::exception_ptr thrown;
    QString message;
    QString userMessage;
    // Whether the mapped exception's inner error is the very exception thrown.
    bool keepsInner;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MappingCase; failures then show the name instead of raw bytes.
void PrintTo(const MappingCase &c, std::ostream *os)
{
    *os << c.name;
}

class MapInferenceException : public testing::TestWithParam<MappingCase>
{
};

} // namespace

TEST_P(MapInferenceException, GivesTheTextsOfEachFailure)
{
    const MappingCase &mc = GetParam();
    const ApiException mapped = mapInferenceException(mc.thrown);
    EXPECT_EQ(mapped.message(), mc.message);
    EXPECT_EQ(mapped.userMessage(), mc.userMessage);
    // Equal exception_ptrs refer to the same exception object, so a copy with the same text would
    // not count as kept.
    EXPECT_EQ(mapped.innerError() == mc.thrown, mc.keepsInner);
}

// Values given to an exception must reappear in its texts: 5200 and 2300 tokens show up in both,
// and 30 seconds read as 0:00:30.000000.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapInferenceException,
    testing::Values(
        MappingCase{"model_not_available",
                    std::make_exception_ptr(ModelNotAvailableException(ModelNotAvailableCause::missing, std::nullopt)),
                    "Local model not available: ModelNotAvailableCause.missing",
                    "No local model is available. Open Settings to pick or reinstall one.", true},
        MappingCase{"prompt_too_long", std::make_exception_ptr(PromptTooLongException(5200, 2300)),
                    "PromptTooLongException(tokens: 5200, at most: 2300)",
                    "This text is too long for the model: 5200 tokens, at most 2300. Select a shorter part and try again.",
                    true},
        MappingCase{"timeout", std::make_exception_ptr(InferenceTimeoutException(std::chrono::seconds(30))),
                    "Inference timed out after 0:00:30.000000", "The local model took too long. Try again.", true},
        MappingCase{"inference_error", std::make_exception_ptr(InferenceErrorException("context overflow")),
                    "context overflow", "Local enhancement failed. Please try again.", true},
        MappingCase{"anything_else", std::make_exception_ptr(std::runtime_error("bad alloc somewhere")),
                    "bad alloc somewhere", "Enhancement failed. Please try again.", true}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(MapInferenceExceptionTest, AnApiExceptionPassesUnchanged)
{
    const auto inner = std::make_exception_ptr(std::runtime_error("socket"));
    const ApiException mapped =
        mapInferenceException(std::make_exception_ptr(ApiException("HTTP 503", "The service is busy.", inner)));
    EXPECT_EQ(mapped.message(), "HTTP 503");
    EXPECT_EQ(mapped.userMessage(), "The service is busy.");
    // The inner error is still the socket error, not the ApiException passed in, so nothing was
    // wrapped a second time.
    EXPECT_EQ(mapped.innerError(), inner);
}
