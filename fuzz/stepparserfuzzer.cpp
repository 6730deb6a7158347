// libFuzzer target for the enhancement step parser: arbitrary model replies must never crash
// it and must always come out as a step the enhancement dialog can show, or as a reply it
// refuses with a known reason.

#include "core/enhancement/enhancestep.h"
#include "core/enhancement/stepparser.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

using namespace quillon;

namespace {

[[noreturn]] void violated(const char *what, const QString &reply)
{
    std::fprintf(stderr, "step parser invariant violated: %s\nreply (UTF-8): %s\n", what,
                 reply.toUtf8().constData());
    std::abort();
}

void require(bool holds, const char *what, const QString &reply)
{
    if (!holds)
        violated(what, reply);
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool isKnownReason(const QString &reason)
{
    return reason == fallbackreason::noJson || reason == fallbackreason::decodeError
        || reason == fallbackreason::badAction || reason == fallbackreason::emptyQuestions
        || reason == fallbackreason::askWhenForced;
}

void checkAsk(const AskStep &ask, const QString &reply)
{
    require(!ask.questions.isEmpty(), "an ask step has no questions", reply);
    require(ask.questions.size() <= 3, "an ask step has more than three questions", reply);
    // Ids may skip a number, so only their set and order are fixed.
    int lastNumber = 0;
    for (const ClarifyingQuestion &question : ask.questions) {
        require(!isBlank(question.question), "a question is blank", reply);
        require(!question.hint || !isBlank(*question.hint), "a hint is present but blank", reply);
        const int number = question.id == u"q1" ? 1 : question.id == u"q2" ? 2 : question.id == u"q3" ? 3 : 0;
        require(number > lastNumber, "question ids are not q1..q3 in increasing order", reply);
        lastNumber = number;
    }
}

void checkStep(const EnhanceStep &step, const QString &reply)
{
    if (const auto *ask = std::get_if<AskStep>(&step)) {
        checkAsk(*ask, reply);
    } else if (const auto *final = std::get_if<FinalStep>(&step)) {
        require(!isBlank(final->enhanced), "a final step has blank text", reply);
    } else {
        const auto &unusable = std::get<UnusableReply>(step);
        require(isKnownReason(unusable.reason), "unknown fallback reason", reply);
        require(unusable.reply == reply, "an unusable reply does not carry the reply", reply);
    }
}

void checkHelpers(const QString &reply)
{
    const QString normalized = normalizeQuotes(reply);
    // Quote straightening swaps one UTF-16 unit for one, so positions in the reply still hold.
    require(normalized.size() == reply.size(), "normalizeQuotes changed the length", reply);
    for (QChar c : normalized) {
        const char16_t u = c.unicode();
        require(u != 0x201C && u != 0x201D && u != 0x2018 && u != 0x2019,
                "normalizeQuotes left a typographic quote", reply);
    }
    if (const std::optional<QString> object = extractFirstObject(normalized)) {
        require(object->startsWith(u'{') && object->endsWith(u'}'), "an extracted object is not braced", reply);
        require(normalized.mid(normalized.indexOf(u'{'), object->size()) == *object,
                "the extracted object is not the text from the first brace on", reply);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Lossy on purpose: model output reaches the parser as already decoded text.
    const QString reply = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    checkHelpers(reply);

    const EnhanceStep open = parseEnhanceStep(reply, false);
    const EnhanceStep forced = parseEnhanceStep(reply, true);
    checkStep(open, reply);
    checkStep(forced, reply);
    require(!(std::holds_alternative<UnusableReply>(open)
              && std::get<UnusableReply>(open).reason == fallbackreason::askWhenForced),
            "an ask refused though finishing was not forced", reply);

    // Forcing the end only refuses a valid ask; every other reply parses the same either way.
    require(!std::holds_alternative<AskStep>(forced), "forceFinal produced an ask step", reply);
    if (std::holds_alternative<AskStep>(open))
        require(forced == EnhanceStep(UnusableReply{fallbackreason::askWhenForced, reply}),
                "a forced ask is not refused as one", reply);
    else
        require(forced == open, "forceFinal changed a reply that was not an ask", reply);

    require(parseEnhanceStep(reply, false) == open, "parsing the same reply twice differs", reply);
    return 0;
}
