// libFuzzer target for the enhancement step parser: arbitrary model replies must never crash
// it and must always come out as a step the enhancement dialog can show.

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

// Not something a fuzzed reply is likely to produce, so a FinalStep carrying it came from the
// fallback path and not from the reply.
const QString fallbackText = QStringLiteral("\u2063fallback prompt\u2063");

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
        || reason == fallbackreason::badAction || reason == fallbackreason::emptyQuestions;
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

void checkFinal(const FinalStep &final, const QString &reply)
{
    if (final.fallbackReason) {
        require(isKnownReason(*final.fallbackReason), "unknown fallback reason", reply);
        require(final.enhanced == fallbackText, "a fallback does not carry the fallback text", reply);
    } else {
        require(!isBlank(final.enhanced), "a final step without a reason has blank text", reply);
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

    const EnhanceStep open = parseEnhanceStep(reply, fallbackText, false);
    const EnhanceStep forced = parseEnhanceStep(reply, fallbackText, true);

    if (const auto *ask = std::get_if<AskStep>(&open))
        checkAsk(*ask, reply);
    else
        checkFinal(std::get<FinalStep>(open), reply);

    // Forcing the end only turns a valid ask into the fallback text; every other reply parses
    // the same either way.
    const auto *forcedFinal = std::get_if<FinalStep>(&forced);
    require(forcedFinal != nullptr, "forceFinal produced an ask step", reply);
    checkFinal(*forcedFinal, reply);
    if (std::holds_alternative<AskStep>(open))
        require(*forcedFinal == FinalStep{fallbackText, std::nullopt}, "a forced ask is not the plain fallback text",
                reply);
    else
        require(forced == open, "forceFinal changed a reply that was not an ask", reply);

    require(parseEnhanceStep(reply, fallbackText, false) == open, "parsing the same reply twice differs", reply);
    return 0;
}
