/*
 * Pins the text forms of the inference exceptions and durations, and checks that the pending
 * runner fails when awaited.
 */
#include "core/inference/inferenceerrors.h"
#include "core/inference/inferencerunner.h"

#include "await.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using namespace std::chrono_literals;

TEST(InferenceErrors, TextForms)
{
    InstalledModel model;
    model.modelId = QStringLiteral("qwen-0.5b");
    // A missing last known model prints as null, a present one as its id. Durations leave hours
    // unpadded and carry six fractional digits, so 3 s + 500 ms + 7 us ends in 03.500007.
    const std::vector<std::pair<QString, QString>> cases = {
        {ModelNotAvailableException(ModelNotAvailableCause::notInstalled, std::nullopt).toString(),
         "ModelNotAvailableException(cause: ModelNotAvailableCause.notInstalled, lastKnown: null)"},
        {ModelNotAvailableException(ModelNotAvailableCause::sizeMismatch, model).toString(),
         "ModelNotAvailableException(cause: ModelNotAvailableCause.sizeMismatch, lastKnown: qwen-0.5b)"},
        {toString(ModelNotAvailableCause::hashMismatch), "ModelNotAvailableCause.hashMismatch"},
        {InferenceTimeoutException(30s).toString(), "InferenceTimeoutException(timeout=0:00:30.000000)"},
        {formatDuration(1h + 2min + 3s + 500ms + 7us), "1:02:03.500007"},
        {InferenceErrorException(QStringLiteral("decode failed")).toString(), "InferenceErrorException: decode failed"},
    };
    for (const auto &[actual, expected] : cases)
        EXPECT_EQ(actual, expected);
}

TEST(PendingInferenceRunner, AlwaysFails)
{
    PendingInferenceRunner runner;
    // A null handle and empty texts are enough, as the expected exception does not depend on a
    // loaded model.
    EXPECT_THROW(test::await(runner.run({}, {}, nullptr, {}, 30s, {}, {})), PendingInferenceEngineException);
}

} // namespace
} // namespace quillon
