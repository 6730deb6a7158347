#pragma once
// What any good model's enhancement replies and final prompts must be. Replies are read as the
// model wrote them: the strategy may turn a bad reply into a fallback or a failure, and either
// hides how often the model got it wrong.

#include "core/enhancement/tolerantjson.h"
#include "core/inference/inferencerunner.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillon::test {

/// Why a reply is no well-formed step; none when it is one: a JSON object that either asks one
/// to three non-blank questions or finishes with a non-blank prompt.
inline std::optional<QString> malformedBecause(const QString &reply)
{
    const std::optional<QJsonValue> decoded = decodeTolerantJson(reply);
    if (!decoded || !decoded->isObject())
        return QStringLiteral("no JSON object");
    const QJsonObject step = decoded->toObject();
    const QString action = step.value(u"action").toString();
    if (action == u"final")
        return step.value(u"enhanced").toString().trimmed().isEmpty() ? std::optional(QStringLiteral("a blank final prompt"))
                                                                       : std::nullopt;
    if (action != u"ask")
        return QStringLiteral("no action");
    const QJsonArray questions = step.value(u"questions").toArray();
    if (questions.isEmpty() || questions.size() > 3)
        return QStringLiteral("%1 questions").arg(questions.size());
    for (const QJsonValue &question : questions)
        if (question.toObject().value(u"question").toString().trimmed().isEmpty())
            return QStringLiteral("a blank question");
    return std::nullopt;
}

/// Why a final prompt is of no use to the person who asked for it; none when it is usable.
inline std::optional<QString> unusableBecause(const QString &enhanced, const QString &input)
{
    const QString text = enhanced.trimmed();
    if (text.isEmpty())
        return QStringLiteral("it is empty");
    if (text.contains(QStringLiteral("\"action\"")) || (text.startsWith(u'{') && decodeTolerantJson(text)))
        return QStringLiteral("it is the protocol's JSON");
    if (text.compare(input.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("it is the input unchanged");
    return std::nullopt;
}

/// Passes every turn on and keeps each reply as the model wrote it.
class RecordingRunner final : public InferenceRunner
{
public:
    explicit RecordingRunner(std::shared_ptr<InferenceRunner> runner) : m_runner(std::move(runner)) {}

    [[nodiscard]] QCoro::Task<QString> run(QString grammar, QString grammarRoot, std::shared_ptr<ModelHandle> modelHandle,
                                           QString systemMessage, std::chrono::milliseconds timeout, QString userMessage,
                                           std::stop_token cancel) override
    {
        QString reply = co_await m_runner->run(std::move(grammar), std::move(grammarRoot), std::move(modelHandle),
                                               std::move(systemMessage), timeout, std::move(userMessage), std::move(cancel));
        replies.append(reply);
        co_return reply;
    }

    QStringList replies;

private:
    std::shared_ptr<InferenceRunner> m_runner;
};

} // namespace quillon::test
