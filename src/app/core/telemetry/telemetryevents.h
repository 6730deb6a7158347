/*
 * Builds usage events as small value objects: each concrete struct fixes its event name, turns its
 * constructor arguments into a property map and hands both to the shared base, which holds all the
 * state an event has. Two intermediate bases split the events into families, so passing a model
 * event to a function that takes an app event does not compile. A sink receives the event by
 * reference and reads it through name() and properties(). Names and keys are plain text that ends
 * up in the queued JSON, so changing one here changes what is stored and uploaded.
 */
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quillon {

/// An anonymous usage event: a name and flat properties (integers, flags or texts). Never
/// carries prompt text. Properties whose value is absent are simply not in the map.
class TelemetryEvent
{
public:
    // Both accessors return references into the event, valid only while it lives, so a receiver
    // that keeps the data has to copy it, as TelemetryService does when it builds its JSON object.
    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] const QVariantMap &properties() const { return m_properties; }

protected:
    // Protected, so an event is made through a derived type that supplies its name. The map
    // defaults to empty for events that are nothing but a name.
    TelemetryEvent(QString name, QVariantMap properties = {})
        : m_name(std::move(name)), m_properties(std::move(properties)) {}

    // Tests whether the optional holds a value, not the value itself: a held 0 or false is
    // inserted, and only an empty optional leaves the key out. A key already in the map is
    // overwritten.
    template<typename T>
    static void putIfPresent(QVariantMap &map, const QString &key, const std::optional<T> &value)
    {
        if (value)
            map.insert(key, QVariant::fromValue(*value));
    }

private:
    // Set by the constructor, with no setters. The derived types add no fields of their own, so
    // handling an event as a TelemetryEvent loses nothing.
    QString m_name;
    QVariantMap m_properties;
};

/// Events about the app itself, recorded with TelemetrySink::track.
class AppTelemetryEvent : public TelemetryEvent
{
protected:
    using TelemetryEvent::TelemetryEvent;
};

/// Events about enhancement and the local model, recorded with TelemetrySink::trackEnhancement.
class EnhancementTelemetryEvent : public TelemetryEvent
{
protected:
    using TelemetryEvent::TelemetryEvent;
};

// The category texts of ErrorOccurred are part of the event catalogue and never change.
inline const QString kErrorCategoryAsync = QStringLiteral("uncaught_async");
// Inline, so all sources that include this header share one object per constant. ErrorOccurred
// takes its category as an ordinary string and does not check it against these two.
inline const QString kErrorCategoryFramework = QStringLiteral("view_framework");

struct AppLaunched final : AppTelemetryEvent
{
    AppLaunched() : AppTelemetryEvent(QStringLiteral("app_launched")) {}
};

struct StartupTimingRecorded final : AppTelemetryEvent
{
    // The outer braces make the map and the inner pair is one entry. The qint64 stays an integer
    // in the QVariant, so a duration of 1200 is queued as the JSON number 1200, not as text.
    explicit StartupTimingRecorded(qint64 durationMs)
        : AppTelemetryEvent(QStringLiteral("startup_timing_recorded"), {{QStringLiteral("duration_ms"), durationMs}}) {}
};

struct ErrorOccurred final : AppTelemetryEvent
{
    // The order of the entries has no effect, because QVariantMap sorts by key.
    ErrorOccurred(const QString &errorType, const QString &category, qint64 elapsedMsSinceLaunch)
        : AppTelemetryEvent(QStringLiteral("error_occurred"),
                            {{QStringLiteral("error_type"), errorType},
                             {QStringLiteral("category"), category},
                             {QStringLiteral("elapsed_ms_since_launch"), elapsedMsSinceLaunch}}) {}
};

struct PromptCreated final : AppTelemetryEvent
{
    PromptCreated() : AppTelemetryEvent(QStringLiteral("prompt_created")) {}
};

struct PromptEdited final : AppTelemetryEvent
{
    PromptEdited() : AppTelemetryEvent(QStringLiteral("prompt_edited")) {}
};

struct PromptDeleted final : AppTelemetryEvent
{
    PromptDeleted() : AppTelemetryEvent(QStringLiteral("prompt_deleted")) {}
};

struct PromptSearched final : AppTelemetryEvent
{
    PromptSearched() : AppTelemetryEvent(QStringLiteral("prompt_searched")) {}
};

struct SearchTimingRecorded final : AppTelemetryEvent
{
    explicit SearchTimingRecorded(qint64 durationMs)
        : AppTelemetryEvent(QStringLiteral("search_timing_recorded"), {{QStringLiteral("duration_ms"), durationMs}}) {}
};

struct PromptCopied final : AppTelemetryEvent
{
    PromptCopied() : AppTelemetryEvent(QStringLiteral("prompt_copied")) {}
};

struct ModelPicked final : EnhancementTelemetryEvent
{
    ModelPicked(const QString &modelId, bool viaAutoAdopt)
        : EnhancementTelemetryEvent(QStringLiteral("model_picked"),
                                    {{QStringLiteral("model_id"), modelId},
                                     {QStringLiteral("via_auto_adopt"), viaAutoAdopt}}) {}
};

struct ModelDownloadStarted final : EnhancementTelemetryEvent
{
    ModelDownloadStarted(const QString &modelId, qint64 expectedBytes)
        : EnhancementTelemetryEvent(QStringLiteral("model_download_started"),
                                    {{QStringLiteral("model_id"), modelId},
                                     {QStringLiteral("expected_bytes"), expectedBytes}}) {}
};

struct ModelDownloadProgress final : EnhancementTelemetryEvent
{
    // TelemetryService::trackEnhancement drops this event by comparing its name text, so the
    // literal here and the one there have to change together; if they differ, progress events
    // start to fill the queue.
    ModelDownloadProgress(const QString &modelId, qint64 bytesDownloaded, qint64 bytesTotal)
        : EnhancementTelemetryEvent(QStringLiteral("model_download_progress"),
                                    {{QStringLiteral("model_id"), modelId},
                                     {QStringLiteral("bytes_downloaded"), bytesDownloaded},
                                     {QStringLiteral("bytes_total"), bytesTotal}}) {}
};

struct ModelDownloadCompleted final : EnhancementTelemetryEvent
{
    ModelDownloadCompleted(const QString &modelId, qint64 elapsedMs, qint64 bytes)
        : EnhancementTelemetryEvent(QStringLiteral("model_download_completed"),
                                    {{QStringLiteral("model_id"), modelId},
                                     {QStringLiteral("elapsed_ms"), elapsedMs},
                                     {QStringLiteral("bytes"), bytes}}) {}
};

struct ModelDownloadFailed final : EnhancementTelemetryEvent
{
    ModelDownloadFailed(const QString &modelId, const QString &category, qint64 elapsedMs)
        : EnhancementTelemetryEvent(QStringLiteral("model_download_failed"),
                                    {{QStringLiteral("model_id"), modelId},
                                     {QStringLiteral("category"), category},
                                     {QStringLiteral("elapsed_ms"), elapsedMs}}) {}
};

struct EnhanceCompleted final : EnhancementTelemetryEvent
{
    // Calls the helper below before the base is built, which works because a static function needs
    // no object. The helper also hides the inherited accessor of the same name: properties()
    // without arguments compiles on a TelemetryEvent reference, but not directly on an
    // EnhanceCompleted.
    EnhanceCompleted(const QString &modelId, qint64 elapsedMs, std::optional<int> outputTokenCount, int roundCount)
        : EnhancementTelemetryEvent(QStringLiteral("enhance_completed"), properties(modelId, elapsedMs, outputTokenCount, roundCount)) {}

private:
    static QVariantMap properties(const QString &modelId, qint64 elapsedMs, std::optional<int> outputTokenCount, int roundCount)
    {
        QVariantMap map{{QStringLiteral("model_id"), modelId},
                        {QStringLiteral("elapsed_ms"), elapsedMs},
                        {QStringLiteral("round_count"), roundCount}};
        // The three entries above are always present and this one is conditional: a count of 0
        // gives four entries, an empty optional gives three, which keeps an absent count apart
        // from zero tokens.
        putIfPresent(map, QStringLiteral("output_token_count"), outputTokenCount);
        return map;
    }
};

struct EnhanceStepParseFallback final : EnhancementTelemetryEvent
{
    EnhanceStepParseFallback(const QString &modelId, const QString &reason)
        : EnhancementTelemetryEvent(QStringLiteral("enhance_step_parse_fallback"),
                                    {{QStringLiteral("model_id"), modelId}, {QStringLiteral("reason"), reason}}) {}
};

struct RecoverySurfaceShown final : EnhancementTelemetryEvent
{
    explicit RecoverySurfaceShown(const QString &cause)
        : EnhancementTelemetryEvent(QStringLiteral("recovery_surface_shown"), {{QStringLiteral("cause"), cause}}) {}
};

struct SettingsModelRepickStarted final : EnhancementTelemetryEvent
{
    /// fromModelId is "none" when no model was installed before.
    SettingsModelRepickStarted(const QString &fromModelId, const QString &toModelId)
        : EnhancementTelemetryEvent(QStringLiteral("settings_model_repick_started"),
                                    {{QStringLiteral("from_model_id"), fromModelId},
                                     {QStringLiteral("to_model_id"), toModelId}}) {}
};

struct SettingsModelRepickCompleted final : EnhancementTelemetryEvent
{
    // The two model keys match those of SettingsModelRepickStarted, so a start and its completion
    // can be paired by them.
    SettingsModelRepickCompleted(const QString &fromModelId, const QString &toModelId, qint64 elapsedMs)
        : EnhancementTelemetryEvent(QStringLiteral("settings_model_repick_completed"),
                                    {{QStringLiteral("from_model_id"), fromModelId},
                                     {QStringLiteral("to_model_id"), toModelId},
                                     {QStringLiteral("elapsed_ms"), elapsedMs}}) {}
};

struct EnhanceQuestionsAsked final : EnhancementTelemetryEvent
{
    EnhanceQuestionsAsked(const QString &modelId, int round, int questionCount)
        : EnhancementTelemetryEvent(QStringLiteral("enhance_questions_asked"),
                                    {{QStringLiteral("model_id"), modelId},
                                     {QStringLiteral("round"), round},
                                     {QStringLiteral("question_count"), questionCount}}) {}
};

struct EnhanceQuestionsAnswered final : EnhancementTelemetryEvent
{
    // The two counts are independent arguments; nothing here ties their sum to the question_count
    // of EnhanceQuestionsAsked.
    EnhanceQuestionsAnswered(const QString &modelId, int round, int answeredCount, int blankCount)
        : EnhancementTelemetryEvent(QStringLiteral("enhance_questions_answered"),
                                    {{QStringLiteral("model_id"), modelId},
                                     {QStringLiteral("round"), round},
                                     {QStringLiteral("answered_count"), answeredCount},
                                     {QStringLiteral("blank_count"), blankCount}}) {}
};

struct EnhanceQuestionsSkipped final : EnhancementTelemetryEvent
{
    EnhanceQuestionsSkipped(const QString &modelId, int round)
        : EnhancementTelemetryEvent(QStringLiteral("enhance_questions_skipped"),
                                    {{QStringLiteral("model_id"), modelId}, {QStringLiteral("round"), round}}) {}
};

} // namespace quillon
