/*
 * Pins the event names and property keys that telemetry sends out, so that a renamed event or key
 * fails here. A table builds events from sample arguments and compares name and keys; two checks
 * at the end look at a value and its type.
 */
#include "core/telemetry/telemetryevents.h"

#include <gtest/gtest.h>

using namespace quillon;

TEST(TelemetryEvents, NamesAndPropertyKeysMatchTheCatalogue)
{
    struct Case
    {
        TelemetryEvent event;
        const char *name;
        // In alphabetical order, whatever the order of the constructor arguments, because the
        // lists are compared element by element.
        QStringList keys;
    };
    const Case cases[] = {
        {AppLaunched(), "app_launched", {}},
        {StartupTimingRecorded(120), "startup_timing_recorded", {"duration_ms"}},
        {ErrorOccurred("std::runtime_error", kErrorCategoryAsync, 5), "error_occurred",
         {"category", "elapsed_ms_since_launch", "error_type"}},
        {PromptSearched(), "prompt_searched", {}},
        {SearchTimingRecorded(2), "search_timing_recorded", {"duration_ms"}},
        {ModelPicked("qwen", true), "model_picked", {"model_id", "via_auto_adopt"}},
        {ModelDownloadProgress("m", 1, 2), "model_download_progress", {"bytes_downloaded", "bytes_total", "model_id"}},
        {EnhanceCompleted("m", 10, 33, 2), "enhance_completed", {"elapsed_ms", "model_id", "output_token_count", "round_count"}},
        // An absent value is left out rather than sent as null.
        {EnhanceCompleted("m", 10, std::nullopt, 1), "enhance_completed", {"elapsed_ms", "model_id", "round_count"}},
        {SettingsModelRepickStarted("none", "b"), "settings_model_repick_started", {"from_model_id", "to_model_id"}},
        {EnhanceQuestionsAnswered("m", 1, 2, 1), "enhance_questions_answered", {"answered_count", "blank_count", "model_id", "round"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.name(), QLatin1String(c.name));
        EXPECT_EQ(c.event.properties().keys(), c.keys);
    }
    EXPECT_EQ(SearchTimingRecorded(7).properties().value("duration_ms").toLongLong(), 7);
    // Checks the stored type itself, since a QVariant holding a number or a string would also
    // convert to bool.
    EXPECT_EQ(ModelPicked("qwen", true).properties().value("via_auto_adopt").typeId(), QMetaType::Bool);
}
