/*
 * Feeds raw model replies to the step parser and compares the resulting EnhanceStep with an
 * expected one. The expected reasons follow the path of a reply: noJson when no object closes,
 * decodeError when the closed object does not decode, then badAction, emptyQuestions or
 * askWhenForced when its content cannot be used. The last three tests call the helpers for
 * questions, object extraction and quote straightening directly, so a failure there narrows down a
 * failure in the tables above them.
 */
#include "core/enhancement/stepparser.h"
#include "steppretty.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace quillon {
namespace {

// One row of the reply table. The whole variant is compared, so a row fixes both the kind of step
// and the text or reason it carries.
struct ParseCase
{
    const char *name;
    QString reply;
    // Passed on as the parser's second argument. It turns a well-formed ask into an unusable
    // reply.
    bool forceFinal;
    EnhanceStep expected;
};

FinalStep finalText(const QString &text)
{
    return FinalStep{text};
}

// Takes the reply first, although UnusableReply lists the reason first. Both are strings, so
// swapped arguments would still compile. The reply is expected back whole, including text around
// the object.
UnusableReply unusable(const QString &reply, const QString &reason)
{
    return UnusableReply{reason, reply};
}

TEST(ParseEnhanceStep, TurnsEveryReplyIntoAStep)
{
    // The replies named here are the ones that occur twice in a row, as the input and again inside
    // the expected UnusableReply.
    const QString prose = QStringLiteral("Sure! Here is a better prompt: be specific.");
    // The first brace raises the depth to 1, and {a} belongs to the string, so no later brace
    // brings the depth back to 0.
    const QString unclosed = QStringLiteral(R"(Here: {"action":"final","enhanced":"Write {a} poem")");
    // Straightening turns the inner curly quotes into plain ones, which end the string after "Say
    // " and leave the object undecodable. Curly quotes used as delimiters are repaired by the same
    // step.
    const QString curlyInside = QStringLiteral(R"({"action":"final","enhanced":"Say “hi” politely"})");
    // The enhanced value is blank but still a string, so the parser does not move on to "prompt".
    // It does move on when enhanced is absent or is null.
    const QString blankEnhanced = QStringLiteral(R"({"action":"final","enhanced":"  ","prompt":"P"})");
    // The action is matched with regard to case, so FINAL counts as unknown.
    const QString capitals = QStringLiteral(R"({"action":"FINAL","enhanced":"P"})");
    const QString noAction = QStringLiteral(R"({"enhanced":"P"})");
    const QString numericAction = QStringLiteral(R"({"action":1,"enhanced":"P"})");
    const QString otherAction = QStringLiteral(R"({"action":"rewrite","enhanced":"P"})");
    const QString noPromptText = QStringLiteral(R"({"action":"final","enhanced":7})");
    // Used with and without forceFinal. The reason is emptyQuestions both times, so the check for
    // usable questions takes precedence over askWhenForced.
    const QString emptyList = QStringLiteral(R"({"action":"ask","questions":[]})");
    const QString noQuestions = QStringLiteral(R"({"action":"ask"})");
    // Holds four entries that each fail differently: a blank string, a blank question, an object
    // with only a hint, and a number. A list that is not empty can therefore still count as having
    // no questions.
    const QString onlyBlankQuestions = QStringLiteral(R"({"action":"ask","questions":[" ",{"question":""},{"hint":"x"},3]})");
    const QString validAsk = QStringLiteral(R"({"action":"ask","questions":[{"question":"Which audience?"}]})");
    // The braces balance, so extraction succeeds and the failure belongs to decoding: decodeError,
    // not noJson.
    const QString trailingComma = QStringLiteral(R"({"action":"final","enhanced":"P",})");
    const QString badUnicodeEscape = QStringLiteral(R"({"action":"final","enhanced":"\uZZZZ"})");
    // The first object closes after {"note":1} and has no action. The parser stops there and does
    // not look for a better object further on.
    const QString firstObjectWins = QStringLiteral(R"({"note":1} {"action":"final","enhanced":"P"})");

    const std::vector<ParseCase> cases = {
        {"prose without braces", prose, false, unusable(prose, fallbackreason::noJson)},
        {"object never closes", unclosed, false, unusable(unclosed, fallbackreason::noJson)},
        {"prose around the object",
         QStringLiteral(R"(Here you go: {"action":"final","enhanced":"Better prompt"} Hope it helps {)"), false,
         finalText(QStringLiteral("Better prompt"))},
        {"fenced code block", QStringLiteral("```json\n{\"action\":\"final\",\"enhanced\":\"Fenced\"}\n```"), false,
         finalText(QStringLiteral("Fenced"))},
        {"braces inside a string", QStringLiteral(R"({"action":"final","enhanced":"Use {name} } and {"})"), false,
         finalText(QStringLiteral("Use {name} } and {"))},
        {"escaped quote inside a string", QStringLiteral(R"({"action":"final","enhanced":"Say \"}\" twice"})"), false,
         finalText(QStringLiteral(R"(Say "}" twice)"))},
        {"typographic quotes as delimiters", QStringLiteral(R"({“action”:“final”,“enhanced”:“It’s done”})"), false,
         finalText(QStringLiteral("It's done"))},
        {"typographic quotes inside a value", curlyInside, false,
         unusable(curlyInside, fallbackreason::decodeError)},
        {"trailing comma", trailingComma, false, unusable(trailingComma, fallbackreason::decodeError)},
        {"malformed unicode escape", badUnicodeEscape, false, unusable(badUnicodeEscape, fallbackreason::decodeError)},
        {"known escapes decode", QStringLiteral(R"({"action":"final","enhanced":"a\nb\t\u00e9\/"})"), false,
         finalText(QStringLiteral("a\nb\t\u00e9/"))},
        // The grammar admits raw control characters in strings; they must not cost the user the reply.
        {"raw line feeds and tabs in a value",
         QStringLiteral("{\"action\":\"final\",\n\"enhanced\":\"Role: editor\n\n\tTask: fix {{text}}\r\n\"}"), false,
         finalText(QStringLiteral("Role: editor\n\n\tTask: fix {{text}}\r\n"))},
        {"unknown escapes stand for the character",
         QStringLiteral(R"({"action":"final","enhanced":"It\'s \$5 \q"})"), false,
         finalText(QStringLiteral("It's $5 q"))},
        {"enhanced kept untrimmed", QStringLiteral(R"({"action":"final","enhanced":"  Spaced \n"})"), false,
         finalText(QStringLiteral("  Spaced \n"))},
        {"prompt when enhanced is missing", QStringLiteral(R"({"action":"final","prompt":"From prompt"})"), false,
         finalText(QStringLiteral("From prompt"))},
        {"prompt when enhanced is not text", QStringLiteral(R"({"action":"final","enhanced":null,"prompt":"P2"})"),
         false, finalText(QStringLiteral("P2"))},
        {"blank enhanced does not fall through", blankEnhanced, false,
         unusable(blankEnhanced, fallbackreason::badAction)},
        {"no usable prompt text", noPromptText, false, unusable(noPromptText, fallbackreason::badAction)},
        {"action in capitals", capitals, false, unusable(capitals, fallbackreason::badAction)},
        {"no action", noAction, false, unusable(noAction, fallbackreason::badAction)},
        {"action not text", numericAction, false, unusable(numericAction, fallbackreason::badAction)},
        {"unknown action", otherAction, false, unusable(otherAction, fallbackreason::badAction)},
        {"only the first object counts", firstObjectWins, false,
         unusable(firstObjectWins, fallbackreason::badAction)},
        {"empty question list", emptyList, false, unusable(emptyList, fallbackreason::emptyQuestions)},
        {"no questions key", noQuestions, false, unusable(noQuestions, fallbackreason::emptyQuestions)},
        {"no usable question", onlyBlankQuestions, false,
         unusable(onlyBlankQuestions, fallbackreason::emptyQuestions)},
        {"empty questions even when finishing is forced", emptyList, true,
         unusable(emptyList, fallbackreason::emptyQuestions)},
        {"valid ask", validAsk, false,
         AskStep{{ClarifyingQuestion{QStringLiteral("q1"), QStringLiteral("Which audience?"), std::nullopt}}}},
        {"valid ask while finishing is forced", validAsk, true, unusable(validAsk, fallbackreason::askWhenForced)},
    };
    for (const ParseCase &c : cases) {
        // The rows share one assertion, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseEnhanceStep(c.reply, c.forceFinal), c.expected);
    }
}

// Replies that give the user no prompt. None of them may come back as a FinalStep, since the
// dialog would show its text as the enhanced prompt and Accept would paste it.
TEST(ParseEnhanceStep, AReplyWithoutAUsablePromptIsNeverAFinalStep)
{
    // Holds a reason instead of a whole expected step. The loop builds the UnusableReply itself,
    // so no row can be written that accepts a FinalStep.
    struct Case
    {
        const char *name;
        QString reply;
        bool forceFinal;
        QString reason;
    };
    // Blank covers an escaped line feed, a no-break space and a raw tab together. A prompt whose
    // decoded text is again a step object is refused too, even with spaces around it. The replies
    // that were cut off have an open outer brace and so end as noJson, however complete the prompt
    // inside looks.
    const std::vector<Case> cases = {
        {"empty enhanced", QStringLiteral(R"({"action":"final","enhanced":""})"), true, fallbackreason::badAction},
        {"enhanced of white space only", QStringLiteral("{\"action\":\"final\",\"enhanced\":\"\\n\u00a0\t \"}"), true,
         fallbackreason::badAction},
        {"enhanced that is itself a step",
         QStringLiteral(R"({"action":"final","enhanced":" {\"action\":\"final\",\"enhanced\":\"Hi\"} "})"), false,
         fallbackreason::badAction},
        {"JSON that is no object", QStringLiteral(R"(["final","A prompt"])"), false, fallbackreason::noJson},
        {"an object without a step", QStringLiteral(R"({"prompt_text":"A prompt"})"), false, fallbackreason::badAction},
        {"ask after a forced finish",
         QStringLiteral(R"({"action":"ask","questions":[{"question":"Which tone?","hint":"warm"}]})"), true,
         fallbackreason::askWhenForced},
        {"cut off inside the prompt", QStringLiteral(R"({"action":"final","enhanced":"You are a careful editor. Rew)"),
         true, fallbackreason::noJson},
        {"cut off after the prompt", QStringLiteral(R"({"action":"final","enhanced":"Rewrite {{text}}.")"), false,
         fallbackreason::noJson},
        {"cut off in a question", QStringLiteral(R"({"action":"ask","questions":[{"question":"Who)"), false,
         fallbackreason::noJson},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit EnhanceStep gives both sides the same variant type, which the comparison
        // needs.
        EXPECT_EQ(parseEnhanceStep(c.reply, c.forceFinal), EnhanceStep(unusable(c.reply, c.reason)));
    }
}

// Ids number the questions that are kept, not the entries of the list. In the first row the blank
// second entry is dropped, so "Who reads it?" becomes q2 and "Tone?" q3, and "Fifth?" falls away
// as the fourth usable question. Kept texts and hints retain their outer spaces, while a blank or
// non-text hint becomes nullopt.
TEST(ParseQuestions, AcceptsAtMostThreeUsableQuestionsInOrder)
{
    struct Case
    {
        const char *name;
        const char *json;
        QList<ClarifyingQuestion> expected;
    };
    const std::vector<Case> cases = {
        {"cleanup and limit",
         R"([" Plain text? ",{"question":"  "},{"question":"Who reads it?","hint":"   "},
             {"question":"Tone?","hint":" e.g. warm "},{"question":"Fifth?"}])",
         {{"q1", " Plain text? ", std::nullopt}, {"q2", "Who reads it?", std::nullopt},
          {"q3", "Tone?", QStringLiteral(" e.g. warm ")}}},
        {"entries of other types are skipped",
         R"([42,null,["nested"],{"question":5},{"question":"Length?","hint":9}])",
         {{"q1", "Length?", std::nullopt}}},
        {"not a list", R"({"question":"Length?"})", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Wrapping the fragment under the key "v" makes one document out of a list or an object
        // alike, and yields the QJsonValue that parseQuestions takes.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("{\"v\":") + c.json + "}");
        // A row with broken JSON has to stop here. It would otherwise hand over an undefined
        // value, and a row that expects no questions could pass for the wrong reason.
        ASSERT_FALSE(doc.isNull());
        EXPECT_EQ(parseQuestions(doc.object().value(u"v")), c.expected);
    }
}

// Braces are counted from the first opening one, and those inside strings are skipped. Quotes
// count only from that point on, so a stray quote in the prose before it does not hide the object.
TEST(ExtractFirstObject, FindsTheFirstBalancedObject)
{
    struct Case
    {
        const char *name;
        QString text;
        std::optional<QString> expected;
    };
    // In the nested row the depth rises to 3 and returns to 0 at the third closing brace, so the
    // fourth stays outside. In the backslash row the two backslashes form a pair, so the quote
    // after them ends the string and the next brace closes the object.
    const std::vector<Case> cases = {
        {"no brace", QStringLiteral("plain"), std::nullopt},
        {"quote before the object is ignored", QStringLiteral(R"(say "x {"a":"}"} tail)"),
         QStringLiteral(R"({"a":"}"})")},
        {"nested objects", QStringLiteral(R"(x{"a":{"b":{}}}}y)"), QStringLiteral(R"({"a":{"b":{}}})")},
        {"escaped backslash ends before the quote", QStringLiteral(R"({"a":"\\"}rest})"),
         QStringLiteral(R"({"a":"\\"})")},
        {"unbalanced", QStringLiteral(R"({"a":{"b":1})"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractFirstObject(c.text), c.expected);
    }
}

// Curly doubles become straight doubles and curly singles straight singles, while guillemets stay.
// This is also why "It’s done" comes out of the parser with a plain apostrophe.
TEST(NormalizeQuotes, StraightensTypographicQuotesOnly)
{
    EXPECT_EQ(normalizeQuotes(QStringLiteral("“a” ‘b’ «c» \"d\" 'e'")),
              QStringLiteral("\"a\" 'b' «c» \"d\" 'e'"));
}

} // namespace
} // namespace quillon
