/*
 * Turns the raw text of a model reply into an EnhanceStep. The text is narrowed in stages:
 * typographic quotes become plain ones, the first balanced object is cut out and decoded
 * tolerantly, and its "action" then selects a prompt or a list of questions. A stage that finds
 * nothing usable ends the parse with an UnusableReply naming the reason. No state is kept between
 * calls.
 */
#include "core/enhancement/stepparser.h"

#include "core/enhancement/tolerantjson.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quillon {

namespace {

constexpr int maxQuestions = 3;

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

/// A whole text that is itself a step object: a model that nested its reply. That is protocol
/// text, never a prompt for the user.
bool isStepObject(const QString &text)
{
    // Prompts that are JSON themselves still pass: {"name":"x"} is accepted, while
    // {"action":"final"} is caught by its string "action".
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}'))
        return false;
    const std::optional<QJsonValue> decoded = decodeTolerantJson(trimmed);
    return decoded && decoded->toObject().value(u"action").isString();
}

} // namespace

QString normalizeQuotes(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case 0x201C:
        case 0x201D:
            c = u'"';
            break;
        case 0x2018:
        case 0x2019:
            c = u'\'';
            break;
        default:
            break;
        }
    }
    return out;
}

// Braces count only outside strings: in `ok {"a":"}"} bye` the quoted brace is skipped and the
// result is `{"a":"}"}`. An object that is never closed, as in a reply cut short, gives none.
std::optional<QString> extractFirstObject(const QString &text)
{
    const qsizetype start = text.indexOf(u'{');
    if (start < 0)
        return std::nullopt;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return text.mid(start, i - start + 1);
        }
    }
    return std::nullopt;
}

QList<ClarifyingQuestion> parseQuestions(const QJsonValue &questions)
{
    QList<ClarifyingQuestion> accepted;
    if (!questions.isArray())
        return accepted;
    for (const QJsonValue entry : questions.toArray()) {
        // The limit counts accepted questions, so skipped entries use up no place.
        if (accepted.size() == maxQuestions)
            break;
        std::optional<QString> question;
        std::optional<QString> hint;
        if (entry.isString()) {
            question = entry.toString();
        } else if (entry.isObject()) {
            const QJsonObject object = entry.toObject();
            if (object.value(u"question").isString())
                question = object.value(u"question").toString();
            if (object.value(u"hint").isString())
                hint = object.value(u"hint").toString();
        }
        if (!question || isBlank(*question))
            continue;
        if (hint && isBlank(*hint))
            hint.reset();
        // Numbered by acceptance, not by position: ["", "A", "B"] gives q1 for A and q2 for B.
        accepted.append(ClarifyingQuestion{QStringLiteral("q%1").arg(accepted.size() + 1), *question, hint});
    }
    return accepted;
}

EnhanceStep parseEnhanceStep(const QString &reply, bool forceFinal)
{
    // Keeps the reply as received, before its quotes are changed.
    const auto unusable = [&reply](const QString &reason) { return UnusableReply{reason, reply}; };
    const std::optional<QString> objectText = extractFirstObject(normalizeQuotes(reply));
    if (!objectText)
        return unusable(fallbackreason::noJson);

    // Tolerant on purpose: the grammar lets a model put raw line feeds inside a string (a
    // multi-line prompt comes out that way) and escape any character. A strict decoder would
    // refuse such a reply and cost the user a good prompt.
    const std::optional<QJsonValue> decoded = decodeTolerantJson(*objectText);
    if (!decoded)
        return unusable(fallbackreason::decodeError);

    const QJsonObject object = decoded->toObject();
    if (!decoded->isObject() || !object.value(u"action").isString())
        return unusable(fallbackreason::badAction);

    const QString action = object.value(u"action").toString();
    if (action == u"final") {
        // A blank "enhanced" is the model's answer and must not fall through to "prompt".
        const QJsonValue enhanced = object.value(u"enhanced");
        // "prompt" stands in only when "enhanced" is missing or not a string:
        // {"action":"final","prompt":"X"} yields X.
        const QJsonValue taken = enhanced.isString() ? enhanced : object.value(u"prompt");
        if (!taken.isString() || isBlank(taken.toString()) || isStepObject(taken.toString()))
            return unusable(fallbackreason::badAction);
        return FinalStep{taken.toString()};
    }
    if (action == u"ask") {
        QList<ClarifyingQuestion> questions = parseQuestions(object.value(u"questions"));
        // Tested before forceFinal, so a forced ask without a usable question reports
        // empty_questions.
        if (questions.isEmpty())
            return unusable(fallbackreason::emptyQuestions);
        // LocalEnhancementStrategy returns a forced round's step unchecked and relies on this to
        // never pass on an AskStep.
        if (forceFinal)
            return unusable(fallbackreason::askWhenForced);
        return AskStep{std::move(questions)};
    }
    // Actions match exactly, case included: "Final" ends here.
    return unusable(fallbackreason::badAction);
}

} // namespace quillon
